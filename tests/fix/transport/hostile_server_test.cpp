// The FIX transport module against a scripted hostile server (tests/fix/hostile): wrong CompIDs,
// silence, duplicates, one byte per write, frames broken in the ways a framer meets. Each case
// says what the client must do, and is bounded in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fix_client_fixture.h"
#include "hostile/hostile_server.h"

// Memory ceilings hold without a sanitizer's own bookkeeping.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVO_TEST_SANITIZED 1
#endif
#endif

namespace orvo::fix::transport::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kLogonAnswer = "98=0|108=30|";

// An ExecutionReport filling order id.
std::string fill(const std::string& id) {
  return "37=O" + id + "|17=E" + id + "|11=" + id +
         "|150=F|39=2|55=EUR/USD|54=1|38=100|32=100|31=1.25|151=0|14=100|6=1.25|";
}

bool has(const std::vector<ClientMessage>& seen, const std::string& type, int tag = 0,
         const std::string& part = "") {
  return std::any_of(seen.begin(), seen.end(), [&](const ClientMessage& m) {
    return m.type() == type && (tag == 0 || m.get(tag).find(part) != std::string::npos);
  });
}

// Logs on, plays the steps (perWrite bytes a write; 0: each at once; the first firstTimes
// over), then answers the client's Logout with number logoutSeq.
HostileServer::Script afterLogon(std::vector<std::string> steps, std::uint64_t logoutSeq,
                                 std::size_t perWrite = 0, int firstTimes = 1) {
  return [steps = std::move(steps), logoutSeq, perWrite, firstTimes](HostileConnection& c) {
    if (!c.expect("A")) return;
    c.sendRaw(c.build("A", kLogonAnswer), perWrite);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      for (int n = i == 0 ? firstTimes : 1; n > 0; --n) c.sendRaw(steps[i], perWrite);
    }
    if (c.expect("5", 30s)) c.send("5", "", logoutSeq);
    c.waitForClose(5s);
  };
}

// Sends orders (N1, N2, ...) until 500 wait in the session's own queue, a server that reads
// nothing having filled the socket's buffers; how many it sent.
int backUpOrders(ITransportSession& session) {
  int sent = 0;
  while (sent < 200000 && session.getQueueSize() < 500) {
    session.send(newOrder("N" + std::to_string(++sent)));
  }
  return sent;
}

// A server script's wait for the test's signal, 30 s at most.
void waitUntilSet(const std::atomic<bool>& flag) {
  for (const auto until = Clock::now() + 30s; !flag.load() && Clock::now() < until;)
    std::this_thread::sleep_for(5ms);
}

class HostileServerTest : public FixTransportTest {
 protected:
  ConParams params(const HostileServer& server) {
    ConParams p = fixParams("FIX:127.0.0.1:" + std::to_string(server.port()), "C1");
    p.setOptionalParameter("FIX_LOGON_TIMEOUT", "2000");
    return p;
  }
  SessionPtr open(const ConParams& p) {
    return SessionPtr(provider->openSession(p, &recorder, &recorder));
  }
  bool anyStatus(int code, const std::string& part) {
    const std::vector<StatusSeen> statuses = recorder.statuses();
    return std::any_of(statuses.begin(), statuses.end(), [&](const StatusSeen& s) {
      return s.code == code && s.error.find(part) != std::string::npos;
    });
  }
  bool fills(std::size_t n, std::chrono::milliseconds timeout = 10s) {
    return recorder.waitFor(
        [n](const std::vector<UniversalMessage>& m) { return Recorder::countLocked(m, "8") >= n; },
        timeout);
  }
};

TEST_F(HostileServerTest, ALogonAnsweredWithWrongCompIdsIsRefusedAtOnce) {
  std::vector<ClientMessage> seen;
  {
    HostileServer server([&](HostileConnection& c) {
      if (!c.expect("A")) return;
      c.senderCompId = "INTRUDER";
      c.send("A", kLogonAnswer);
      c.waitForClose(5s);
      seen = c.received();
    });
    SessionPtr session = open(params(server));
    const Clock::time_point start = Clock::now();
    std::string said;
    try {
      session->logon(nullptr);
      ADD_FAILURE() << "logged on to a server that gave another session's CompIDs";
    } catch (GenericException* e) {
      said = e->getMessage();
      delete e;
    }
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_NE(said.find("INTRUDER"), std::string::npos) << said;
    EXPECT_FALSE(session->isLoggedOn());
    session->close();
  }
  EXPECT_TRUE(has(seen, "3", 373, "9"));  // the server is told why: a CompID problem
}

// A server that goes silent after the logon is found dead by the heartbeat: a TestRequest after
// an interval and a fifth, the connection dropped when that goes unanswered as long again.
TEST_F(HostileServerTest, SilenceAfterTheLogonIsFoundByTheHeartbeat) {
  std::vector<ClientMessage> seen;
  {
    HostileServer server([&](HostileConnection& c) {
      if (!c.expect("A")) return;
      c.send("A", "98=0|108=1|");
      c.waitForClose(10s);
      seen = c.received();
    });
    ConParams p = params(server);
    p.setOptionalParameter("FIX_HEARTBEAT_INTERVAL", "1");
    SessionPtr session = open(p);
    session->logon(nullptr);
    const Clock::time_point loggedOn = Clock::now();
    ASSERT_TRUE(recorder.waitForStatus(15, 8s));
    const auto detected = Clock::now() - loggedOn;
    EXPECT_GE(detected, 2000ms);
    EXPECT_LT(detected, 5000ms);
    EXPECT_TRUE(anyStatus(15, "went silent"));
    session->close();
  }
  EXPECT_TRUE(has(seen, "1"));  // the TestRequest
}

// A resend of what arrived already (PossDupFlag) is dropped; the same number again without it
// ends the session, telling the server what was expected.
TEST_F(HostileServerTest, DuplicatesWithPossDupAreDroppedWithoutItTheyEndTheSession) {
  std::atomic<bool> loggedOut{false};
  std::string reason;  // the client's Logout's Text, written before loggedOut
  HostileServer server([&](HostileConnection& c) {
    if (!c.expect("A")) return;
    c.send("A", kLogonAnswer);
    const std::string first = c.build("8", fill("X"), 2);
    c.sendRaw(first);
    c.send("8", "43=Y|122=20260101-00:00:00.000|" + fill("X"), 2);
    c.send("0", "", 3);
    c.pause(300ms);
    c.sendRaw(first);  // number 2 again, no PossDupFlag
    if (const auto logout = c.expect("5", 5s)) reason = logout->get(58);
    loggedOut.store(true);
    c.waitForClose(5s);
  });
  SessionPtr session = open(params(server));
  session->logon(nullptr);
  ASSERT_TRUE(recorder.waitForStatus(15, 5s));
  EXPECT_EQ(recorder.count("8"), 1u);
  EXPECT_TRUE(anyStatus(15, "MsgSeqNum too low, expecting 4 but received 2"));
  // The Logout may still be on its way when the status arrives.
  for (int i = 0; i < 100 && !loggedOut.load(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(loggedOut.load());
  EXPECT_NE(reason.find("expecting 4"), std::string::npos) << reason;
  session->close();
}

// Everything from the server one byte per write: the logon and each fill arrive whole.
TEST_F(HostileServerTest, OneBytePerWriteIsReadWhole) {
  std::vector<std::string> steps;
  for (int i = 2; i <= 4; ++i) steps.push_back(serverMessage("8", fill("B"), i));
  HostileServer server(afterLogon(steps, 5, 1));
  SessionPtr session = open(params(server));
  session->logon(nullptr);
  EXPECT_TRUE(fills(3));
  EXPECT_FALSE(anyStatus(15, ""));
  session->close();
}

// Frames broken as a hostile server or a bad line breaks them, each followed by good fills: the
// client reports the bad bytes, never delivers them, and loses none of the fills after them.
TEST_F(HostileServerTest, NoBrokenFrameCostsTheFillsAfterIt) {
  struct Case {
    const char* what;
    std::string bad;
    int times;  // the bad bytes sent over
  };
  const std::vector<Case> cases = {
      {"BodyLength not a number",
       "8=FIX.4.4\x01"
       "9=abc",
       1},
      {"BodyLength 2^31",
       "8=FIX.4.4\x01"
       "9=2147483648\x01"
       "35=8\x01",
       1},
      {"a body never completed",
       "8=FIX.4.4\x01"
       "9=300\x01"
       "35=8\x01"
       "49=EXCH\x01",
       1},
      {"a checksum cut short",
       "8=FIX.4.4\x01"
       "9=5\x01"
       "35=0\x01"
       "10=1",
       1},
      {"100 MB without a SOH", std::string(1u << 20, 'x'), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder caseRecorder;
    std::vector<std::string> steps{c.bad};
    for (int i = 2; i <= 4; ++i) steps.push_back(serverMessage("8", fill("F"), i));
    HostileServer server(afterLogon(steps, 5, 0, c.times));
    SessionPtr session(provider->openSession(params(server), &caseRecorder, &caseRecorder));
    [[maybe_unused]] const long before = residentKb();
    session->logon(nullptr);
    EXPECT_TRUE(caseRecorder.waitFor(
        [](const std::vector<UniversalMessage>& m) { return Recorder::countLocked(m, "8") >= 3; },
        20s));
#ifndef ORVO_TEST_SANITIZED
    // What is no message is dropped as it comes: the client holds a few kB of it, not 100 MB.
    EXPECT_LT(residentKb() - before, 32 * 1024) << "kB more after the bad bytes";
#endif
    const std::vector<StatusSeen> statuses = caseRecorder.statuses();
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const StatusSeen& s) {
      return s.code == 15 && s.error.find("garbled") != std::string::npos;
    }));
    EXPECT_TRUE(session->isLoggedOn());
    session->close();
  }
}

TEST_F(HostileServerTest, AFloodAboveAGapThatIsNeverFilledEndsTheSessionWithinItsBound) {
  // The server skips number 2, ignores the ResendRequest and sends 48 MB of fills above it.
  std::atomic<std::size_t> written{0};
  HostileServer server([&written](HostileConnection& c) {
    if (!c.expect("A")) return;
    c.send("A", kLogonAnswer);
    c.nextSeq = 3;
    std::string batch;
    for (int i = 0; written < (48u << 20);) {
      batch.clear();
      for (int n = 0; n < 1000; ++n, ++i) batch += c.build("8", fill("F" + std::to_string(i)));
      if (!c.sendRaw(batch)) break;
      written += batch.size();
    }
    c.waitForClose(5s);
  });
  ConParams p = params(server);
  p.setOptionalParameter("FIX_RECONNECT", "Y");
  SessionPtr session = open(p);
  [[maybe_unused]] const long before = residentKb();
  session->logon(nullptr);
  ASSERT_TRUE(recorder.waitForStatus(-1, 30s)) << "the session closes";
  EXPECT_TRUE(anyStatus(15, "message 2 is missing and 10001 messages"));
  [[maybe_unused]] const long grown = residentKb() - before;
#ifndef ORVO_TEST_SANITIZED
  // 10,000 messages held at most (the default), not 48 MB of them.
  EXPECT_LT(grown, 64 * 1024) << "kB more after the flood";
#endif
  std::cout << "resident memory grew " << grown << " kB; the server wrote " << written
            << " bytes before the client closed\n";
  EXPECT_EQ(recorder.count("8"), 0u) << "nothing above the gap is delivered";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.connections(), 1) << "a gap the server will not fill is not retried";
}

// With FIX_GAP_RESET=Y, a gap the server never fills resets both sides' numbers on the same
// connection: the fill above the gap is delivered, and trading goes on at 1.
TEST_F(HostileServerTest, AGapNeverFilledResetsTheNumbersBySetting) {
  std::vector<ClientMessage> seen;
  int connections = 0;
  {
    HostileServer server([&seen](HostileConnection& c) {
      if (!c.expect("A")) return;
      c.send("A", kLogonAnswer);
      c.send("8", fill("F1"), 3);  // 2 never comes; the ResendRequests go unanswered
      const std::optional<ClientMessage> reset = c.expect("A", 5s);
      if (!reset || reset->get(141) != "Y" || reset->get(34) != "1") return;
      c.nextSeq = 1;
      c.send("A", "98=0|108=30|141=Y|");
      c.send("8", fill("F2"));
      if (const std::optional<ClientMessage> order = c.expect("D", 5s)) {
        c.send("8", fill(order->get(11)));
      }
      if (c.expect("5", 10s)) c.send("5");
      c.waitForClose(5s);
      seen = c.received();
    });
    ConParams p = params(server);
    p.setOptionalParameter("FIX_GAP_TIMEOUT_MS", "300");
    p.setOptionalParameter("FIX_RESEND_RETRY_MS", "100");
    p.setOptionalParameter("FIX_GAP_RESET", "Y");
    SessionPtr session = open(p);
    session->logon(nullptr);
    ASSERT_TRUE(fills(2, 5s)) << "F1 above the gap and F2 after the reset";
    EXPECT_TRUE(anyStatus(15, "message 2 is missing"));
    EXPECT_TRUE(session->isLoggedOn());
    session->send(newOrder("N1"));
    EXPECT_TRUE(fills(3, 5s)) << "the order after the reset is filled";
    session->logoff();
    session->close();
    connections = server.connections();
  }  // the script has ended
  // Numbers start again at the reset Logon: whatever the client sends after it (the trading-session
  // request may go before or after the reset, as the timing falls) counts on from 1.
  const auto reset = std::find_if(seen.begin(), seen.end(), [](const ClientMessage& m) {
    return m.type() == "A" && m.get(141) == "Y";
  });
  ASSERT_NE(reset, seen.end());
  const auto order =
      std::find_if(reset, seen.end(), [](const ClientMessage& m) { return m.type() == "D"; });
  ASSERT_NE(order, seen.end());
  for (auto m = reset; m != seen.end() && m <= order; ++m) {
    EXPECT_EQ(m->get(34), std::to_string(1 + (m - reset))) << "message " << m->type();
  }
  EXPECT_GE(std::count_if(seen.begin(), seen.end(),
                          [](const ClientMessage& m) { return m.type() == "2"; }),
            2)
      << "the ResendRequest was repeated before the reset";
  EXPECT_EQ(connections, 1);
  const std::vector<int> codes = recorder.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), -1), 1) << "closed once, by the client";
}

// With a reset on logon, a server that stops reading backs the client's orders up into its own
// queue; it then ends the connection and takes, to the end, what the client had written. The
// orders the client never wrote go out after the reset, as new: each is taken once.
// What send() accepts while a long resend holds the connection waits behind it, and
// getQueueSize() counts it until it reaches the socket; then it goes out as new, after the resend.
TEST_F(HostileServerTest, WhatWaitsBehindAResendCountsInTheQueueSize) {
  constexpr int kStored = 8000;  // about 8 MB: more than the sockets' buffers take
  constexpr int kBehind = 5;
  std::atomic<bool> resendAsked{false};
  std::atomic<bool> drain{false};
  std::atomic<int> resent{0};
  std::atomic<int> behind{0};
  std::atomic<int> behindTooEarly{0};
  HostileServer server([&](HostileConnection& c) {
    if (!c.expect("A")) return;
    c.send("A", kLogonAnswer);
    for (int seen = 0; seen < kStored;) {
      const std::optional<ClientMessage> m = c.next(10s);
      if (!m) return;
      if (m->type() == "D") ++seen;
    }
    c.send("2", "7=1|16=0|");
    resendAsked.store(true);
    // Nothing read until the client has been looked at: the resend fills the sockets.
    for (const auto until = Clock::now() + 30s; !drain.load() && Clock::now() < until;)
      std::this_thread::sleep_for(5ms);
    for (const auto until = Clock::now() + 30s; behind.load() < kBehind && Clock::now() < until;) {
      const std::optional<ClientMessage> m = c.next(200ms);
      if (!m || m->type() != "D") continue;
      if (m->get(43) == "Y") {
        ++resent;
      } else {
        ++behind;
        if (resent.load() < kStored) ++behindTooEarly;
      }
    }
    if (c.expect("5", 10s)) c.send("5");
    c.waitForClose(5s);
  });
  SessionPtr session = open(params(server));
  session->logon(nullptr);
  const std::string padding(1000, 'x');
  for (int i = 0; i < kStored; ++i) {
    UniversalMessage order = newOrder("S" + std::to_string(i));
    order.setValue("58", padding.c_str());
    session->send(order);
  }
  for (const auto until = Clock::now() + 30s; !resendAsked.load() && Clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(resendAsked.load());
  std::this_thread::sleep_for(1s);  // the client takes the request and fills the sockets
  for (int i = 0; i < kBehind; ++i) session->send(newOrder("B" + std::to_string(i)));
  EXPECT_EQ(session->getQueueSize(), kBehind);
  drain.store(true);
  long queued = -1;
  for (const auto until = Clock::now() + 30s; Clock::now() < until;) {
    queued = session->getQueueSize();
    if (queued == 0 && behind.load() == kBehind) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(queued, 0);
  EXPECT_EQ(behind.load(), kBehind);
  EXPECT_EQ(resent.load(), kStored);
  EXPECT_EQ(behindTooEarly.load(), 0) << "a message went out inside the resend";
  session->close();
}

TEST_F(HostileServerTest, AResetOnLogonSendsAgainWhatACutLeftInTheClientsQueue) {
  std::atomic<bool> backedUp{false};
  std::atomic<int> connection{0};
  std::mutex mutex;
  std::map<std::string, int> taken;  // ClOrdID: times taken
  std::atomic<int> orders{-1};       // all sent, once known
  const auto take = [&](const HostileConnection& c) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (const ClientMessage& m : c.received()) {
      if (m.type() == "D") ++taken[m.get(11)];
    }
  };
  const auto count = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(taken.size());
  };
  HostileServer server([&](HostileConnection& c) {
    const int n = ++connection;
    if (!c.expect("A")) return;
    c.send("A", "98=0|108=30|141=Y|");
    if (n == 1) {
      // Nothing read meanwhile: the socket's buffers fill and the client queues the rest.
      waitUntilSet(backedUp);
      c.shutdownWrite();
      c.waitForClose(10s);
      take(c);
      return;
    }
    int seen = 0;
    for (const auto until = Clock::now() + 20s; Clock::now() < until;) {
      const int all = orders.load();
      if (all >= 0 && count() + seen >= all) break;
      const std::optional<ClientMessage> m = c.next(200ms);
      if (m && m->type() == "D") ++seen;
    }
    take(c);
    c.waitForClose(10s);  // the test closes the session; a close from here would bring a reconnect
  });
  ConParams p = params(server);
  p.setOptionalParameter("FIX_RESET_ON_LOGON", "Y");
  p.setOptionalParameter("FIX_RECONNECT", "Y");
  p.setOptionalParameter("FIX_RECONNECT_MIN_MS", "50");
  SessionPtr session = open(p);
  session->logon(nullptr);
  const int sent = backUpOrders(*session);
  ASSERT_GE(session->getQueueSize(), 500) << "the socket took " << sent << " orders";
  backedUp.store(true);
  orders.store(sent);
  for (const auto until = Clock::now() + 30s; connection.load() < 2 || count() < sent;) {
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(20ms);
  }
  session->close();
  std::this_thread::sleep_for(50ms);  // the second script records what it read
  const std::lock_guard<std::mutex> lock(mutex);
  int missing = 0;
  int twice = 0;
  for (int i = 1; i <= sent; ++i) {
    const auto it = taken.find("N" + std::to_string(i));
    if (it == taken.end())
      ++missing;
    else if (it->second > 1)
      ++twice;
  }
  EXPECT_EQ(missing, 0) << "of " << sent << " orders";
  EXPECT_EQ(twice, 0) << "of " << sent << " orders";
  EXPECT_EQ(connection.load(), 2);
}

// A flush that cannot drain (the server reads nothing) ends when the connection does, without
// waiting out its time, though the session stays open to reconnect (later).
TEST_F(HostileServerTest, AFlushThatCannotDrainEndsWhenTheConnectionDoes) {
  std::atomic<bool> backedUp{false};
  HostileServer server([&](HostileConnection& c) {
    if (!c.expect("A")) return;
    c.send("A", kLogonAnswer);
    waitUntilSet(backedUp);
    std::this_thread::sleep_for(200ms);  // the flush waits by now
    c.close();                           // with the client's orders unread: a reset
  });
  ConParams p = params(server);
  p.setOptionalParameter("FIX_RECONNECT", "Y");
  p.setOptionalParameter("FIX_RECONNECT_MIN_MS", "20000");
  p.setOptionalParameter("FIX_RECONNECT_MAX_MS", "20000");
  SessionPtr session = open(p);
  session->logon(nullptr);
  const int sent = backUpOrders(*session);
  ASSERT_GE(session->getQueueSize(), 500) << "the socket took " << sent << " orders";
  backedUp.store(true);
  const Clock::time_point start = Clock::now();
  session->flush(30000);
  EXPECT_LT(Clock::now() - start, 5s) << "the flush waited for its time, not for the connection";
  session->close();
}

}  // namespace
}  // namespace orvo::fix::transport::test
