// TLS links against QuickFIX's TLS acceptor with certificates made at test time: a verified
// server carries a Logon; unknown CA, wrong name and expired are SSLHostException with their
// flag; CHECK_SSL_ERROR "N" connects and says it did not verify; any other handshake failure is
// an SSLCommunicationException holding the server's certificate when there was one. Then the link
// against a TLS peer of the test's own: writes larger than the socket takes, sends from several
// threads while the io_context's thread reads, key updates and tickets from the server, and a
// close while writes are in flight.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asio/steady_timer.hpp"
#include "child_process.h"
#include "link/connect.h"
#include "link_test_support.h"
#include "local_servers.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "orvo/platform/wincrypt.h"
#include "quickfix_acceptor.h"
#include "test_pki.h"
#include "tls_peer.h"

namespace orvo::fix::link {
namespace {

using std::chrono::milliseconds;
using testing::failureOf;
using testing::messageOf;
using testing::QuickFixTlsAcceptor;
using testing::TestPki;
using testing::TlsPeer;

class TlsLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/orvo-link-pki-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    pki_ = new TestPki(dir);
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf " + pki_->dir).c_str());
    delete pki_;
  }

  static ConParams secureTo(int port, const char* host = "127.0.0.1") {
    ConParams params;
    params.setHost(host);
    params.setPort(port);
    params.setSecure(true);
    params.setCAInfoFilePath(pki_->caFile.c_str());
    params.setUpwd("s3cret-logon");
    return params;
  }

  std::unique_ptr<Link> connectTo(const TlsPeer& peer) {
    return connect(io_, secureTo(peer.port()), milliseconds(5000));
  }

  // Runs io_ until done() is true; after 10 s, fails and closes link.
  void runUntil(Link& link, const std::function<bool()>& done) {
    asio::steady_timer bound(io_, std::chrono::seconds(10));
    bool late = false;
    bound.async_wait([&](const std::error_code& e) { late = !e; });
    io_.restart();
    while (!done() && !late) io_.run_one();
    EXPECT_FALSE(late) << "still running after 10 s";
    if (late) link.close();
    bound.cancel();
    io_.restart();
    io_.poll();
  }

  static TestPki* pki_;
  asio::io_context io_;
};

// A pattern that shows a byte lost, doubled or moved.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

// Echoes every record it reads.
void echoing(SSL* ssl) {
  char chunk[16384];
  int n = 0;
  while ((n = SSL_read(ssl, chunk, sizeof chunk)) > 0) {
    if (SSL_write(ssl, chunk, n) <= 0) return;
  }
}

TestPki* TlsLinkTest::pki_ = nullptr;

TEST_F(TlsLinkTest, AVerifiedServerCarriesALogonByAddressAndByName) {
  QuickFixTlsAcceptor server(pki_->good, pki_->serverKey, pki_->dir);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    std::unique_ptr<Link> link = connect(io_, secureTo(server.port(), host), milliseconds(5000));
    const LinkInfo& info = link->info();
    EXPECT_TRUE(info.secure);
    EXPECT_TRUE(info.verified);
    EXPECT_EQ(info.unverifiedFlags, 0);
    EXPECT_EQ(info.tlsVersion.rfind("TLSv1.", 0), 0u) << info.tlsVersion;
    EXPECT_NE(info.tlsVersion, "TLSv1.1");
    EXPECT_NE(info.summary().find("server certificate verified"), std::string::npos);
    std::string answer = testing::logOn(io_, *link);
    EXPECT_NE(answer.find("\x01"
                          "35=A\x01"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("\x01"
                          "49=SERVER\x01"),
              std::string::npos)
        << answer;
  }
}

TEST_F(TlsLinkTest, CertificatesThatFailVerificationAreSSLHostExceptionsWithTheirFlag) {
  struct Case {
    const char* name;
    std::string certificate;
    bool systemStore;  // no CA file: the system's trust store, which knows no test CA
    SSLHostException::SecureFlags flag;
    const char* words;
  } cases[] = {
      {"unknown CA", pki_->unknownCa, false, SSLHostException::SECURE_FLAG_UNKNOWN_CA,
       "issued by an unknown authority"},
      {"system store", pki_->good, true, SSLHostException::SECURE_FLAG_UNKNOWN_CA,
       "issued by an unknown authority"},
      {"wrong name", pki_->wrongName, false, SSLHostException::SECURE_FLAG_WRONG_NAME,
       "for another name"},
      {"expired", pki_->expired, false, SSLHostException::SECURE_FLAG_EXPIRED,
       "expired or not yet valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuickFixTlsAcceptor server(c.certificate, pki_->serverKey, pki_->dir);
    ConParams params = secureTo(server.port());
    if (c.systemStore) params.setCAInfoFilePath(nullptr);
    auto failure = failureOf<SSLHostException>([&] { connect(io_, params, milliseconds(5000)); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->GetErrorFlags(), c.flag);
    EXPECT_EQ(messageOf(failure), "the certificate of server 127.0.0.1:" +
                                      std::to_string(server.port()) + " is " + c.words);
  }
}

TEST_F(TlsLinkTest, CheckSslErrorNConnectsAndSaysTheServerIsNotVerified) {
  QuickFixTlsAcceptor server(pki_->unknownCa, pki_->serverKey, pki_->dir);
  ConParams params = secureTo(server.port());
  params.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "N");
  std::unique_ptr<Link> link = connect(io_, params, milliseconds(5000));
  EXPECT_TRUE(link->info().secure);
  EXPECT_FALSE(link->info().verified);
  EXPECT_EQ(link->info().unverifiedFlags, SSLHostException::SECURE_FLAG_UNKNOWN_CA);
  EXPECT_NE(link->info().summary().find(
                "NOT verified (CHECK_SSL_ERROR is N; it is issued by an unknown authority)"),
            std::string::npos)
      << link->info().summary();
  EXPECT_NE(testing::logOn(io_, *link)
                .find("\x01"
                      "35=A\x01"),
            std::string::npos);

  // "Y" is the same as leaving it out: verified, and refused here.
  params.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "Y");
  EXPECT_NE(failureOf<SSLHostException>([&] { connect(io_, params, milliseconds(5000)); }),
            nullptr);
}

// QuickFIX's acceptor cannot keep TLS 1.3 out, and in TLS 1.3 a refused client certificate
// comes after the handshake: openssl s_server refuses within a TLS 1.2 handshake.
TEST_F(TlsLinkTest, OtherHandshakeFailuresHoldTheServersCertificate) {
  if (!testing::ChildProcess::available("openssl")) GTEST_SKIP() << "no openssl program";
  const int port = testing::freePort();
  testing::ChildProcess server(
      "openssl",
      {"s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-tls1_2", "-Verify", "1",
       "-cert", pki_->good, "-key", pki_->serverKey, "-CAfile", pki_->caFile, "-quiet"},
      port, pki_->dir + "/s_server.log");
  auto failure = failureOf<SSLCommunicationException>(
      [&] { connect(io_, secureTo(port), milliseconds(5000)); });
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(messageOf(failure).rfind(
                "TLS handshake with server 127.0.0.1:" + std::to_string(port) + " failed: ", 0),
            0u)
      << messageOf(failure);
  auto cert = static_cast<win32::PCCERT_CONTEXT>(failure->getServerCertContext());
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded),
            testing::certificateDer(pki_->good));
  win32::CertFreeCertificateContext(cert);
}

TEST_F(TlsLinkTest, AServerThatIsNotTlsFailsTheHandshakeOrItsDeadline) {
  {
    testing::EchoServer echoing;  // answers the client's hello with itself
    auto failure = failureOf<SSLCommunicationException>(
        [&] { connect(io_, secureTo(echoing.port()), milliseconds(5000)); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->getServerCertContext(), nullptr);
  }
  testing::EchoServer silent(/*silent=*/true);
  std::string message = messageOf(failureOf<CommunicationException>(
      [&] { connect(io_, secureTo(silent.port()), milliseconds(300)); }));
  EXPECT_NE(message.find("timed out after 300 ms in the TLS handshake with server 127.0.0.1:" +
                         std::to_string(silent.port())),
            std::string::npos)
      << message;
}

// More than the socket takes at once, sent from another thread, then a write from the io_context's
// thread: the rest goes out behind the first, and the write's handler runs once the socket took
// the last byte.
TEST_F(TlsLinkTest, AWriteLargerThanTheSocketTakesArrivesWholeAndInOrder) {
  const std::string big = pattern(8 << 20);
  const std::string tail = "and the end";
  std::string received;
  TlsPeer peer(
      pki_->good, pki_->serverKey,
      [&](SSL* ssl) {
        std::this_thread::sleep_for(milliseconds(200));  // lets the client's socket fill up
        char chunk[16384];
        int n = 0;
        while (received.size() < big.size() + tail.size() &&
               (n = SSL_read(ssl, chunk, sizeof chunk)) > 0) {
          received.append(chunk, static_cast<std::size_t>(n));
        }
      },
      64 * 1024);
  std::unique_ptr<Link> link = connectTo(peer);
  bool taken = false;
  std::size_t written = 0;
  std::thread([&] { taken = link->tryWriteNow(asio::buffer(big), written); }).join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(written, big.size());
  std::error_code tailError = asio::error::would_block;
  link->asyncWrite(asio::buffer(tail), [&](const std::error_code& e, std::size_t n) {
    tailError = e;
    EXPECT_EQ(n, tail.size());
  });
  runUntil(*link, [&] { return tailError != asio::error::would_block; });
  peer.join();  // before the close, which would reset the connection: the tickets are unread
  link->close();
  EXPECT_FALSE(tailError) << tailError.message();
  ASSERT_EQ(received.size(), big.size() + tail.size());
  EXPECT_TRUE(received == big + tail);
}

// The server's records come back to back in one socket read while four threads encrypt and send:
// every message arrives whole, each thread's in its order.
TEST_F(TlsLinkTest, SendsFromSeveralThreadsWhileTheLinkReadsComeBackWhole) {
  constexpr int kThreads = 4;
  constexpr int kEach = 300;
  constexpr std::size_t kSize = 9;  // "t" thread "-" number ";"
  TlsPeer peer(pki_->good, pki_->serverKey, echoing);
  std::unique_ptr<Link> link = connectTo(peer);
  std::string received;
  char chunk[4096];
  IoHandler onRead = [&](const std::error_code& e, std::size_t n) {
    received.append(chunk, n);
    if (e) ADD_FAILURE() << e.message();
    if (e || received.size() >= kThreads * kEach * kSize) return link->close();
    link->asyncReadSome(asio::buffer(chunk), onRead);
  };
  link->asyncReadSome(asio::buffer(chunk), onRead);
  // What sender t writes i-th: kSize bytes.
  const auto tagged = [](int t, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "t%d-%05d;", t, i);
    return std::string(text);
  };
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string message = tagged(t, i);
        std::size_t written = 0;
        if (!link->tryWriteNow(asio::buffer(message), written) || written != kSize) {
          ++refused;
        }
      }
    });
  }
  runUntil(*link, [&] { return !link->isOpen(); });
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(refused.load(), 0);
  ASSERT_EQ(received.size(), kThreads * kEach * kSize);
  int next[kThreads] = {};
  for (std::size_t at = 0; at < received.size(); at += kSize) {
    const int t = received[at + 1] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << received.substr(at, kSize);
    ASSERT_EQ(received.substr(at, kSize), tagged(t, next[t]++));
  }
}

// TLS 1.3 lets the server send session tickets and key updates at any time; one asking for the
// client's own update tests that the link sends what OpenSSL answers while it reads.
TEST_F(TlsLinkTest, KeyUpdatesAndTicketsFromTheServerPassAmidTheData) {
  TlsPeer peer(pki_->good, pki_->serverKey, [](SSL* ssl) {
    char chunk[4096];
    int n = 0;
    for (int round = 0; (n = SSL_read(ssl, chunk, sizeof chunk)) > 0; ++round) {
      if (round % 2 == 0) SSL_new_session_ticket(ssl);
      SSL_key_update(ssl, round % 3 == 0 ? SSL_KEY_UPDATE_REQUESTED : SSL_KEY_UPDATE_NOT_REQUESTED);
      if (SSL_write(ssl, chunk, n) <= 0) return;
    }
  });
  std::unique_ptr<Link> link = connectTo(peer);
  EXPECT_EQ(link->info().tlsVersion, "TLSv1.3");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const std::string text = "round " + std::to_string(round) + " " + pattern(100 + round * 50);
    const std::string back = testing::exchange(
        io_, *link, text, [&](const std::string& r) { return r.size() >= text.size(); },
        /*keepOpen=*/true);
    ASSERT_EQ(back, text);
  }
  link->close();
}

// A write waiting for a server that does not read, sends from another thread meanwhile, then
// close: the sends stop being taken, pending handlers run with operation_aborted, and the link
// may go before they run.
TEST_F(TlsLinkTest, ClosingWhileWritesAreInFlightAbortsThem) {
  std::atomic<bool> over{false};
  TlsPeer peer(
      pki_->good, pki_->serverKey,
      [&](SSL*) {
        for (int i = 0; i < 1000 && !over; ++i) std::this_thread::sleep_for(milliseconds(10));
      },
      64 * 1024);
  std::unique_ptr<Link> link = connectTo(peer);
  const std::string big = pattern(8 << 20);
  std::error_code writeError;
  std::error_code readError;
  char chunk[256];
  link->asyncWrite(asio::buffer(big),
                   [&](const std::error_code& e, std::size_t) { writeError = e; });
  link->asyncReadSome(asio::buffer(chunk),
                      [&](const std::error_code& e, std::size_t) { readError = e; });
  std::atomic<bool> refused{false};
  std::thread sender([&] {
    const std::string order = pattern(200);
    for (int i = 0; i < 2000 && !refused; ++i) {
      std::size_t written = 0;
      if (!link->tryWriteNow(asio::buffer(order), written)) refused = true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  io_.restart();
  io_.run_for(milliseconds(100));
  EXPECT_TRUE(link->isOpen());
  link->close();
  sender.join();
  EXPECT_TRUE(refused);
  link.reset();
  io_.restart();
  io_.run();
  EXPECT_EQ(writeError, asio::error::operation_aborted);
  EXPECT_EQ(readError, asio::error::operation_aborted);
  over = true;
}

}  // namespace
}  // namespace orvo::fix::link
