// Links through real proxies started here on 127.0.0.1: tinyproxy (HTTP CONNECT, with and without
// Basic authentication) and microsocks (SOCKS5, with and without a user), plain and with TLS end
// to end to QuickFIX's acceptor, and the refusals of each, naming the hop that failed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "link/connect.h"
#include "link_test_support.h"
#include "local_servers.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "quickfix_acceptor.h"
#include "test_pki.h"

namespace orvo::fix::link {
namespace {

using std::chrono::milliseconds;
using testing::ChildProcess;
using testing::failureOf;
using testing::messageOf;

enum class Kind { http, socks5 };

// A proxy on a free port of 127.0.0.1, with a user when user is not empty.
class Proxy {
 public:
  Proxy(Kind kind, const std::string& dir, const std::string& user, const std::string& password)
      : kind_(kind), port_(testing::freePort()) {
    const std::string name =
        std::string(kind == Kind::http ? "tinyproxy" : "microsocks") + "-" + std::to_string(port_);
    if (kind == Kind::http) {
      const std::string config = dir + "/" + name + ".conf";
      std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\n"
                            << "MaxClients 16\nAllow 127.0.0.1\nLogLevel Info\n"
                            << (user.empty() ? "" : "BasicAuth " + user + " " + password + "\n");
      process_.emplace("tinyproxy", std::vector<std::string>{"-d", "-c", config}, port_,
                       dir + "/" + name + ".log");
    } else {
      std::vector<std::string> args{"-i", "127.0.0.1", "-p", std::to_string(port_)};
      if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
      process_.emplace("microsocks", args, port_, dir + "/" + name + ".log");
    }
  }

  // params reach the server through this proxy, as user with password (none when empty).
  void route(ConParams& params, const char* user = nullptr, const char* password = nullptr) const {
    params.setUseProxy(true);
    params.setProxyType(kind_ == Kind::http ? "HTTP" : "SOCKS5");
    params.setProxyHost("127.0.0.1");
    params.setProxyPort(port_);
    params.setProxyUid(user);
    params.setProxyPwd(password);
  }

  std::string hop() const {
    return std::string(kind_ == Kind::http ? "HTTP" : "SOCKS5") +
           " proxy 127.0.0.1:" + std::to_string(port_);
  }

 private:
  Kind kind_;
  int port_;
  std::optional<ChildProcess> process_;
};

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
    for (const char* program : {"tinyproxy", "microsocks"}) {
      if (!ChildProcess::available(program)) GTEST_SKIP() << program << " is not installed";
    }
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
    {"HTTP", Kind::http, "", true},
    {"HTTP with Basic authentication", Kind::http, "trader", true},
    {"HTTP/1.0", Kind::http, "trader", false},
    {"SOCKS5", Kind::socks5, "", true},
    {"SOCKS5 with a user", Kind::socks5, "trader", true},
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
      {"HTTP without credentials", Kind::http, "trader", nullptr, nullptr, false, true,
       " requires authentication (407 Proxy Authentication Required): set the proxy user and "
       "password"},
      {"HTTP with a wrong password", Kind::http, "trader", "trader", "wrong-s3cret", false, true,
       " refused the credentials of proxy user \"trader\" (40"},  // tinyproxy: 401
      {"HTTP to a closed port", Kind::http, "", nullptr, nullptr, true, false,
       " would not open a tunnel to server 127.0.0.1:" + std::to_string(closedPort)},
      {"SOCKS5 without credentials", Kind::socks5, "trader", nullptr, nullptr, false, true,
       " requires authentication: set the proxy user and password"},
      {"SOCKS5 with a wrong password", Kind::socks5, "trader", "trader", "wrong-s3cret", false,
       true, " refused the credentials of proxy user \"trader\""},
      {"SOCKS5 to a closed port", Kind::socks5, "", nullptr, nullptr, true, false,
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
