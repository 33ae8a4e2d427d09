// The loopback provider module, loaded at run time the way a client loads a transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvo/orvo.h"
#include "orvo/platform/win32_names.h"
#include "transport/release_at_once.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TransportProviderFactory loopbackFactory() {
  HMODULE module = LoadLibraryA(LOOPBACK_MODULE_FILE);
  using AnyFunction = void (*)();
  return reinterpret_cast<TransportProviderFactory>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
}

struct ReleaseSession {
  void operator()(IAddReference* object) const { object->release(); }
};
using SessionPtr = std::unique_ptr<ITransportSession, ReleaseSession>;
using TokenPtr = std::unique_ptr<IOpenToken, ReleaseSession>;

struct SeenStatus {
  int code;
  std::string name;
  int messageId;
  std::string message;
  std::string connection;
  std::string protocol;
  std::string secure;
  std::string error;  // the held exception's message, or empty
};

// Records what a session reports, and on which thread.
class Recorder : public IMessageListener, public ISessionStatusListener {
 public:
  void onMessage(ITransportSession* /*session*/, const IMessage& message) override {
    const auto& universal = dynamic_cast<const UniversalMessage&>(message);
    const std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(universal.toString());
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }

  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    const auto text = [](const char* t) { return std::string(t != nullptr ? t : "(null)"); };
    const GenericException* error = status.getErrorException();
    const std::lock_guard<std::mutex> lock(mutex_);
    statuses_.push_back({status.getStatusCode(), text(status.getStatusName()),
                         status.getStatusMessageID(), text(status.getStatusMessage()),
                         text(status.getConnectionName()), text(status.getProtocolName()),
                         text(status.getSecureProtocolString()),
                         error != nullptr ? error->getMessage() : ""});
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }

  std::vector<std::string> messages() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<SeenStatus> statuses() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
  }
  std::vector<int> statusCodes() const {
    std::vector<int> codes;
    for (const SeenStatus& s : statuses()) codes.push_back(s.code);
    return codes;
  }
  std::vector<std::thread::id> threads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  bool waitForMessages(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return messages_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  std::vector<SeenStatus> statuses_;
  std::vector<std::thread::id> threads_;
};

template <class Exception, class Call>
std::string thrownMessage(Call call) {
  try {
    call();
  } catch (Exception* e) {
    std::string message = e->getMessage();
    delete e;
    return message;
  } catch (GenericException* e) {
    ADD_FAILURE() << "another exception: " << e->getMessage();
    delete e;
  }
  return "(nothing thrown)";
}

class Loopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GenericSessionStatus::initMessageTable(); }
  static void TearDownTestSuite() { GenericSessionStatus::clearMessageTable(); }

  void SetUp() override {
    TransportProviderFactory factory = loopbackFactory();
    ASSERT_NE(factory, nullptr);
    provider_.reset(factory(ITransportProvider::INTERFACE_VERSION));
    ASSERT_NE(provider_, nullptr);
    params_.setUrl("loopback:localhost:7000", false, nullptr);
    params_.setName("demo");
    params_.setUid("trader");
    params_.setUpwd("secret-password");
  }

  SessionPtr openLoggedOn() {
    SessionPtr session(provider_->openSession(params_, &recorder_, &recorder_));
    session->logon(nullptr);
    return session;
  }

  std::unique_ptr<ITransportProvider> provider_;
  ConParams params_;
  Recorder recorder_;
};

TEST_F(Loopback, FactoryRefusesAnotherInterfaceVersion) {
  EXPECT_EQ(loopbackFactory()(ITransportProvider::INTERFACE_VERSION + 1), nullptr);
}

TEST_F(Loopback, ProviderDescribesItself) {
  EXPECT_STREQ(provider_->getName(), "loopback");
  EXPECT_EQ(provider_->getVersion(), 10000);
  EXPECT_EQ(provider_->getInterfaceVersion(), ITransportProvider::INTERFACE_VERSION);
  ASSERT_EQ(provider_->getProtocolCount(), 1);
  EXPECT_STREQ(provider_->getProtocol(0), ISessionStatus::CONNECT_TCP);
  EXPECT_EQ(provider_->getProtocol(1), nullptr);
  EXPECT_EQ(provider_->getProtocol(-1), nullptr);
  EXPECT_TRUE(provider_->hasCapability(ITransportProvider::CAPABILITY_REQUEST_REPLY));
  EXPECT_TRUE(provider_->hasCapability(ITransportProvider::CAPABILITY_ASYNC_OPEN));
  EXPECT_FALSE(provider_->hasCapability(ITransportProvider::CAPABILITY_SECURE));
  EXPECT_FALSE(provider_->hasCapability(ITransportProvider::CAPABILITY_SUBSCRIPTIONS));
}

TEST_F(Loopback, AcceptsOnlyItsOwnTcpStyleUrls) {
  struct Case {
    const char* url;
    bool accepted;
    const char* reason;  // what checkParams says about it
  };
  const Case cases[] = {
      {"loopback:localhost:7000", true, ""},
      {"LoopBack:echo", true, ""},  // provider names ignore case
      {"tcp:localhost:7000", false, "names the transport provider \"tcp\""},
      {"loopback:http://srv/cgi", false, "not HTTP"},
      {"loopback:", false, "names no host"},
      {"no-colon", false, "names the transport provider \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(provider_->acceptsUrl(c.url), c.accepted);
    ConParams params;
    try {
      params.setUrl(c.url, false, nullptr);
    } catch (GenericException* e) {
      delete e;  // a URL the record cannot take apart leaves its URL fields reset
    }
    if (c.accepted) {
      EXPECT_NO_THROW(provider_->checkParams(params));
    } else {
      EXPECT_THAT(thrownMessage<IllegalRequestException>([&] { provider_->checkParams(params); }),
                  HasSubstr(c.reason));
    }
  }
  EXPECT_FALSE(provider_->acceptsUrl(nullptr));
}

TEST_F(Loopback, RefusalsNeverQuoteThePassword) {
  ConParams params(params_);
  params.setUrl("elsewhere:localhost:1", false, nullptr);
  const std::string message =
      thrownMessage<IllegalRequestException>([&] { provider_->createSession(params); });
  EXPECT_THAT(message, HasSubstr("elsewhere"));
  EXPECT_THAT(message, Not(HasSubstr(params.getUpwd())));
  EXPECT_EQ(provider_->getSessionCount(), 0);
}

TEST_F(Loopback, ReportsEachStepWithTextsFromTheMessageTable) {
  SessionPtr session = openLoggedOn();
  EXPECT_TRUE(session->isOpen());
  EXPECT_TRUE(session->isLoggedOn());
  session->logoff();
  EXPECT_FALSE(session->isLoggedOn());
  session->close();
  EXPECT_FALSE(session->isOpen());

  struct Expected {
    const char* name;
    int code;
    int messageId;
  };
  const Expected expected[] = {
      {"Connecting", 1, ISessionStatus::MSGCODE_CONNECTING},
      {"Connected", 11, ISessionStatus::MSGCODE_CONNECTED},
      {"Logging in", 12, ISessionStatus::MSGCODE_SENDINGREQUEST},
      {"Logged In", 6, ISessionStatus::MSGCODE_CONNECTED},
      {"Disconnecting", 5, ISessionStatus::MSGCODE_DISCONNECTING},
      {"Ready", 0, ISessionStatus::MSGCODE_NONE},
      {"Disconnected", -1, ISessionStatus::MSGCODE_SESSNCLOSED},
  };
  const std::vector<SeenStatus> seen = recorder_.statuses();
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(seen[i].code, expected[i].code);
    EXPECT_EQ(seen[i].name, expected[i].name);
    EXPECT_EQ(seen[i].messageId, expected[i].messageId);
    EXPECT_EQ(seen[i].message, GenericSessionStatus::getStatusMessage(expected[i].messageId));
    EXPECT_EQ(seen[i].connection, "demo");
    EXPECT_EQ(seen[i].protocol, ISessionStatus::CONNECT_TCP);
    EXPECT_EQ(seen[i].secure, ISessionStatus::CONNECT_NONSECURE);
    EXPECT_EQ(seen[i].error, "");
  }
  GenericSessionStatus latest;
  session->getStatus(latest);
  EXPECT_EQ(latest.getStatusCode(), -1);
  EXPECT_EQ(session->getStatusCode(), -1);
}

TEST_F(Loopback, EchoesEachMessageFromItsWorkerThread) {
  SessionPtr session = openLoggedOn();
  UniversalMessage order(nullptr, "D");
  order.setValue("55", "EUR/USD");
  UniversalFieldGroupList parties;
  UniversalFieldGroup party;
  party.setValue("448", "ACC1");
  parties.put(&party);
  order.setValue("453", &parties);
  UniversalMessage ownSession("MINE", "8");
  session->send(order);
  session->send(ownSession);
  ASSERT_TRUE(session->flush(0));

  UniversalMessage stamped(order);
  stamped.setSessionId(session->getSessionId());
  const std::vector<std::string> echoes = recorder_.messages();
  ASSERT_EQ(echoes.size(), 2u);
  EXPECT_EQ(echoes[0], stamped.toString());     // a message without "SID" gets the session's
  EXPECT_EQ(echoes[1], ownSession.toString());  // one with its own keeps it
  EXPECT_EQ(session->getSentCount(), 2);
  EXPECT_EQ(session->getReceivedCount(), 2);
  EXPECT_EQ(session->getQueueSize(), 0);
  for (const std::thread::id& id : recorder_.threads()) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(Loopback, AMessageItCannotEchoComesBackAsAFailureStatus) {
  SessionPtr session = openLoggedOn();
  session->send(UniversalMessage());
  ASSERT_TRUE(session->flush(0));
  const SeenStatus failure = recorder_.statuses().back();
  EXPECT_EQ(failure.code, 15);
  EXPECT_EQ(failure.name, "Error");
  EXPECT_EQ(failure.messageId, ISessionStatus::MSGCODE_REQFAILED);
  EXPECT_THAT(failure.error, HasSubstr("without a message type"));
  EXPECT_TRUE(recorder_.messages().empty());

  // The same failure on a request reaches the caller as an exception.
  EXPECT_THAT(thrownMessage<IllegalRequestException>(
                  [&] { delete session->request(UniversalMessage(), 0); }),
              HasSubstr("without a message type"));
  std::unique_ptr<IMessage> reply(session->request(UniversalMessage(nullptr, "1"), 0));
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply->getMsgType(), "1");
  EXPECT_STREQ(reply->getSessionId(), session->getSessionId());
}

TEST_F(Loopback, RefusesWhatItCannotServeWithAClearMessage) {
  SessionPtr session = openLoggedOn();
  EXPECT_THAT(thrownMessage<IllegalRequestException>(
                  [&] { session->subscribe(UniversalMessage(nullptr, "V")); }),
              HasSubstr("no market data or news"));
  EXPECT_THAT(thrownMessage<IllegalRequestException>([&] { session->unsubscribe(42); }),
              HasSubstr("no subscription 42"));
  EXPECT_EQ(session->getSubscriptionCount(), 0);
  EXPECT_THAT(thrownMessage<IllegalRequestException>([&] {
                session->selectTradingSession(TradingSessionDesc("X", "ORVO", "Other", ""));
              }),
              HasSubstr("offers only"));
  EXPECT_THAT(thrownMessage<IllegalRequestException>([&] { session->setHeartbeatInterval(-1); }),
              HasSubstr("negative"));
}

TEST_F(Loopback, OffersOneTradingSession) {
  SessionPtr session = openLoggedOn();
  ASSERT_EQ(session->getTradingSessionCount(), 1);
  TradingSessionDesc offered;
  ASSERT_TRUE(session->getTradingSession(0, offered));
  EXPECT_STREQ(offered.getID(), "ORVO");
  EXPECT_STREQ(offered.getSubID(), "ECHO");
  EXPECT_FALSE(session->getTradingSession(1, offered));
  EXPECT_NO_THROW(session->selectTradingSession(offered));

  TradingSessionDesc listed[2];
  EXPECT_EQ(provider_->queryTradingSessions(params_, listed, 2), 1);
  EXPECT_STREQ(listed[0].getSubID(), "ECHO");
  EXPECT_EQ(provider_->queryTradingSessions(params_, nullptr, 0), 1);  // just the count
}

TEST_F(Loopback, SessionStateRules) {
  SessionPtr session(provider_->createSession(params_));
  EXPECT_FALSE(session->isOpen());
  EXPECT_THAT(thrownMessage<SessionInactiveException>([&] { session->logon(nullptr); }),
              HasSubstr("open the loopback session"));
  session->open();
  session->open();  // already open: nothing happens
  EXPECT_THAT(thrownMessage<SessionInactiveException>(
                  [&] { session->send(UniversalMessage(nullptr, "D")); }),
              HasSubstr("not logged on"));
  EXPECT_THAT(thrownMessage<SessionInactiveException>([&] { session->ping(); }),
              HasSubstr("not logged on"));
  session->logoff();  // not logged on: nothing happens
  session->close();
  session->close();
  session->open();  // a closed session opens again on a new worker
  session->logon(nullptr);
  EXPECT_TRUE(session->isLoggedOn());
}

// Calls that wait for the worker cannot be made on it; the rest can.
TEST_F(Loopback, ListenersMayCallOnlyWhatDoesNotWait) {
  class Reentrant : public IMessageListener {
   public:
    void onMessage(ITransportSession* session, const IMessage& message) override {
      if (std::string(message.getMsgType()) != "D") return;
      refusal = thrownMessage<IllegalRequestException>([&] { session->flush(0); });
      session->send(UniversalMessage(nullptr, "8"));  // answered from the callback
    }
    std::string refusal;
  } reentrant;
  SessionPtr session = openLoggedOn();
  session->addMessageListener(&reentrant);
  session->send(UniversalMessage(nullptr, "D"));
  ASSERT_TRUE(recorder_.waitForMessages(2));
  EXPECT_THAT(reentrant.refusal, HasSubstr("cannot be called from a listener"));
  session->removeMessageListener(&reentrant);
}

TEST_F(Loopback, ClosedFromAListenerItOpensAgain) {
  class Closer : public IMessageListener {
   public:
    void onMessage(ITransportSession* session, const IMessage& message) override {
      if (std::string(message.getMsgType()) == "D") session->close();  // asks, does not wait
    }
  } closer;
  SessionPtr session = openLoggedOn();
  session->addMessageListener(&closer);
  session->send(UniversalMessage(nullptr, "D"));
  for (int i = 0; i < 5000 && session->isOpen(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(session->isOpen());
  session->removeMessageListener(&closer);
  session->open();  // right away, while the old worker may still be ending
  session->logon(nullptr);
  session->send(UniversalMessage(nullptr, "8"));
  ASSERT_TRUE(session->flush(0));
  ASSERT_EQ(recorder_.messages().size(), 2u);
  EXPECT_EQ(session->getSentCount(), 1);  // counted since the new open
  EXPECT_EQ(session->getReceivedCount(), 1);
  EXPECT_THAT(recorder_.messages()[1], HasSubstr("field: 35 = 8\n"));
  const std::vector<int> codes = recorder_.statusCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), -1), 1);  // the close from the callback
}

TEST_F(Loopback, ARemovedListenerHearsNothingMore) {
  SessionPtr session = openLoggedOn();
  Recorder second;
  session->addMessageListener(&second);
  session->addMessageListener(&second);  // registered once
  session->send(UniversalMessage(nullptr, "D"));
  ASSERT_TRUE(session->flush(0));
  session->removeMessageListener(&second);
  session->send(UniversalMessage(nullptr, "D"));
  ASSERT_TRUE(session->flush(0));
  EXPECT_EQ(second.messages().size(), 1u);
  EXPECT_EQ(recorder_.messages().size(), 2u);
}

// A listener may remove (and then destroy) another one from its callback.
TEST_F(Loopback, AListenerRemovedFromAnotherCallbackIsNotCalledAfterwards) {
  struct Removed : IMessageListener {
    void onMessage(ITransportSession* /*session*/, const IMessage& /*message*/) override {
      ++calls;
    }
    std::atomic<int> calls{0};
  } removed;
  struct Remover : IMessageListener {
    void onMessage(ITransportSession* session, const IMessage& /*message*/) override {
      session->removeMessageListener(victim);
    }
    IMessageListener* victim = nullptr;
  } remover;
  remover.victim = &removed;
  SessionPtr session = openLoggedOn();
  session->addMessageListener(&remover);
  session->addMessageListener(&removed);
  session->send(UniversalMessage(nullptr, "D"));
  ASSERT_TRUE(session->flush(0));
  EXPECT_EQ(removed.calls.load(), 0);
  EXPECT_EQ(recorder_.messages().size(), 1u);
  session->removeMessageListener(&remover);
}

TEST_F(Loopback, PingAndHeartbeatsComeBackAsHeartbeats) {
  SessionPtr session = openLoggedOn();
  session->ping();
  ASSERT_TRUE(recorder_.waitForMessages(1));
  EXPECT_THAT(recorder_.messages()[0], HasSubstr("field: 35 = 0\n"));
  EXPECT_THAT(recorder_.messages()[0], HasSubstr("field: U21 = 1\n"));
  session->setHeartbeatInterval(1);
  EXPECT_EQ(session->getHeartbeatInterval(), 1);
  ASSERT_TRUE(recorder_.waitForMessages(2));  // after a second of silence
  EXPECT_THAT(recorder_.messages()[1], HasSubstr("field: 35 = 0\n"));
  EXPECT_THAT(recorder_.messages()[1], Not(HasSubstr("U21")));
}

TEST_F(Loopback, ProviderFindsAndClosesItsSessions) {
  SessionPtr first = openLoggedOn();
  SessionPtr second(provider_->createSession(params_));
  EXPECT_EQ(provider_->getSessionCount(), 2);
  EXPECT_STRNE(first->getSessionId(), second->getSessionId());
  SessionPtr found(provider_->findSession(first->getSessionId()));
  EXPECT_EQ(found.get(), first.get());
  EXPECT_EQ(provider_->findSession("LOOP-none"), nullptr);
  EXPECT_EQ(provider_->findSession(nullptr), nullptr);
  EXPECT_EQ(first->getProvider(), provider_.get());

  provider_->closeAllSessions();
  EXPECT_FALSE(first->isOpen());
  found.reset();
  second.reset();
  EXPECT_EQ(provider_->getSessionCount(), 1);

  provider_.reset();  // a session may outlive its provider
  EXPECT_EQ(first->getProvider(), nullptr);
  EXPECT_STREQ(first->getConParams().getHost(), "localhost");
}

TEST_F(Loopback, ShutDownProviderMakesNoMoreSessions) {
  SessionPtr session = openLoggedOn();
  provider_->shutdown();
  EXPECT_FALSE(session->isOpen());
  EXPECT_THAT(thrownMessage<IllegalRequestException>([&] { provider_->createSession(params_); }),
              HasSubstr("shut down"));
  provider_->shutdown();
}

TEST_F(Loopback, OpenTokenHandsOutTheOpenedSession) {
  TokenPtr token(provider_->beginOpen(params_, &recorder_, &recorder_));
  SessionPtr session(token->waitForSession(0xFFFFFFFFul));
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->isOpen());
  EXPECT_EQ(recorder_.statusCodes(), (std::vector<int>{1, 11}));
  SessionPtr again(token->waitForSession(0));  // each wait gives a reference of its own
  EXPECT_EQ(again.get(), session.get());

  TokenPtr cancelled(provider_->beginOpen(params_, nullptr, nullptr));
  cancelled->cancel();
  EXPECT_THAT(thrownMessage<IllegalRequestException>([&] { cancelled->waitForSession(0); }),
              HasSubstr("cancelled"));
  cancelled->cancel();  // twice is harmless
}

// The last reference may go while the worker delivers; the session then ends on the worker.
TEST_F(Loopback, ReleasingDuringDeliveryEndsTheSessionOnItsWorker) {
  class Releaser : public IMessageListener {
   public:
    void onMessage(ITransportSession* session, const IMessage& /*message*/) override {
      if (!released.exchange(true)) session->release();  // the client's reference, from here
    }
    std::atomic<bool> released{false};
  } releaser;
  ITransportSession* session = provider_->openSession(params_, &releaser, &recorder_);
  session->logon(nullptr);
  session->send(UniversalMessage(nullptr, "D"));
  for (int i = 0; i < 5000 && provider_->getSessionCount() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(releaser.released.load());
  EXPECT_EQ(provider_->getSessionCount(), 0);
  // The close that the last release causes is still reported.
  EXPECT_EQ(recorder_.statusCodes(), (std::vector<int>{1, 11, 12, 6, 5, 0, -1}));
}

// Holders releasing at once: each release reports its own subtraction, so exactly one sees 0.
TEST_F(Loopback, RacingLastReleasesOfASessionSeeZeroOnce) {
  constexpr int kHolders = 8;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    ITransportSession* session = provider_->createSession(params_);
    const std::vector<long> results = orvo_test::releaseAtOnce(session, kHolders);
    for (int i = 0; i < kHolders; ++i) EXPECT_EQ(results[i], i);
    EXPECT_EQ(provider_->getSessionCount(), 0);
  }
}

TEST_F(Loopback, ManyThreadsSendAndAllComesBackOnce) {
  SessionPtr session = openLoggedOn();
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> senders;
  senders.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        UniversalMessage message(nullptr, "D");
        message.setValueInt("11", t * kEach + i);
        session->send(message);
        session->addRef();
        session->release();
      }
    });
  }
  for (std::thread& t : senders) t.join();
  ASSERT_TRUE(session->flush(0));
  EXPECT_EQ(session->getReceivedCount(), kThreads * kEach);
  std::vector<std::string> echoes = recorder_.messages();
  std::sort(echoes.begin(), echoes.end());
  EXPECT_EQ(std::unique(echoes.begin(), echoes.end()) - echoes.begin(), kThreads * kEach);
}

}  // namespace
