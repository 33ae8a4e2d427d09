// The FIX transport over TLS and through proxies, against the QuickFIX exchange simulator serving
// certificates made at test time, tinyproxy and microsocks, all on 127.0.0.1: orders filled on
// every route, what the session reports about the server's certificate, and orvo_fix_client's
// flags for it all.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fix_client_fixture.h"
#include "local_proxy.h"
#include "simulator_process.h"
#include "test_pki.h"

namespace orvo::fix::transport::test {
namespace {

using link::testing::LocalProxy;
using link::testing::TestPki;

// Runs real sessions against simulator processes and checks both the execution reports and the
// status records they leave in recorder_. The certificates and their directory are made once per
// process and shared through static pointers, while each test loads its own provider. A typical
// test starts a simulator, builds parameters with secureParams or fixParams, optionally routes
// them through a proxy, calls tradeOnce and then inspects the recorder. The last test drives the
// command-line client instead and judges it by exit status and final line.
class SecureRouteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One directory per process: ctest runs the tests of this suite side by side.
    std::string name = (std::filesystem::temp_directory_path() / "orvo-fix-route-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so name must be a writable string and holds the
    // real path only after this call.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = new std::filesystem::path(name);
    pki_ = new TestPki(dir_->string());
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete pki_;
    delete dir_;
  }
  void SetUp() override {
    GenericSessionStatus::initMessageTable();
    provider_ = loadFixProvider();
    ASSERT_NE(provider_, nullptr);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the provider goes first, while the message table is still there.
    provider_.reset();
    GenericSessionStatus::clearMessageTable();
  }

  // The simulator for sender C1, serving certificate over TLS.
  static SimulatorProcess tlsSimulator(const std::string& certificate) {
    return SimulatorProcess(
        {"--target", "C1", "--tls-cert", certificate, "--tls-key", pki_->serverKey});
  }

  static ConParams secureParams(const SimulatorProcess& simulator) {
    ConParams params = fixParams(simulator.url(), "C1");
    params.setSecure(true);
    // Trust is limited to the test authority in caFile, which is why the good certificate verifies
    // and the unknownCa one does not.
    params.setCAInfoFilePath(pki_->caFile.c_str());
    return params;
  }

  // Logs on (each time from sequence number 1), has one order filled, logs off.
  void tradeOnce(ConParams params, const std::string& id) {
    params.setOptionalParameter("FIX_RESET_ON_LOGON", "Y");
    try {
      trade(params, id);
    } catch (GenericException* e) {
      ADD_FAILURE() << id << ": " << e->getMessage();
      delete e;
    }
  }
  void trade(const ConParams& params, const std::string& id) {
    SessionPtr session(provider_->openSession(params, &recorder_, &recorder_));
    session->logon(nullptr);
    session->send(newOrder(id));
    // A timeout is recorded without returning, so the session is still logged off and closed.
    EXPECT_TRUE(recorder_.waitFor([&](const std::vector<UniversalMessage>& m) {
      return Recorder::countLocked(m, "8", "11", id.c_str()) >= 2;  // New, then the fill
    })) << id;
    session->logoff();
    session->close();
  }

  // The status message of the first "connected" record.
  std::string connectedMessage() {
    for (const StatusSeen& s : recorder_.statuses()) {
      if (s.code == 11) return s.message;
    }
    return "(no status 11)";
  }

  static std::filesystem::path* dir_;
  static TestPki* pki_;
  std::unique_ptr<ITransportProvider> provider_;
  Recorder recorder_;
};

std::filesystem::path* SecureRouteTest::dir_ = nullptr;
TestPki* SecureRouteTest::pki_ = nullptr;

TEST_F(SecureRouteTest, OrdersAreFilledOverTlsAndTheSessionSaysTheServerWasVerified) {
  SimulatorProcess simulator = tlsSimulator(pki_->good);
  tradeOnce(secureParams(simulator), "T1");
  const std::string message = connectedMessage();
  // rfind with position 0 can match only at the start, so this is a prefix test; TLSv1.2 and
  // TLSv1.3 both pass.
  EXPECT_EQ(message.rfind("TLSv1.", 0), 0u) << message;
  EXPECT_NE(message.find(", server certificate verified"), std::string::npos) << message;
  for (const StatusSeen& s : recorder_.statuses()) EXPECT_EQ(s.secureProtocol, "S");
}

// Over TLS a send encrypts and writes from the sending thread while the worker decrypts the
// reports: four threads at once, each order filled exactly once.
TEST_F(SecureRouteTest, OrdersSentFromSeveralThreadsAtOnceAreEachFilledOnceOverTls) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  SimulatorProcess simulator = tlsSimulator(pki_->good);
  ConParams params = secureParams(simulator);
  params.setOptionalParameter("FIX_RESET_ON_LOGON", "Y");
  SessionPtr session(provider_->openSession(params, &recorder_, &recorder_));
  session->logon(nullptr);
  // Gives each order its own id, from M0-0 to M3-49, so that reports can be traced back to one
  // order.
  auto id = [](int t, int i) { return "M" + std::to_string(t) + "-" + std::to_string(i); };
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run. The rest is captured by
    // reference, which holds because the threads are joined before any of it goes out of scope.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) session->send(newOrder(id(t, i)));
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_TRUE(recorder_.waitFor([&](const std::vector<UniversalMessage>& m) {
    // 4 threads with 50 orders each make 200 orders and 400 reports.
    return Recorder::countLocked(m, "8") >= 2 * kThreads * kEach;  // New, then the fill
  }));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      // The total alone could hide one order reported three times and another once, so each id is
      // counted separately.
      EXPECT_EQ(recorder_.count("8", "11", id(t, i).c_str()), 2u) << id(t, i);
    }
  }
  session->logoff();
  session->close();
}

TEST_F(SecureRouteTest, AnUnverifiableServerIsRefusedUnlessCheckSslErrorIsN) {
  SimulatorProcess simulator = tlsSimulator(pki_->unknownCa);
  ConParams params = secureParams(simulator);
  try {
    // The refusal must come from openSession, before any logon. The exception type and flag tell
    // an unknown authority apart from other certificate problems.
    SessionPtr session(provider_->openSession(params, &recorder_, &recorder_));
    FAIL() << "opened";
  } catch (SSLHostException* e) {
    EXPECT_EQ(e->GetErrorFlags(), SSLHostException::SECURE_FLAG_UNKNOWN_CA);
    delete e;
  }

  // The same parameters are used again with only this option changed, so the different outcome is
  // due to it alone. Verification still runs, and its finding is expected in the status message.
  params.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "N");
  tradeOnce(params, "T2");
  EXPECT_NE(connectedMessage().find("server certificate NOT verified (CHECK_SSL_ERROR is N; it is "
                                    "issued by an unknown authority)"),
            std::string::npos)
      << connectedMessage();
}

TEST_F(SecureRouteTest, OrdersGoThroughEachProxyPlainAndOverTls) {
  if (!LocalProxy::available()) GTEST_SKIP() << "tinyproxy or microsocks is not installed";
  SimulatorProcess plain({"--target", "C1"});
  SimulatorProcess secure = tlsSimulator(pki_->good);
  int order = 0;
  for (LocalProxy::Kind kind : {LocalProxy::http, LocalProxy::socks5}) {
    // One proxy process serves both the plain and the TLS order of its kind. The orders are P1 and
    // P2 through http, then P3 and P4 through socks5.
    LocalProxy proxy(kind, dir_->string(), "trader", "proxy-s3cret");
    for (bool tls : {false, true}) {
      // Names the route in any failure, since the assertions inside tradeOnce know only the order
      // id.
      SCOPED_TRACE(proxy.hop() + (tls ? " with TLS" : ""));
      ConParams params = tls ? secureParams(secure) : fixParams(plain.url(), "C1");
      proxy.route(params, "trader", "proxy-s3cret");
      tradeOnce(params, "P" + std::to_string(++order));
    }
  }
  // recorder_ has gathered the statuses of all four routes by now, so one pass checks that the
  // proxy password appears in none of them.
  for (const StatusSeen& s : recorder_.statuses()) {
    EXPECT_EQ(s.error.find("s3cret"), std::string::npos) << s.error;
    EXPECT_EQ(s.message.find("s3cret"), std::string::npos) << s.message;
  }
}

// Runs orvo_fix_client with arguments; returns its exit status and the last line it printed.
int runClient(const std::string& arguments, std::string& lastLine) {
  // The shell sets the password for this one command, so it reaches the client through the
  // environment and not as an argument. Standard error is merged in because the last line may be
  // an error message.
  const std::string command =
      std::string("PROXY_PASSWORD=proxy-s3cret ") + ORVO_FIX_CLIENT + " " + arguments + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  std::array<char, 4096> line{};
  while (std::fgets(line.data(), line.size(), out) != nullptr) {
    // Blank lines are skipped, and the kept line retains its newline. If nothing is printed,
    // lastLine stays as the caller passed it.
    if (line[0] != '\n') lastLine = line.data();
  }
  const int status = pclose(out);
  // A client ended by a signal has no exit status and gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SecureRouteTest, TheClientTakesItsTlsAndProxyFlags) {
  if (!LocalProxy::available()) GTEST_SKIP() << "tinyproxy or microsocks is not installed";
  SimulatorProcess good = tlsSimulator(pki_->good);
  SimulatorProcess unknown = tlsSimulator(pki_->unknownCa);
  LocalProxy socks(LocalProxy::socks5, dir_->string(), "trader", "proxy-s3cret");
  // The spaces at both ends let the pieces be joined in any order without running two flags
  // together.
  const std::string common = " --sender C1 --target EXCH --orders 3 --quiet --timeout 5000 ";
  const std::string ca = " --secure --ca-file " + pki_->caFile;
  const std::string viaSocks = " --proxy SOCKS5:127.0.0.1:" + std::to_string(socks.port()) +
                               " --proxy-user trader --proxy-password-env PROXY_PASSWORD";
  std::string last;

  EXPECT_EQ(runClient("--url " + good.url() + common + ca + viaSocks, last), 0) << last;
  EXPECT_EQ(last.rfind("orders 3 filled 3 rtt_us median=", 0), 0u) << last;

  // Same flags as the run above except for the proxy, but a server whose authority is not in the
  // CA file: the client must exit with 1 and say why.
  EXPECT_EQ(runClient("--url " + unknown.url() + common + ca, last), 1) << last;
  EXPECT_NE(last.find("issued by an unknown authority"), std::string::npos) << last;

  // Adding --no-verify to the run that just failed is enough to get all three orders filled.
  EXPECT_EQ(runClient("--url " + unknown.url() + common + ca + " --no-verify", last), 0) << last;
  EXPECT_EQ(last.rfind("orders 3 filled 3 ", 0), 0u) << last;

  // The test starts nothing on port 1080; it is the proxy type that has to be rejected, with
  // status 1.
  EXPECT_EQ(runClient("--url " + good.url() + common + "--proxy SOCKS4:127.0.0.1:1080", last), 1)
      << last;
  EXPECT_NE(last.find("the proxy type \"SOCKS4\" is not supported"), std::string::npos) << last;
  // An address without type and port gives status 2, which sets a malformed flag apart from the
  // failures above that give 1.
  EXPECT_EQ(runClient("--url " + good.url() + common + "--proxy 127.0.0.1", last), 2) << last;
}

}  // namespace
}  // namespace orvo::fix::transport::test
