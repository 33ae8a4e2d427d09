// The modern C++ helpers for clients: reference holders, results of throwing calls, and owners.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "orvo/cxx.h"
#include "orvo/orvo.h"

namespace {

// Counts its references and its destruction in a tally outside the object, which the tests
// read after the object may be gone.
struct Tally {
  long count = 1;
  int destroyed = 0;
};

// GCC 12 at -O2 inlines release() along paths where the count it cannot see might have reached 0
// and warns of a use after delete that the counts rule out.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

class Counted : public IAddReference {
 public:
  explicit Counted(Tally& tally) : tally_(tally) {}
  ~Counted() override { ++tally_.destroyed; }
  long addRef() override { return ++tally_.count; }
  long release() override {
    Tally& tally = tally_;
    const long left = --tally.count;
    if (left == 0) delete this;
    return left;
  }

 private:
  Tally& tally_;
};

TEST(Ref, CountsEveryCopyAndReleasesOnce) {
  Tally tally;
  {
    orvo::Ref<Counted> adopted = orvo::adopt(new Counted(tally));  // takes the count of 1 over
    EXPECT_EQ(tally.count, 1);
    orvo::Ref<Counted> copy = adopted;
    EXPECT_EQ(tally.count, 2);
    orvo::Ref<Counted> moved = std::move(copy);
    EXPECT_EQ(tally.count, 2);
    EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from holder is empty
    orvo::Ref<Counted>& alias = moved;
    moved = alias;  // self-assignment keeps the reference
    EXPECT_EQ(tally.count, 2);
    orvo::Ref<IAddReference> base = moved;  // to a base class, as pointers convert
    EXPECT_EQ(tally.count, 3);
    base = nullptr;
    moved.reset();
    EXPECT_EQ(tally.count, 1);
    orvo::Ref<Counted> shared = orvo::Ref<Counted>::share(adopted.get());
    EXPECT_EQ(tally.count, 2);
    Counted* detached = shared.detach();
    EXPECT_EQ(tally.count, 2);  // the caller holds that one now
    detached->release();
    EXPECT_EQ(tally.destroyed, 0);
  }
  EXPECT_EQ(tally.count, 0);
  EXPECT_EQ(tally.destroyed, 1);
}

TEST(Ref, WorksInStandardContainers) {
  Tally first;
  Tally second;
  {
    const orvo::Ref<Counted> a = orvo::adopt(new Counted(first));
    const orvo::Ref<Counted> b = orvo::adopt(new Counted(second));
    std::vector<orvo::Ref<Counted>> list(3, a);
    list.push_back(b);
    list.erase(list.begin());
    std::unordered_set<orvo::Ref<Counted>> hashed{a, b, a};
    std::set<orvo::Ref<Counted>> ordered{b, a, b};
    std::map<orvo::Ref<Counted>, int> keyed{{a, 1}, {b, 2}};
    EXPECT_EQ(hashed.size(), 2u);
    EXPECT_EQ(ordered.size(), 2u);
    EXPECT_EQ(keyed.at(b), 2);
    EXPECT_EQ(first.count, 1 + 2 + 1 + 1 + 1);
    EXPECT_EQ(second.count, 1 + 1 + 1 + 1 + 1);
    EXPECT_TRUE(list.front() == a && list.back() != a && list.back() == b);
  }
  EXPECT_EQ(first.destroyed + second.destroyed, 2);
  EXPECT_EQ(first.count + second.count, 0);
}

// Each of the library's thrown forms comes back as a failure that owns it (ASan reports a leak
// otherwise).
TEST(Attempt, TakesEveryThrownFormAsAFailure) {
  ConParams params;
  const orvo::Result<void> badUrl =
      orvo::attempt([&] { params.setUrl("no colon", false, nullptr); });
  ASSERT_FALSE(badUrl);
  EXPECT_EQ(badUrl.failure().kind(), orvo::Failure::Kind::kException);
  EXPECT_NE(dynamic_cast<IllegalRequestException*>(badUrl.failure().exception()), nullptr);

  struct Case {
    const char* name;
    orvo::Result<int> result;
    orvo::Failure::Kind kind;
    int code;
    const char* message;
  };
  Case cases[] = {
      {"exception", orvo::attempt([]() -> int { throw new SessionTimeoutException("late"); }),
       orvo::Failure::Kind::kException, -1, "late"},
      {"coded exception",
       orvo::attempt([]() -> int { throw new CommunicationException("no route", 113); }),
       orvo::Failure::Kind::kException, 113, "no route"},
      {"assertion", orvo::attempt([]() -> int { throw new AssertExceptionKV(); }),
       orvo::Failure::Kind::kAssertion, -1, "AssertExceptionKV"},
      {"code", orvo::attempt([]() -> int { throw 1; }), orvo::Failure::Kind::kCode, 1, "code 1"},
      {"runtime error", orvo::attempt([]() -> int { throw std::runtime_error("digest size"); }),
       orvo::Failure::Kind::kRuntimeError, -1, "digest size"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.ok());
    EXPECT_EQ(c.result.failure().kind(), c.kind);
    EXPECT_EQ(c.result.failure().code(), c.code);
    EXPECT_NE(c.result.failure().message().find(c.message), std::string::npos);
    try {
      c.result.value();
      ADD_FAILURE() << "value() of a failure returned";
    } catch (const orvo::CallFailed& e) {
      EXPECT_EQ(&e.failure(), &c.result.failure());
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos);
    }
    EXPECT_EQ(std::move(c.result).valueOr(-7), -7);
  }
}

TEST(Attempt, HandsOutValuesAndLetsOtherExceptionsPass) {
  EXPECT_EQ(orvo::attempt([] { return 42; }).value(), 42);
  EXPECT_TRUE(orvo::attempt([] {}).ok());
  orvo::Result<std::unique_ptr<IMessage>> made =
      orvo::attempt([] { return std::unique_ptr<IMessage>(new UniversalMessage(nullptr, "D")); });
  EXPECT_STREQ(made->get()->getMsgType(), "D");
  std::unique_ptr<IMessage> taken = std::move(made).value();
  EXPECT_NE(taken, nullptr);
  EXPECT_THROW(orvo::attempt([] { throw std::logic_error("not the library's"); }),
               std::logic_error);

  orvo::Failure failure =
      std::move(orvo::attempt([] { throw new SessionInactiveException("off"); }).failure());
  const std::string message = failure.message();
  EXPECT_NE(message.find("off"), std::string::npos);
  std::unique_ptr<GenericException> exception = failure.releaseException();
  EXPECT_EQ(exception->getMessage(), message);
  EXPECT_EQ(failure.exception(), nullptr);
  EXPECT_EQ(failure.message(), message);  // kept after the release
}

TEST(CatchException, GivesTheExceptionOwnedOrNull) {
  ConParams params;
  EXPECT_EQ(orvo::catchException([&] { params.setUrl("loopback:host:1", false, nullptr); }),
            nullptr);
  const std::unique_ptr<GenericException> refused =
      orvo::catchException([&] { params.setUrl("no colon", false, nullptr); });
  ASSERT_NE(refused, nullptr);
  EXPECT_NE(dynamic_cast<IllegalRequestException*>(refused.get()), nullptr);
  EXPECT_THROW(orvo::catchException([] { throw 1; }), int);
}

TEST(Owned, FreeTextsAndReleaseTimestamps) {
  char fallback[] = "fallback text";
  const orvo::Text text = orvo::adoptText(CLocalWrapper::loadString(65000, fallback));
  EXPECT_STREQ(text.get(), "fallback text");
  EXPECT_EQ(orvo::takeText(CLocalWrapper::loadString(65000, fallback)), "fallback text");
  EXPECT_EQ(orvo::takeText(nullptr), "");

  orvo::win32::SYSTEMTIME st{};
  st.wYear = 2026;
  st.wMonth = 12;
  st.wDay = 25;
  st.wHour = 8;
  const orvo::TimestampPtr stamp = orvo::makeTimestamp(&st);
  ASSERT_NE(stamp, nullptr);
  char buffer[32];
  stamp->toString(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "20261225-08:00:00.000");
}

}  // namespace
