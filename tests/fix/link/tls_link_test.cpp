// TLS links against QuickFIX's TLS acceptor with certificates made at test time: a verified
// server carries a Logon; unknown CA, wrong name and expired are SSLHostException with their
// flag; CHECK_SSL_ERROR "N" connects and says it did not verify; any other handshake failure is
// an SSLCommunicationException holding the server's certificate when there was one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "child_process.h"
#include "link/connect.h"
#include "link_test_support.h"
#include "local_servers.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "orvo/platform/wincrypt.h"
#include "quickfix_acceptor.h"
#include "test_pki.h"

namespace orvo::fix::link {
namespace {

using std::chrono::milliseconds;
using testing::failureOf;
using testing::messageOf;
using testing::QuickFixTlsAcceptor;
using testing::TestPki;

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

  static TestPki* pki_;
  asio::io_context io_;
};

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

}  // namespace
}  // namespace orvo::fix::link
