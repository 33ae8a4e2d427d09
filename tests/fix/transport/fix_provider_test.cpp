// The FIX transport module against QuickFIX's acceptor (the exchange simulator) and against a
// scripted raw server for what no well-behaved server sends. Everything on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "asio/ip/tcp.hpp"
#include "asio/read.hpp"
#include "asio/write.hpp"
#include "fix/fix_tool.h"
#include "fix_client_fixture.h"
#include "flat_codec.h"
#include "process_counts.h"
#include "simulator_process.h"

namespace orvo::fix::transport::test {
namespace {

using namespace std::chrono_literals;

std::string value(const UniversalMessage& message, const char* tag) {
  const char* text = message.getValueString(tag);
  return text != nullptr ? text : "";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FixProviderTest : public FixTransportTest {
 protected:
  SessionPtr logOn(const ConParams& params) {
    SessionPtr session(provider->openSession(params, &recorder, &recorder));
    session->logon(nullptr);
    return session;
  }
};

TEST_F(FixProviderTest, OrdersAreFilledAndTheSessionReportsEachStep) {
  const std::filesystem::path serverLog = directory / "server";
  SimulatorProcess simulator({"--target", "C1", "--log", serverLog.string()});
  ConParams params = fixParams(simulator.url(), "C1");
  params.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
  SessionPtr session = logOn(params);
  EXPECT_TRUE(session->isLoggedOn());
  EXPECT_TRUE(provider->hasCapability(ITransportProvider::CAPABILITY_RECONNECT |
                                      ITransportProvider::CAPABILITY_SUBSCRIPTIONS |
                                      ITransportProvider::CAPABILITY_PROXY));
  EXPECT_EQ(provider->getDefaultPort(false), 9878);
  for (int i = 1; i <= 3; ++i) session->send(newOrder("O" + std::to_string(i)));
  ASSERT_TRUE(recorder.waitFor([](const std::vector<UniversalMessage>& m) {
    return Recorder::countLocked(m, "8", "39", "2") == 3;
  }));
  EXPECT_EQ(recorder.count("8", "39", "0"), 3u) << "each order is acknowledged before its fill";
  for (const UniversalMessage& m : recorder.messages()) {
    EXPECT_STREQ(m.getSessionId(), session->getSessionId());
  }

  // request answers with the first report that names the order.
  std::unique_ptr<IMessage> reply(session->request(newOrder("O4"), 5000));
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply->getValueString("11"), "O4");
  EXPECT_STREQ(reply->getValueString("39"), "0");
  EXPECT_GT(session->getSentCount(), 4);
  EXPECT_GT(session->getReceivedCount(), 7);

  session->logoff();
  EXPECT_FALSE(session->isLoggedOn());
  session->close();
  const std::vector<int> codes = recorder.codes();
  EXPECT_EQ(codes, (std::vector<int>{1, 11, 12, 6, 5, 0, -1}));

  // The message log: both directions, the password masked.
  const std::string log = readFile(directory / "FIX.4.4-C1-EXCH.messages.log");
  EXPECT_NE(log.find("> 8=FIX.4.4|9="), std::string::npos);
  EXPECT_NE(log.find("< 8=FIX.4.4|9="), std::string::npos);
  EXPECT_NE(log.find("|554=***|"), std::string::npos);
  EXPECT_EQ(log.find("hunter2"), std::string::npos);

  // orvo-fix print reads both sides' logs: every message, the Logon with its masked password
  // too, and the text around them skipped; QuickFIX's event log is all text.
  simulator.stop();
  const auto print = [](const std::filesystem::path& file) {
    std::istringstream none;
    std::ostringstream out;
    std::ostringstream err;
    const int status = orvo_fix_tool::run({"print", "--oneline", file.string()}, none, out, err);
    return std::make_tuple(status, out.str(), err.str());
  };
  std::vector<long> messages;
  for (const std::filesystem::path& file : {directory / "FIX.4.4-C1-EXCH.messages.log",
                                            serverLog / "FIX.4.4-EXCH-C1.messages.current.log"}) {
    const auto [status, out, err] = print(file);
    EXPECT_EQ(status, 0) << file << ": " << err;
    EXPECT_NE(out.find("|35=A|"), std::string::npos) << out;
    EXPECT_NE(err.find("bytes of text outside FIX messages"), std::string::npos) << err;
    messages.push_back(static_cast<long>(std::count(out.begin(), out.end(), '\n')));
  }
  EXPECT_GE(messages[0], 12);  // Logon, TradingSessionStatusRequest, 4 orders, 8 reports, ...
  EXPECT_EQ(messages[0], messages[1]) << "both sides logged the same messages";
  const auto [status, out, err] = print(serverLog / "FIX.4.4-EXCH-C1.event.current.log");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("bytes of text outside FIX messages"), std::string::npos) << err;
}

TEST_F(FixProviderTest, EachVersionLogsOnAndTradesWithQuickFixsAcceptor) {
  // FIX 4.2 and FIXT.1.1 (DefaultApplVerID 1137 on the Logon, FIX 5.0 SP2 messages) as FIX 4.4.
  struct Case {
    const char* begin_string;
    const char* logon_has;
  };
  for (const Case& c : {Case{"FIX.4.2", "|35=A|"}, Case{"FIXT.1.1", "|1137=9|"}}) {
    const std::string target = std::string("V") + (c.begin_string[3] == '4' ? "42" : "T11");
    SimulatorProcess simulator({"--begin-string", c.begin_string, "--target", target});
    ConParams params = fixParams(simulator.url(), target.c_str());
    params.setOptionalParameter("FIX_BEGIN_STRING", c.begin_string);
    params.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
    SessionPtr session = logOn(params);
    ASSERT_TRUE(session->isLoggedOn()) << c.begin_string;
    const std::size_t fills = recorder.count("8", "39", "2");
    session->send(newOrder("V1"));
    ASSERT_TRUE(recorder.waitFor([fills](const std::vector<UniversalMessage>& m) {
      return Recorder::countLocked(m, "8", "39", "2") == fills + 1;
    })) << c.begin_string;
    session->logoff();
    session->close();
    const std::string log =
        readFile(directory / (std::string(c.begin_string) + "-" + target + "-EXCH.messages.log"));
    EXPECT_NE(log.find(std::string("< 8=") + c.begin_string + "|"), std::string::npos);
    const std::size_t logon = log.find("|35=A|");
    ASSERT_NE(logon, std::string::npos);
    EXPECT_NE(log.substr(logon, log.find('\n', logon) - logon).find(c.logon_has), std::string::npos)
        << c.begin_string;
  }
}

TEST_F(FixProviderTest, CancelAndMarketDataSubscription) {
  const std::filesystem::path serverLog = directory / "server";
  SimulatorProcess simulator({"--target", "C1", "--log", serverLog.string()});
  SessionPtr session = logOn(fixParams(simulator.url(), "C1"));

  session->send(newOrder("REST", 0.5));  // below 1: rests unfilled
  UniversalMessage cancel(nullptr, "F");
  cancel.setValue("11", "REST-CXL");
  cancel.setValue("41", "REST");
  cancel.setValue("55", "EUR/USD");
  cancel.setValue("54", "1");
  cancel.setValue("60", "20260101-00:00:00.000");
  std::unique_ptr<IMessage> canceled(session->request(cancel, 5000));
  EXPECT_STREQ(canceled->getValueString("39"), "4");
  EXPECT_STREQ(canceled->getValueString("41"), "REST");
  EXPECT_EQ(recorder.count("8", "39", "2"), 0u);

  UniversalMessage request(nullptr, "V");
  request.setValue("262", "MD1");
  request.setValueInt("264", 1);
  UniversalFieldGroupList types;
  for (const char* type : {"0", "1"}) {  // bid and offer: two entries of one repeating group
    UniversalFieldGroup entry;
    entry.setValue("269", type);
    types.put(&entry);
  }
  request.setValue("267", &types);
  UniversalFieldGroupList symbols;
  UniversalFieldGroup symbol;
  symbol.setValue("55", "EUR/USD");
  symbols.put(&symbol);
  request.setValue("146", &symbols);
  const long id = session->subscribe(request);
  EXPECT_EQ(session->getSubscriptionCount(), 1);
  ASSERT_TRUE(recorder.waitFor([](const std::vector<UniversalMessage>& m) {
    return Recorder::countLocked(m, "W", "262", "MD1") == 1 &&
           Recorder::countLocked(m, "X", "262", "MD1") >= 2;
  }));
  for (const UniversalMessage& m : recorder.messages()) {
    if (value(m, "35") != "W") continue;
    const IFieldGroupList* entries = m.getValueList("268");
    ASSERT_NE(entries, nullptr) << "the snapshot's entries arrive as a repeating group";
    EXPECT_EQ(entries->size(), 2);
  }
  session->unsubscribe(id);
  EXPECT_EQ(session->getSubscriptionCount(), 0);
  std::this_thread::sleep_for(300ms);  // an increment in flight may still come
  const std::size_t increments = recorder.count("X");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(recorder.count("X"), increments) << "increments go on after unsubscribe";
  // The session goes on: an order after the unsubscribe is filled.
  session->send(newOrder("AFTER"));
  ASSERT_TRUE(recorder.waitFor([](const std::vector<UniversalMessage>& m) {
    return Recorder::countLocked(m, "8", "11", "AFTER") == 2;
  }));
  // The server's view: the unsubscribe was a message of its own, numbered after the
  // subscription, disabling the same MDReqID.
  const std::string received = readFile(serverLog / "FIX.4.4-EXCH-C1.messages.current.log");
  std::vector<std::string> requests;
  std::istringstream lines(received);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\x01"
                  "35=V\x01") != std::string::npos)
      requests.push_back(line);
  }
  ASSERT_EQ(requests.size(), 2u) << received;
  const auto field = [](const std::string& line, const std::string& tag) {
    const std::size_t at = line.find("\x01" + tag + "=");
    return at == std::string::npos
               ? std::string()
               : line.substr(at + tag.size() + 2, line.find('\x01', at + 1) - at - tag.size() - 2);
  };
  EXPECT_EQ(field(requests[1], "263"), "2");
  EXPECT_EQ(field(requests[1], "262"), "MD1");
  EXPECT_GT(std::stol(field(requests[1], "34")), std::stol(field(requests[0], "34")));
  EXPECT_EQ(readFile(serverLog / "FIX.4.4-EXCH-C1.event.current.log").find("too low"),
            std::string::npos);
  try {
    session->unsubscribe(id);
    ADD_FAILURE() << "a second unsubscribe was taken";
  } catch (IllegalRequestException* e) {
    delete e;
  }

  // The trading sessions the server named after the logon.
  ASSERT_EQ(session->getTradingSessionCount(), 1);
  TradingSessionDesc offered;
  ASSERT_TRUE(session->getTradingSession(0, offered));
  EXPECT_STREQ(offered.getID(), "SIM");
  session->selectTradingSession(offered);
}

TEST_F(FixProviderTest, HeartbeatsAndPingsWithAOneSecondInterval) {
  SimulatorProcess simulator({"--target", "C1"});
  ConParams params = fixParams(simulator.url(), "C1");
  params.setOptionalParameter("FIX_HEARTBEAT_INTERVAL", "1");
  params.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
  SessionPtr session = logOn(params);
  EXPECT_EQ(session->getHeartbeatInterval(), 1);
  std::this_thread::sleep_for(3200ms);
  session->ping();
  ASSERT_TRUE(recorder.waitFor([](const std::vector<UniversalMessage>& m) {
    return std::any_of(m.begin(), m.end(), [](const UniversalMessage& x) {
      return value(x, "35") == "0" && !value(x, IMessage::TAG_PING).empty();
    });
  }));
  session->close();
  // Heartbeats both ways about every second; only the answer to the ping reaches the listener.
  std::size_t sent = 0;
  std::size_t received = 0;
  const std::string log = readFile(directory / "FIX.4.4-C1-EXCH.messages.log");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("|35=0|") == std::string::npos) continue;
    (line.find(" > ") != std::string::npos ? sent : received) += 1;
  }
  EXPECT_GE(sent, 2u) << log;
  EXPECT_GE(received, 3u) << log;  // two of its own and the answer to the ping
  EXPECT_EQ(recorder.count("0"), 1u);
  EXPECT_EQ(recorder.count("8"), 0u);
}

// Callers' sends write straight to the socket while the worker writes what ping() queues (and
// flushes the message log): under ThreadSanitizer this is where the two write paths meet.
TEST_F(FixProviderTest, CallersSendWhileTheWorkerWrites) {
  SimulatorProcess simulator({"--target", "C1"});
  ConParams params = fixParams(simulator.url(), "C1");
  params.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
  SessionPtr session = logOn(params);
  constexpr int kSenders = 2;
  constexpr int kOrders = 100;  // per sender
  constexpr int kPings = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kSenders; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kOrders; ++i) {
        session->send(newOrder("T" + std::to_string(t) + "-" + std::to_string(i)));
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kPings; ++i) session->ping();
  });
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(recorder.waitFor(
      [](const std::vector<UniversalMessage>& m) {
        return Recorder::countLocked(m, "8", "39", "2") == kSenders * kOrders &&
               Recorder::countLocked(m, "0") == kPings;
      },
      30s))
      << recorder.count("8", "39", "2") << " fills, " << recorder.count("0") << " ping answers";
  std::set<std::string> filled;
  for (const UniversalMessage& m : recorder.messages()) {
    if (value(m, "35") == "8" && value(m, "39") == "2") filled.insert(value(m, "11"));
  }
  EXPECT_EQ(filled.size(), static_cast<std::size_t>(kSenders * kOrders)) << "each order once";
  session->close();
}

// Which threads call each session's listeners.
class ThreadsSeen : public IMessageListener {
 public:
  void onMessage(ITransportSession* session, const IMessage& message) override {
    const auto& report = dynamic_cast<const UniversalMessage&>(message);
    const std::lock_guard<std::mutex> lock(mutex_);
    threads_[session].insert(std::this_thread::get_id());
    if (value(report, "39") != "2") return;
    ++fills_;
    filledBy_[value(report, "11")] = session->getSessionId();
  }
  // The session whose listener got the fill of clOrdId.
  std::string filledBy(const std::string& clOrdId) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return filledBy_[clOrdId];
  }
  long fills() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fills_;
  }
  std::map<ITransportSession*, std::set<std::thread::id>> threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::map<ITransportSession*, std::set<std::thread::id>> threads_;
  std::map<std::string, std::string> filledBy_;
  long fills_ = 0;
};

// Sessions share the provider's I/O threads (FIX_IO_THREADS of them): once those run, each
// further session adds its socket and nothing else, each session's callbacks come on one thread,
// and the sessions are spread over all of them.
TEST_F(FixProviderTest, ManySessionsShareTheIoThreadsAndOneDescriptorEach) {
  constexpr int kSessions = 16;
  std::vector<std::string> arguments;
  for (int i = 0; i < kSessions; ++i) {
    arguments.push_back("--target");
    arguments.push_back("M" + std::to_string(i));
  }
  for (const int ioThreads : {1, 3}) {
    SCOPED_TRACE("FIX_IO_THREADS " + std::to_string(ioThreads));
    SimulatorProcess simulator(arguments);
    std::unique_ptr<ITransportProvider> pooled = loadFixProvider();
    ThreadsSeen seen;
    std::vector<SessionPtr> sessions;
    const auto open = [&](int i) {
      ConParams params = fixParams(simulator.url(), "M" + std::to_string(i));
      params.setOptionalParameter("FIX_IO_THREADS", std::to_string(ioThreads).c_str());
      sessions.emplace_back(pooled->openSession(params, &seen, nullptr));
      sessions.back()->logon(nullptr);
    };
    // The first sessions start the pool's threads, one each.
    for (int i = 0; i < ioThreads; ++i) open(i);
    const std::size_t threads = procEntries("/proc/self/task");
    const std::size_t descriptors = procEntries("/proc/self/fd");
    for (int i = ioThreads; i < kSessions; ++i) open(i);
    EXPECT_EQ(procEntries("/proc/self/task"), threads) << "a thread per session";
    EXPECT_LE(procEntries("/proc/self/fd"), descriptors + kSessions - ioThreads)
        << "more than a socket each";
    for (int i = 0; i < kSessions; ++i) sessions[i]->send(newOrder("M-" + std::to_string(i)));
    for (int wait = 0; wait < 1000 && seen.fills() < kSessions; ++wait) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(seen.fills(), kSessions);
    for (int i = 0; i < kSessions; ++i) {
      EXPECT_EQ(seen.filledBy("M-" + std::to_string(i)), sessions[i]->getSessionId())
          << "a report reached another session";
    }
    std::set<std::thread::id> all;
    for (const auto& [session, ids] : seen.threads()) {
      EXPECT_EQ(ids.size(), 1u) << session->getSessionId()
                                << "'s callbacks came on several threads";
      all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(ioThreads));
    sessions.clear();
  }
}

TEST_F(FixProviderTest, AGapFromTheServerIsRecoveredByAResend) {
  SimulatorProcess simulator({"--target", "C1"});
  ConParams params = fixParams(simulator.url(), "C1");
  params.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
  SessionPtr session = logOn(params);
  session->send(newOrder("G1", 1.25, "GAP"));
  session->send(newOrder("G2"));
  ASSERT_TRUE(recorder.waitFor([](const std::vector<UniversalMessage>& m) {
    return Recorder::countLocked(m, "8", "39", "2") == 2;
  }));
  EXPECT_EQ(recorder.count("8"), 4u) << "each report exactly once";
  session->close();
  const std::string log = readFile(directory / "FIX.4.4-C1-EXCH.messages.log");
  EXPECT_NE(log.find("|35=2|"), std::string::npos) << "no ResendRequest was sent";
  EXPECT_NE(log.find("|123=Y|"), std::string::npos) << "the gap was not filled";
}

TEST_F(FixProviderTest, ARestartedClientResumesItsSequenceNumbersFromItsStore) {
  SimulatorProcess simulator({"--target", "C1"});
  ConParams params = fixParams(simulator.url(), "C1");
  params.setOptionalParameter("FIX_STORE_DIR", (directory / "store").string().c_str());
  params.setOptionalParameter("FIX_LOG_DIR", directory.string().c_str());
  {
    SessionPtr session = logOn(params);
    session->send(newOrder("R1"));
    ASSERT_TRUE(recorder.waitFor([](const std::vector<UniversalMessage>& m) {
      return Recorder::countLocked(m, "8", "39", "2") == 1;
    }));
    session->logoff();
  }
  provider = loadFixProvider();  // as a new process would
  Recorder again;
  SessionPtr session(provider->openSession(params, &again, &again));
  session->logon(nullptr);
  session->send(newOrder("R2"));
  ASSERT_TRUE(again.waitFor([](const std::vector<UniversalMessage>& m) {
    return Recorder::countLocked(m, "8", "39", "2") == 1;
  }));
  session->close();
  const std::string log = readFile(directory / "FIX.4.4-C1-EXCH.messages.log");
  const std::size_t second = log.rfind("> 8=FIX.4.4|9=");
  const std::size_t secondLogon = log.rfind("|35=A|", second);
  ASSERT_NE(secondLogon, std::string::npos);
  const std::size_t lineStart = log.rfind('\n', secondLogon);
  const std::string line = log.substr(lineStart, log.find('\n', secondLogon) - lineStart);
  EXPECT_EQ(line.find("|34=1|"), std::string::npos) << line;
  EXPECT_EQ(line.find("|141=Y|"), std::string::npos) << line;
  EXPECT_EQ(again.count("8", "39", "2"), 1u);
}

TEST_F(FixProviderTest, AWrongPasswordIsAnAuthenticationFailure) {
  setenv("ORVO_SIM_PASSWORD", "right-one", 1);
  SimulatorProcess simulator({"--target", "C1", "--password-env", "ORVO_SIM_PASSWORD"});
  SessionPtr session(provider->openSession(fixParams(simulator.url(), "C1"), &recorder, &recorder));
  try {
    session->logon(nullptr);
    FAIL() << "the logon was taken";
  } catch (AuthenticationException* e) {
    EXPECT_NE(std::string(e->getMessage()).find("wrong password"), std::string::npos);
    EXPECT_EQ(std::string(e->getMessage()).find("hunter2"), std::string::npos);
    delete e;
  }
  EXPECT_FALSE(session->isLoggedOn());
  const std::vector<StatusSeen> statuses = recorder.statuses();
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                          [](const StatusSeen& s) { return s.code == 15 && s.authentication; }));
  for (const StatusSeen& s : statuses) EXPECT_EQ(s.error.find("hunter2"), std::string::npos);
  try {
    session->send(newOrder("X"));
    ADD_FAILURE() << "sent without a logon";
  } catch (SessionInactiveException* e) {
    delete e;
  }
}

TEST_F(FixProviderTest, AnUnreachablePortIsACommunicationFailureFromOpen) {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io,
                                asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const int port = probe.local_endpoint().port();
  probe.close();
  try {
    SessionPtr session(provider->openSession(
        fixParams("FIX:127.0.0.1:" + std::to_string(port), "C1"), &recorder, &recorder));
    FAIL() << "opened";
  } catch (CommunicationException* e) {
    delete e;
  }
  EXPECT_EQ(recorder.codes(), (std::vector<int>{1, 15, -1}));
}

// One connection: waits for the Logon, then sends what the test scripted (an empty step pauses
// 300 ms), then reads until closed. hangUp: closes the connection as soon as it is accepted.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<std::string> script, bool hangUp = false)
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        script_(std::move(script)),
        hangUp_(hangUp),
        thread_([this] { serve(); }) {}
  ~ScriptedServer() {
    acceptor_.close();
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  void serve() {
    std::error_code error;
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket, error);
    if (error || hangUp_) return;
    std::string received;
    char buffer[4096];
    while (received.find("\x01"
                         "10=") == std::string::npos) {
      const std::size_t n = socket.read_some(asio::buffer(buffer), error);
      if (error) return;
      received.append(buffer, n);
    }
    for (const std::string& bytes : script_) {
      if (bytes.empty()) std::this_thread::sleep_for(300ms);
      asio::write(socket, asio::buffer(bytes), error);
      std::this_thread::sleep_for(20ms);
    }
    while (!error) socket.read_some(asio::buffer(buffer), error);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::vector<std::string> script_;
  bool hangUp_;
  std::thread thread_;
};

std::string serverMessage(const std::string& type, int seq, const std::string& fields = "") {
  return frame("35=" + type +
               "\x01"
               "49=EXCH\x01"
               "56=C1\x01"
               "34=" +
               std::to_string(seq) +
               "\x01"
               "52=20260101-00:00:00.000\x01" +
               fields);
}

TEST_F(FixProviderTest, GarbageAndBadChecksumsAreReportedNeverDelivered) {
  std::string badChecksum = serverMessage("8", 2,
                                          "11=X\x01"
                                          "39=2\x01");
  badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '0' ? '1' : '0';
  ScriptedServer server({serverMessage("A", 1,
                                       "98=0\x01"
                                       "108=30\x01"),
                         "this is no FIX\x01", badChecksum, serverMessage("0", 3)});
  ConParams params = fixParams("FIX:127.0.0.1:" + std::to_string(server.port()), "C1");
  params.setOptionalParameter("FIX_LOGON_TIMEOUT", "500");  // the logout goes unanswered
  SessionPtr session = logOn(params);
  ASSERT_TRUE(recorder.waitForStatus(15));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.count("8"), 0u);
  const std::vector<StatusSeen> statuses = recorder.statuses();
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const StatusSeen& s) {
    return s.code == 15 && s.error.find("garbled") != std::string::npos;
  }));
  session->close();
}

TEST_F(FixProviderTest, AServerThatHangsUpIsALostConnection) {
  ScriptedServer server({serverMessage("A", 1,
                                       "98=0\x01"
                                       "108=30\x01"),
                         serverMessage("5", 2, "58=going away\x01")});
  SessionPtr session = logOn(fixParams("FIX:127.0.0.1:" + std::to_string(server.port()), "C1"));
  ASSERT_TRUE(recorder.waitForStatus(-1));
  EXPECT_FALSE(session->isLoggedOn());
  EXPECT_FALSE(session->isOpen());
  const std::vector<StatusSeen> statuses = recorder.statuses();
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const StatusSeen& s) {
    return s.code == 15 && s.error.find("going away") != std::string::npos;
  }));
  session->close();
}

// What the client is told when a server misbehaves around the logon: what happened, at once
// (each well before the default ten-second timeout), never a misleading wait or a stale state.
TEST_F(FixProviderTest, FailuresAroundTheLogonSayWhatHappenedWithoutWaitingOut) {
  const std::string logonAnswer = serverMessage("A", 1,
                                                "98=0\x01"
                                                "108=30\x01");
  struct Case {
    const char* name;
    std::vector<std::string> script;
    bool hangUp;
    unsigned long timeout;  // the session's timeout
    bool request;           // logs on, then waits for a reply that never comes
    const char* said;
  };
  const std::vector<Case> cases = {
      {"garbled answer",
       {"this is no FIX\x01"},
       false,
       10000,
       false,
       "answered the Logon with garbled data"},
      {"closed before the logon", {}, true, 10000, false, "the server closed the connection"},
      {"no answer", {}, false, 400, false, "within 400 ms"},
      {"closed during a request",
       {logonAnswer, "", serverMessage("5", 2)},
       false,
       10000,
       true,
       "closed before the reply came"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script, c.hangUp);
    provider->setDefaultTimeout(c.timeout);
    SessionPtr session(provider->openSession(
        fixParams("FIX:127.0.0.1:" + std::to_string(server.port()), "C1"), &recorder, &recorder));
    if (c.hangUp) std::this_thread::sleep_for(200ms);  // the close arrives before the logon
    const auto start = std::chrono::steady_clock::now();
    std::string said;
    try {
      session->logon(nullptr);
      if (c.request) {
        const std::unique_ptr<IMessage> reply(session->request(newOrder("LOST"), 0));
      }
      ADD_FAILURE() << "no failure";
    } catch (GenericException* e) {
      said = e->getMessage();
      delete e;
    }
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    session->close();
  }
}

TEST_F(FixProviderTest, AnEmptyOrZeroPortIsRefusedByName) {
  for (const char* url : {"FIX:127.0.0.1:", "FIX:127.0.0.1:0", "FIX:[::1]:"}) {
    ConParams params = fixParams(url, "C1");
    std::string said;
    try {
      SessionPtr session(provider->openSession(params, &recorder, &recorder));
    } catch (IllegalRequestException* e) {
      said = e->getMessage();
      delete e;
    }
    EXPECT_NE(said.find("no usable port"), std::string::npos) << url << ": " << said;
  }
}

}  // namespace
}  // namespace orvo::fix::transport::test
