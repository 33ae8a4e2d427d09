// Reconnection with nothing lost: a few hundred orders through faults of the QuickFIX acceptor,
// each run held to one rule. Every order the client sent gets exactly one fill at the client's
// listener, and the server took each order once (as new, or first seen in a PossDup resend) and
// never saw one again without PossDupFlag.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "fix_client_fixture.h"
#include "hostile/fault_relay.h"
#include "local_proxy.h"
#include "simulator_process.h"

namespace orvo::fix::transport::test {
namespace {

using namespace std::chrono_literals;

constexpr int kOrders = 300;
constexpr int kWindow = 10;

class FixReconnectTest : public FixTransportTest {
 protected:
  void SetUp() override {
    FixTransportTest::SetUp();
    std::filesystem::create_directories(directory / "server");
    orderLog = (directory / "server" / "simulator-orders.txt").string();
  }

  std::vector<std::string> serverArguments() {
    return {"--target", "C1",
            "--store",  (directory / "server").string(),
            "--log",    (directory / "server-log").string()};
  }

  ConParams params(int port) {
    ConParams p = fixParams("FIX:127.0.0.1:" + std::to_string(port), "C1");
    p.setOptionalParameter("FIX_RECONNECT", "Y");
    p.setOptionalParameter("FIX_RECONNECT_MIN_MS", "50");
    p.setOptionalParameter("FIX_RECONNECT_MAX_MS", "400");
    p.setOptionalParameter("FIX_HEARTBEAT_INTERVAL", "1");
    p.setOptionalParameter("FIX_LOGON_TIMEOUT", "1000");
    p.setOptionalParameter("FIX_STORE_DIR", (directory / "client").string().c_str());
    p.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
    return p;
  }

  // Sends the orders with at most kWindow unfilled; fault runs once `after` orders are filled.
  // (orders: kOrders unless a test says otherwise.)
  void trade(ITransportSession& session, int after, const std::function<void()>& fault) {
    bool faulted = false;
    for (int i = 1; i <= orders; ++i) {
      ASSERT_TRUE(recorder.waitFor(
          [&](const std::vector<UniversalMessage>& m) {
            return static_cast<int>(Recorder::countLocked(m, "8", "39", "2")) > i - 1 - kWindow;
          },
          20s))
          << "no fill for a while before order " << i;
      if (!faulted && static_cast<int>(recorder.count("8", "39", "2")) >= after) {
        faulted = true;
        fault();
      }
      session.send(newOrder("N" + std::to_string(i)));
    }
    ASSERT_TRUE(recorder.waitFor(
        [&](const std::vector<UniversalMessage>& m) {
          return static_cast<int>(Recorder::countLocked(m, "8", "39", "2")) >= orders;
        },
        30s))
        << recorder.count("8", "39", "2") << " fills";
    EXPECT_TRUE(faulted);
  }

  void expectNothingLost() {
    std::map<std::string, int> fills;
    for (const UniversalMessage& m : recorder.messages()) {
      const char* type = m.getMsgType();
      const char* status = m.getValueString("39");
      if (type != nullptr && std::string(type) == "8" && status != nullptr &&
          std::string(status) == "2") {
        ++fills[m.getValueString("11")];
      }
    }
    std::ifstream log(orderLog);
    std::map<std::string, int> taken;
    std::string what;
    std::string id;
    while (log >> what >> id) {
      EXPECT_NE(what, "repeated") << id << " came again without PossDupFlag";
      if (what == "new" || what == "resent") ++taken[id];
    }
    for (int i = 1; i <= orders; ++i) {
      const std::string order = "N" + std::to_string(i);
      EXPECT_EQ(fills[order], 1) << order << " fills at the client";
      EXPECT_EQ(taken[order], 1) << order << " taken by the server";
    }
  }

  void expectLoggedOnAgain() {
    const std::vector<int> codes = recorder.codes();
    EXPECT_GE(std::count(codes.begin(), codes.end(), 6), 2) << "not logged on again";
  }

  std::string orderLog;  // the simulator's record of the orders it took and filled
  int orders = kOrders;
};

TEST_F(FixReconnectTest, TheServerDropsTheConnectionAfterSomeOrders) {
  std::vector<std::string> arguments = serverArguments();
  arguments.insert(arguments.end(), {"--drop-after", "100"});
  SimulatorProcess simulator(arguments);
  SessionPtr session(provider->openSession(params(simulator.port()), &recorder, &recorder));
  session->logon(nullptr);
  trade(*session, 0, [] {});  // the fault is the server's own, at its 100th order
  expectNothingLost();
  expectLoggedOnAgain();
  session->close();
}

TEST_F(FixReconnectTest, TheServerIsStoppedAndRestartedOnItsStore) {
  auto simulator = std::make_unique<SimulatorProcess>(serverArguments());
  const int port = simulator->port();
  SessionPtr session(provider->openSession(params(port), &recorder, &recorder));
  session->logon(nullptr);
  trade(*session, 120, [&] {
    simulator->stop();  // SIGTERM: the acceptor stops; its store and order record stay
    std::this_thread::sleep_for(300ms);
    simulator = std::make_unique<SimulatorProcess>(serverArguments(), port);
  });
  expectNothingLost();
  expectLoggedOnAgain();
  session->close();
}

TEST_F(FixReconnectTest, TheServerGoesSilent) {
  SimulatorProcess simulator(serverArguments());
  SessionPtr session(provider->openSession(params(simulator.port()), &recorder, &recorder));
  session->logon(nullptr);
  trade(*session, 150, [&] {
    simulator.freeze();
    std::this_thread::sleep_for(3500ms);  // past the heartbeat timeout
    simulator.thaw();
  });
  expectNothingLost();
  const std::vector<StatusSeen> statuses = recorder.statuses();
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const StatusSeen& s) {
    return s.code == 15 && s.error.find("silent") != std::string::npos;
  }));
  session->close();
}

// Through the fault relay: the connection cut under the session, and a network partition past
// the heartbeat's timeout, after which the client's new connection gets through.
TEST_F(FixReconnectTest, TheRelayCutsTheConnectionOrPartitionsTheNetwork) {
  SimulatorProcess simulator(serverArguments());
  FaultRelay relay(simulator.port());
  SessionPtr session(provider->openSession(params(relay.port()), &recorder, &recorder));
  session->logon(nullptr);
  trade(*session, 60, [&] {
    relay.cut();
    std::this_thread::sleep_for(500ms);
    relay.partition(3500ms);
  });
  expectNothingLost();
  expectLoggedOnAgain();
  EXPECT_GE(relay.accepted(), 2);
  session->close();
}

// A thousand orders through the relay while it cuts the connection at random moments (a seeded
// draw, every 0.3 to 1.2 s) and once partitions the network for ten seconds.
TEST_F(FixReconnectTest, AThousandOrdersThroughRandomCutsAndATenSecondPartition) {
  orders = 1000;
  SimulatorProcess simulator(serverArguments());
  FaultRelay relay(simulator.port());
  SessionPtr session(provider->openSession(params(relay.port()), &recorder, &recorder));
  session->logon(nullptr);
  std::atomic<bool> trading{true};
  std::thread cutter([&] {
    std::minstd_rand draw(26);
    while (trading.load()) {
      const auto pause = std::chrono::milliseconds(300 + draw() % 900);
      for (auto waited = 0ms; waited < pause && trading.load(); waited += 50ms)
        std::this_thread::sleep_for(50ms);
      if (trading.load()) relay.cut();
    }
  });
  trade(*session, 400, [&] { relay.partition(10s); });
  trading.store(false);
  cutter.join();
  expectNothingLost();
  expectLoggedOnAgain();
  EXPECT_GE(relay.accepted(), 5) << "too few cuts to tell";
  session->close();
}

// With a reset on logon, the orders sent while the connection is down go out after the new Logon
// as new messages: every one is taken once and filled once.
TEST_F(FixReconnectTest, AResetOnLogonKeepsTheOrdersSentWhileDisconnected) {
  orders = 60;
  SimulatorProcess simulator(serverArguments());
  FaultRelay relay(simulator.port());
  ConParams p = params(relay.port());
  p.setOptionalParameter("FIX_RESET_ON_LOGON", "Y");
  SessionPtr session(provider->openSession(p, &recorder, &recorder));
  session->logon(nullptr);
  const auto filled = [&](int n) {
    return recorder.waitFor(
        [n](const std::vector<UniversalMessage>& m) {
          return static_cast<int>(Recorder::countLocked(m, "8", "39", "2")) >= n;
        },
        30s);
  };
  for (int i = 1; i <= 20; ++i) session->send(newOrder("N" + std::to_string(i)));
  ASSERT_TRUE(filled(20));
  relay.partition(3s);
  relay.cut();
  ASSERT_TRUE(recorder.waitForStatus(15, 5s));
  for (int i = 21; i <= orders; ++i) session->send(newOrder("N" + std::to_string(i)));
  EXPECT_TRUE(filled(orders)) << recorder.count("8", "39", "2") << " fills";
  expectNothingLost();
  expectLoggedOnAgain();
  session->close();
}

// Without a reset, 5,000 orders sent while the connection is down (about 1 MB) reach QuickFIX
// by its resend request, which the client serves in pieces as the socket takes them.
TEST_F(FixReconnectTest, ALongResendAfterAnOutageIsServedWhole) {
  orders = 5000;
  SimulatorProcess simulator(serverArguments());
  FaultRelay relay(simulator.port());
  SessionPtr session(provider->openSession(params(relay.port()), &recorder, &recorder));
  session->logon(nullptr);
  session->send(newOrder("N1"));
  ASSERT_TRUE(recorder.waitFor(
      [](const std::vector<UniversalMessage>& m) {
        return Recorder::countLocked(m, "8", "39", "2") >= 1;
      },
      10s));
  relay.partition(2s);
  relay.cut();
  ASSERT_TRUE(recorder.waitForStatus(15, 5s));
  for (int i = 2; i <= orders; ++i) session->send(newOrder("N" + std::to_string(i)));
  EXPECT_TRUE(recorder.waitFor(
      [this](const std::vector<UniversalMessage>& m) {
        return static_cast<int>(Recorder::countLocked(m, "8", "39", "2")) >= orders;
      },
      60s))
      << recorder.count("8", "39", "2") << " fills";
  expectNothingLost();
  expectLoggedOnAgain();
  session->close();
}

TEST_F(FixReconnectTest, TheProxyIsStoppedAndRestartedMidSession) {
  using orvo::fix::link::testing::LocalProxy;
  if (!LocalProxy::available()) GTEST_SKIP() << "tinyproxy and microsocks are not installed";
  SimulatorProcess simulator(serverArguments());
  auto proxy = std::make_unique<LocalProxy>(LocalProxy::socks5, directory.string());
  const int proxyPort = proxy->port();
  ConParams through = params(simulator.port());
  proxy->route(through);
  SessionPtr session(provider->openSession(through, &recorder, &recorder));
  session->logon(nullptr);
  trade(*session, 120, [&] {
    proxy.reset();  // the connection through it is gone with it
    std::this_thread::sleep_for(300ms);
    proxy = std::make_unique<LocalProxy>(LocalProxy::socks5, directory.string(), "", "", proxyPort);
  });
  expectNothingLost();
  expectLoggedOnAgain();
  session->close();
}

}  // namespace
}  // namespace orvo::fix::transport::test
