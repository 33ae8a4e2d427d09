// The connection layer's TLS over Schannel under Wine, against the host's openssl s_server
// (started through host_shell.h): many records both ways in order, and a failed handshake's
// exception holding the server's certificate.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, as Asio wants

#include <windows.h>

#include <wincrypt.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "asio/io_context.hpp"
#include "link/connect.h"
#include "link_test_support.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "windows/host_shell.h"

namespace orvo::fix::link {
namespace {

using orvo_test::windowsName;
using std::chrono::milliseconds;

// openssl s_server in a folder of its own, serving a certificate made for it (localhost and
// 127.0.0.1, its own authority) with arguments of the test's; it takes one connection.
class OpenSslServer {
 public:
  explicit OpenSslServer(const std::string& arguments)
      : folder_(orvo_test::jobFolder(ORVO_TEST_SERVER_DIR)) {
    // Its input is a FIFO it holds open itself, so it never sees the end of it; timeout ends
    // it should no client come.
    const std::string status = orvo_test::runHostScript(
        folder_,
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
        "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 &&\n"
        "openssl x509 -in cert.pem -outform DER -out cert.der && mkfifo input &&\n"
        "(timeout 60 openssl s_server -accept 127.0.0.1:0 -cert cert.pem -key key.pem "
        "-naccept 1 " +
            arguments + " 0<>input >server.log 2>&1 &)");
    if (status != "0") throw std::runtime_error("openssl failed, see " + folder_ + "/log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream log(windowsName(folder_ + "/server.log"));
      std::string line;
      while (std::getline(log, line)) {
        if (line.rfind("ACCEPT 127.0.0.1:", 0) == 0) port_ = std::stoi(line.substr(17));
      }
      if (port_ == 0) Sleep(20);
    }
    if (port_ == 0) throw std::runtime_error("openssl s_server did not start, see " + folder_);
  }

  ConParams params() const {
    ConParams params;
    params.setHost("127.0.0.1");
    params.setPort(port_);
    params.setSecure(true);
    params.setCAInfoFilePath(windowsName(folder_ + "/cert.pem").c_str());
    return params;
  }

  std::string certificateDer() const {
    std::ifstream in(windowsName(folder_ + "/cert.der"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string folder_;
  int port_ = 0;
};

// s_server -rev answers each line with the line reversed. Lines of 999 bytes, 300 of them: many
// records each way, more than a socket buffer holds.
TEST(SchannelLink, CarriesManyRecordsBothWaysInOrder) {
  OpenSslServer server("-rev");
  asio::io_context io;
  std::unique_ptr<Link> link = connect(io, server.params(), milliseconds(10000));
  EXPECT_TRUE(link->info().secure);
  EXPECT_TRUE(link->info().verified);
  EXPECT_EQ(link->info().tlsVersion, "TLSv1.2");
  std::string sent;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    std::string line(999, 'a');
    for (std::size_t j = 0; j < line.size(); ++j) {
      line[j] = static_cast<char>('a' + (i * 7 + j) % 26);
    }
    sent += line + "\n";
    expected += std::string(line.rbegin(), line.rend()) + "\n";
  }
  EXPECT_EQ(testing::echo(io, *link, sent), expected);
}

// The server wants a client certificate, which the link has none of: the handshake fails after
// the server sent its own, which the exception holds.
TEST(SchannelLink, AFailedHandshakeHoldsTheServersCertificate) {
  OpenSslServer server("-Verify 1");
  asio::io_context io;
  std::unique_ptr<SSLCommunicationException> failure =
      testing::failureOf<SSLCommunicationException>(
          [&] { connect(io, server.params(), milliseconds(10000)); });
  ASSERT_NE(failure, nullptr);
  EXPECT_NE(testing::messageOf(failure).find("TLS handshake with server 127.0.0.1:"),
            std::string::npos);
  auto* cert = static_cast<PCCERT_CONTEXT>(failure->getServerCertContext());
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded),
            server.certificateDer());
  CertFreeCertificateContext(cert);
}

}  // namespace
}  // namespace orvo::fix::link
