// Links through real proxies started here on 127.0.0.1: tinyproxy (HTTP CONNECT, with and without
// Basic authentication) and microsocks (SOCKS5, with and without a user), plain and with TLS end
// to end to QuickFIX's acceptor, and the refusals of each, naming the hop that failed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "link/connect.h"
#include "link_test_support.h"
#include "local_proxy.h"
#include "local_servers.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "quickfix_acceptor.h"
#include "test_pki.h"

namespace orvo::fix::link {
namespace {

using std::chrono::milliseconds;
using testing::failureOf;
using testing::messageOf;

using Kind = testing::LocalProxy::Kind;
using Proxy = testing::LocalProxy;

class ProxyLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/orvo-link-proxy-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    pki_ = new testing::TestPki(dir);
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf " + pki_->dir).c_str());
    delete pki_;
  }

  void SetUp() override {
    if (!Proxy::available()) GTEST_SKIP() << "tinyproxy or microsocks is not installed";
  }

  static ConParams serverAt(int port) {
    ConParams params;
    params.setHost("127.0.0.1");
    params.setPort(port);
    params.setUpwd("s3cret-logon");
    return params;
  }

  static testing::TestPki* pki_;
  asio::io_context io_;
};

testing::TestPki* ProxyLinkTest::pki_ = nullptr;

struct Way {
  const char* name;
  Kind kind;
  const char* user;  // "" for a proxy without authentication
  bool http11;
};

const Way ways[] = {
    {"HTTP", Proxy::http, "", true},
    {"HTTP with Basic authentication", Proxy::http, "trader", true},
    {"HTTP/1.0", Proxy::http, "trader", false},
    {"SOCKS5", Proxy::socks5, "", true},
    {"SOCKS5 with a user", Proxy::socks5, "trader", true},
};

TEST_F(ProxyLinkTest, PlainLinksGoThroughEachKindOfProxy) {
  testing::EchoServer server;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Proxy proxy(way.kind, pki_->dir, way.user, "proxy-s3cret");
    ConParams params = serverAt(server.port());
    proxy.route(params, *way.user ? way.user : nullptr, *way.user ? "proxy-s3cret" : nullptr);
    params.setProxyHTTP11(way.http11);
    std::unique_ptr<Link> link = connect(io_, params, milliseconds(5000));
    EXPECT_EQ(link->info().route, proxy.hop());
    EXPECT_EQ(link->info().server, "127.0.0.1:" + std::to_string(server.port()));
    const std::string text(20000, 'f');
    EXPECT_EQ(testing::echo(io_, *link, text), text);
  }
}

TEST_F(ProxyLinkTest, TlsRunsEndToEndThroughEachKindOfProxy) {
  testing::QuickFixTlsAcceptor server(pki_->good, pki_->serverKey, pki_->dir);
  for (const Way& way : {ways[1], ways[4]}) {
    SCOPED_TRACE(way.name);
    Proxy proxy(way.kind, pki_->dir, way.user, "proxy-s3cret");
    ConParams params = serverAt(server.port());
    params.setSecure(true);
    params.setCAInfoFilePath(pki_->caFile.c_str());
    proxy.route(params, way.user, "proxy-s3cret");
    std::unique_ptr<Link> link = connect(io_, params, milliseconds(5000));
    EXPECT_TRUE(link->info().verified);
    EXPECT_NE(link->info().summary().find(" via " + proxy.hop()), std::string::npos)
        << link->info().summary();
    EXPECT_NE(testing::logOn(io_, *link)
                  .find("\x01"
                        "35=A\x01"),
              std::string::npos);
  }
}

TEST_F(ProxyLinkTest, RefusalsSayWhichHopFailedAndNeverThePassword) {
  const int closedPort = testing::freePort();
  testing::EchoServer server;
  struct Case {
    const char* name;
    Kind kind;
    const char* proxyUser;  // the proxy's own ("" for none)
    const char* user;       // what the parameters give (null for none)
    const char* password;
    bool serverDown;
    bool authentication;  // AuthenticationException, else CommunicationException
    std::string message;  // after the hop
  } cases[] = {
      {"HTTP without credentials", Proxy::http, "trader", nullptr, nullptr, false, true,
       " requires authentication (407 Proxy Authentication Required): set the proxy user and "
       "password"},
      {"HTTP with a wrong password", Proxy::http, "trader", "trader", "wrong-s3cret", false, true,
       " refused the credentials of proxy user \"trader\" (40"},  // tinyproxy: 401
      {"HTTP to a closed port", Proxy::http, "", nullptr, nullptr, true, false,
       " would not open a tunnel to server 127.0.0.1:" + std::to_string(closedPort)},
      {"SOCKS5 without credentials", Proxy::socks5, "trader", nullptr, nullptr, false, true,
       " requires authentication: set the proxy user and password"},
      {"SOCKS5 with a wrong password", Proxy::socks5, "trader", "trader", "wrong-s3cret", false,
       true, " refused the credentials of proxy user \"trader\""},
      {"SOCKS5 to a closed port", Proxy::socks5, "", nullptr, nullptr, true, false,
       " could not connect to server 127.0.0.1:" + std::to_string(closedPort) +
           ": connection refused (SOCKS5 reply 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Proxy proxy(c.kind, pki_->dir, c.proxyUser, "proxy-s3cret");
    ConParams params = serverAt(c.serverDown ? closedPort : server.port());
    proxy.route(params, c.user, c.password);
    auto attempt = [&] { connect(io_, params, milliseconds(5000)); };
    std::string message = c.authentication ? messageOf(failureOf<AuthenticationException>(attempt))
                                           : messageOf(failureOf<CommunicationException>(attempt));
    EXPECT_EQ(message.rfind(proxy.hop() + c.message, 0), 0u) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }

  // A proxy that is not there is the proxy's hop, not the server's.
  ConParams params = serverAt(server.port());
  params.setUseProxy(true);
  params.setProxyHost("127.0.0.1");
  params.setProxyPort(closedPort);
  std::string message = messageOf(
      failureOf<CommunicationException>([&] { connect(io_, params, milliseconds(5000)); }));
  EXPECT_EQ(
      message.rfind("cannot connect to HTTP proxy 127.0.0.1:" + std::to_string(closedPort), 0), 0u)
      << message;
}

}  // namespace
}  // namespace orvo::fix::link
