// The provider kit's paths that the loopback never takes: failing hooks, a connection lost by
// the transport, posted work, deliveries on an executor of the transport's, and the common
// parameter checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvo/cxx.h"
#include "orvo/kit.h"
#include "orvo/orvo.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A transport whose hooks fail on request and count their calls.
class FakeSession final : public orvo::kit::SessionBase {
 public:
  using SessionBase::SessionBase;

  void send(const IMessage& message) override {
    requireLoggedOn();
    deliver(stampedCopy(message));
  }
  void lose(const char* why) {
    CommunicationException failure(why, 104);
    connectionLost(&failure);
  }
  void postTask(std::function<void()> task) { post(std::move(task)); }

  std::atomic<bool> failConnect{false};
  std::atomic<bool> refuseLogon{false};
  std::atomic<bool> loseDuringLogon{false};
  std::atomic<bool> loseDuringOpen{false};
  // The logon's answer is reported by the transport, and a message follows it at once.
  std::atomic<bool> ownLogon{false};
  std::atomic<int> disconnects{0};

 protected:
  void connect() override {
    if (failConnect) throw new CommunicationException("connection refused", 111);
    if (loseDuringOpen) lose("reset during the open");
  }
  void authenticate(const char* /*pin*/) override {
    if (refuseLogon) throw new AuthenticationException("wrong password", 7);
    if (loseDuringLogon) lose("reset during the logon");
    if (ownLogon) {
      GenericSessionStatus answered;
      orvo::kit::fillStatus(answered, orvo::kit::kLoggedIn, ISessionStatus::MSGCODE_CONNECTED,
                            getConParams(), 0, nullptr);
      report(answered);
      deliver(std::make_unique<UniversalMessage>(nullptr, "B"));
    }
  }
  bool reportsOwnStep(int statusCode) const override {
    return ownLogon && statusCode == orvo::kit::kLoggedIn;
  }
  void disconnect() noexcept override { ++disconnects; }
};

// One thread running what is posted to it, in order: a transport's event loop.
class ThreadExecutor final : public orvo::kit::DeliveryExecutor {
 public:
  ThreadExecutor() : thread_([this] { run(); }) {}
  ~ThreadExecutor() override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void post(std::function<void()> task) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
  }
  bool isCurrentThread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void run() {
    const orvo::kit::DeliveryThreadScope delivering;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

class FakeProvider final : public orvo::kit::ProviderBase {
 public:
  explicit FakeProvider(long capabilities = 0)
      : ProviderBase("fake", "A test transport", 10203, capabilities) {}
  ~FakeProvider() override { shutdown(); }  // before the executor goes
  FakeSession* last = nullptr;
  std::shared_ptr<orvo::kit::DeliveryExecutor> executor;  // null: each session's own worker

 protected:
  orvo::kit::SessionBase* makeSession(const ConParams& params, long number) override {
    last = new FakeSession(registry(), params, "FAKE-" + std::to_string(number), executor);
    return last;
  }
};

// What the listeners hear, in order: "status <code> <message code>[: error]" or "message <type>".
class Log : public IMessageListener, public ISessionStatusListener {
 public:
  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    add(std::string("message ") + message.getMsgType());
  }
  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    std::string line = "status " + std::to_string(status.getStatusCode()) + " " +
                       std::to_string(status.getStatusMessageID());
    if (const GenericException* error = status.getErrorException()) {
      line += std::string(": ") + error->getMessage();
    }
    add(line);
  }
  void add(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

std::string status(int code, int messageCode) {
  return "status " + std::to_string(code) + " " + std::to_string(messageCode);
}

class Kit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GenericSessionStatus::initMessageTable(); }
  static void TearDownTestSuite() { GenericSessionStatus::clearMessageTable(); }

  void SetUp() override { params_.setUrl("fake:localhost:9", false, nullptr); }

  orvo::Ref<ITransportSession> create() {
    orvo::Ref<ITransportSession> session = orvo::adopt(provider_.createSession(params_));
    session->addMessageListener(&log_);
    session->addStatusListener(&log_);
    return session;
  }

  FakeProvider provider_;
  ConParams params_;
  Log log_;
};

template <class Exception, class Call>
std::string thrownMessage(Call call) {
  std::unique_ptr<GenericException> e = orvo::catchException(call);
  EXPECT_NE(dynamic_cast<Exception*>(e.get()), nullptr);
  return e ? e->getMessage() : "(nothing thrown)";
}

TEST_F(Kit, AFailedConnectIsReportedAndLeavesTheSessionClosed) {
  const orvo::Ref<ITransportSession> session = create();
  provider_.last->failConnect = true;
  EXPECT_THAT(thrownMessage<CommunicationException>([&] { session->open(); }),
              HasSubstr("connection refused"));
  EXPECT_FALSE(session->isOpen());
  EXPECT_THAT(log_.take(),
              ElementsAre(status(1, ISessionStatus::MSGCODE_CONNECTING),
                          status(15, ISessionStatus::MSGCODE_CONNFAILED) + ": connection refused",
                          status(-1, ISessionStatus::MSGCODE_SESSNCLOSED)));
  provider_.last->failConnect = false;
  session->open();  // the next attempt starts afresh
  EXPECT_TRUE(session->isOpen());
  EXPECT_THAT(log_.take(), ElementsAre(status(1, ISessionStatus::MSGCODE_CONNECTING),
                                       status(11, ISessionStatus::MSGCODE_CONNECTED)));
}

TEST_F(Kit, ARefusedLogonIsReportedAndLeavesTheSessionOpen) {
  const orvo::Ref<ITransportSession> session = create();
  session->open();
  log_.take();
  provider_.last->refuseLogon = true;
  EXPECT_THAT(thrownMessage<AuthenticationException>([&] { session->logon(nullptr); }),
              HasSubstr("wrong password"));
  EXPECT_TRUE(session->isOpen());
  EXPECT_FALSE(session->isLoggedOn());
  EXPECT_TRUE(session->flush(0));
  EXPECT_THAT(log_.take(),
              ElementsAre(status(12, ISessionStatus::MSGCODE_SENDINGREQUEST),
                          status(15, ISessionStatus::MSGCODE_LOGINFAILED) + ": wrong password"));
}

TEST_F(Kit, ALostConnectionClosesTheSessionWhichOpensAgain) {
  const orvo::Ref<ITransportSession> session = create();
  session->open();
  session->logon(nullptr);
  log_.take();
  auto* fake = provider_.last;
  std::thread transport([&] { fake->lose("connection reset"); });  // the transport's own thread
  transport.join();
  EXPECT_FALSE(session->isOpen());
  EXPECT_FALSE(session->isLoggedOn());
  EXPECT_EQ(fake->disconnects.load(), 0);  // the transport's connection is gone already
  session->close();                        // nothing left to close; waits for the statuses
  EXPECT_THAT(log_.take(),
              ElementsAre(status(15, ISessionStatus::MSGCODE_COMMBROKEN) + ": connection reset",
                          status(-1, ISessionStatus::MSGCODE_SESSNCLOSED)));
  session->open();
  session->close();
  EXPECT_EQ(fake->disconnects.load(), 1);
}

TEST_F(Kit, ALogonOvertakenByTheEndOfTheSessionFails) {
  const orvo::Ref<ITransportSession> session = create();
  session->open();
  provider_.last->loseDuringLogon = true;
  EXPECT_THAT(thrownMessage<SessionInactiveException>([&] { session->logon(nullptr); }),
              HasSubstr("closed during the logon"));
  EXPECT_FALSE(session->isLoggedOn());
  EXPECT_FALSE(session->isOpen());
}

// A transport whose own thread runs the connection may lose it before open() has reported it:
// the loss follows the open's statuses, and the open still returns.
TEST_F(Kit, AConnectionLostDuringTheOpenIsReportedAfterIt) {
  const orvo::Ref<ITransportSession> session = create();
  provider_.last->loseDuringOpen = true;
  session->open();
  EXPECT_FALSE(session->isOpen());
  EXPECT_THAT(log_.take(), ElementsAre(status(1, ISessionStatus::MSGCODE_CONNECTING),
                                       status(11, ISessionStatus::MSGCODE_CONNECTED),
                                       status(15, ISessionStatus::MSGCODE_COMMBROKEN) +
                                           ": reset during the open",
                                       status(-1, ISessionStatus::MSGCODE_SESSNCLOSED)));
  provider_.last->loseDuringOpen = false;
  session->open();  // opens again as after any lost connection
  EXPECT_TRUE(session->isOpen());
}

// The logon waits for its statuses, not for a message that came after them: a listener may hold
// that message until the logon has returned.
TEST_F(Kit, ALogonDoesNotWaitForAMessageAfterItsStatuses) {
  class Holder : public IMessageListener {
   public:
    void onMessage(ITransportSession* /*session*/, const IMessage& /*message*/) override {
      for (int i = 0; i < 5000 && !returned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      heldUntilReturned = returned.load();
    }
    std::atomic<bool> returned{false};
    std::atomic<bool> heldUntilReturned{false};
  } holder;
  const orvo::Ref<ITransportSession> session = create();
  session->addMessageListener(&holder);
  provider_.last->ownLogon = true;
  session->open();
  session->logon(nullptr);
  holder.returned = true;
  ASSERT_TRUE(session->flush(0));
  EXPECT_TRUE(holder.heldUntilReturned);
  EXPECT_TRUE(session->isLoggedOn());
}

TEST_F(Kit, PostedWorkRunsInOrderWithDeliveries) {
  const orvo::Ref<ITransportSession> session = create();
  session->open();
  session->logon(nullptr);
  log_.take();
  auto* fake = provider_.last;
  fake->postTask([&] { log_.add("task 1"); });
  session->send(UniversalMessage(nullptr, "D"));
  fake->postTask([&] { log_.add("task 2"); });
  fake->postTask([] { throw new IllegalRequestException("discarded"); });
  session->send(UniversalMessage(nullptr, "8"));
  ASSERT_TRUE(session->flush(0));
  EXPECT_THAT(log_.take(), ElementsAre("task 1", "message D", "task 2", "message 8"));
}

// With an executor, the same deliveries run on its thread in the same order, for every session
// given it; the session's counters and waits work as with its own worker.
TEST_F(Kit, AnExecutorRunsTheDeliveriesInOrderOnItsThread) {
  const auto executor = std::make_shared<ThreadExecutor>();
  provider_.executor = executor;
  class Threads : public IMessageListener, public ISessionStatusListener {
   public:
    void onMessage(ITransportSession* /*session*/, const IMessage& /*message*/) override { note(); }
    void onSessionStatus(ITransportSession* /*session*/,
                         const ISessionStatus& /*status*/) override {
      note();
    }
    void note() {
      const std::lock_guard<std::mutex> lock(mutex);
      seen.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::thread::id> seen;
  } threads;
  const orvo::Ref<ITransportSession> first = create();
  const orvo::Ref<ITransportSession> second = create();
  for (ITransportSession* session : {first.get(), second.get()}) {
    session->addMessageListener(&threads);
    session->addStatusListener(&threads);
  }
  first->open();
  second->open();
  first->logon(nullptr);
  log_.take();
  auto* fake = dynamic_cast<FakeSession*>(first.get());
  fake->postTask([&] { log_.add("task 1"); });
  first->send(UniversalMessage(nullptr, "D"));
  fake->postTask([&] { log_.add("task 2"); });
  first->send(UniversalMessage(nullptr, "8"));
  ASSERT_TRUE(first->flush(0));
  EXPECT_THAT(log_.take(), ElementsAre("task 1", "message D", "task 2", "message 8"));
  first->close();
  second->close();
  EXPECT_THAT(log_.take(), ElementsAre(status(5, ISessionStatus::MSGCODE_DISCONNECTING),
                                       status(0, ISessionStatus::MSGCODE_NONE),
                                       status(-1, ISessionStatus::MSGCODE_SESSNCLOSED),
                                       status(-1, ISessionStatus::MSGCODE_SESSNCLOSED)));
  const std::lock_guard<std::mutex> lock(threads.mutex);
  EXPECT_EQ(threads.seen.size(), 12U);
  for (const std::thread::id id : threads.seen) EXPECT_EQ(id, executor->id());
}

// On the executor's thread, a callback of any session it runs cannot wait for a session that
// runs there (it would wait for itself), and a last release there ends the session once the
// callback and the closing statuses are done.
TEST_F(Kit, OnTheExecutorsThreadWaitsAreRefusedAndALastReleaseEndsTheSessionAfterIt) {
  const auto executor = std::make_shared<ThreadExecutor>();
  provider_.executor = executor;
  ITransportSession* first = provider_.createSession(params_);  // its one reference: the callback's
  const orvo::Ref<ITransportSession> second = create();
  class Caller : public IMessageListener {
   public:
    void onMessage(ITransportSession* session, const IMessage& /*message*/) override {
      for (ITransportSession* waited : {session, other}) {
        for (const auto& call : std::vector<std::function<void()>>{[&] { waited->flush(0); },
                                                                   [&] { waited->logon(nullptr); },
                                                                   [&] { waited->open(); }}) {
          const std::unique_ptr<GenericException> e = orvo::catchException(call);
          refusals += e != nullptr && dynamic_cast<IllegalRequestException*>(e.get()) != nullptr;
        }
      }
      log->add(std::string("released, ") + std::to_string(session->release()) + " left");
    }
    ITransportSession* other = nullptr;
    Log* log = nullptr;
    int refusals = 0;
  } caller;
  caller.other = second.get();
  caller.log = &log_;
  first->addMessageListener(&caller);
  first->addStatusListener(&log_);
  first->open();
  first->logon(nullptr);
  second->open();
  log_.take();
  first->send(UniversalMessage(nullptr, "D"));
  bool ended = false;
  for (int i = 0; i < 2000 && !ended; ++i) {
    ended = provider_.getSessionCount() == 1;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(caller.refusals, 6);
  EXPECT_THAT(log_.take(),
              ElementsAre("released, 0 left", status(5, ISessionStatus::MSGCODE_DISCONNECTING),
                          status(0, ISessionStatus::MSGCODE_NONE),
                          status(-1, ISessionStatus::MSGCODE_SESSNCLOSED)));
  EXPECT_TRUE(second->isOpen());
  EXPECT_TRUE(second->flush(0));  // the executor still serves the other session
}

// A listener may let go of an open token from its callback, which the open in progress waits
// for: neither the release nor a cancel waits for the open, and the session still ends.
TEST_F(Kit, ATokenLetGoFromACallbackDoesNotWaitForTheOpen) {
  class TokenDropper : public ISessionStatusListener {
   public:
    void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
      if (status.getStatusCode() != 1) return;
      IOpenToken* held = nullptr;
      for (int i = 0; i < 5000 && (held = token.exchange(nullptr)) == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (held == nullptr) return;
      if (cancel) held->cancel();
      held->release();
    }
    std::atomic<IOpenToken*> token{nullptr};
    bool cancel = false;
  };
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel, then release" : "release");
    TokenDropper dropper;
    dropper.cancel = cancel;
    dropper.token = provider_.beginOpen(params_, nullptr, &dropper);
    bool ended = false;  // well before the open's 5 s timeout, which a blocked worker would meet
    for (int i = 0; i < 2000 && !ended; ++i) {
      ended = provider_.getSessionCount() == 0;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ended);
  }
}

TEST_F(Kit, CommonParameterChecks) {
  struct Case {
    const char* url;
    bool secure;
    long capabilities;
    const char* refusal;  // null: accepted
  };
  const Case cases[] = {
      {"fake:localhost:9", false, 0, nullptr},
      {"FAKE:localhost:9", false, 0, nullptr},
      {"fakes:localhost:9", false, 0, "\"fakes\", not \"fake\""},
      {"fak:localhost:9", false, 0, "\"fak\", not \"fake\""},
      {"fake:https://host/app", true, 0, "not HTTP"},
      {"fake:localhost:9", true, 0, "no secure connections"},
      {"fake:localhost:9", true, ITransportProvider::CAPABILITY_SECURE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    FakeProvider provider(c.capabilities);
    ConParams params;
    params.setUrl(c.url, c.secure, nullptr);
    params.setUpwd("hunter2");
    std::unique_ptr<GenericException> refused =
        orvo::catchException([&] { provider.checkParams(params); });
    if (c.refusal == nullptr) {
      EXPECT_EQ(refused, nullptr);
    } else {
      ASSERT_NE(refused, nullptr);
      EXPECT_THAT(refused->getMessage(), HasSubstr(c.refusal));
      EXPECT_THAT(refused->getMessage(), ::testing::Not(HasSubstr("hunter2")));
    }
  }
  EXPECT_STREQ(provider_.getName(), "fake");
  EXPECT_EQ(provider_.getVersion(), 10203);
  EXPECT_FALSE(provider_.hasCapability(ITransportProvider::CAPABILITY_SECURE));
  EXPECT_THAT(thrownMessage<IllegalRequestException>(
                  [&] { provider_.queryTradingSessions(params_, nullptr, 0); }),
              HasSubstr("no list of trading sessions"));
}

}  // namespace
