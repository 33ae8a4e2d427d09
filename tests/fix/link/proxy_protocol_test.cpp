// The bytes of the proxy exchanges and the reading of an HTTP proxy's answer, without a network.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/http_proxy.h"
#include "link/route.h"
#include "link/socks5_proxy.h"

namespace orvo::fix::link::detail {
namespace {

Route to(const std::string& host, int port, const std::string& user = "",
         const std::string& password = "") {
  Route route;
  route.server = {host, port};
  route.proxyUser = user;
  route.proxyPassword = password;
  return route;
}

TEST(ProxyProtocolTest, ConnectRequestsFollowTheVersionFlagAndCarryBasicCredentials) {
  Route plain = to("fix.example", 9880);
  EXPECT_EQ(httpConnectRequest(plain),
            "CONNECT fix.example:9880 HTTP/1.1\r\nHost: fix.example:9880\r\n\r\n");
  plain.http11 = false;
  EXPECT_EQ(httpConnectRequest(plain), "CONNECT fix.example:9880 HTTP/1.0\r\n\r\n");
  // The example pair of RFC 7617, and the padding of each remainder length.
  EXPECT_EQ(httpConnectRequest(to("::1", 443, "Aladdin", "open sesame")),
            "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
  EXPECT_NE(httpConnectRequest(to("h", 1, "ab", "")).find("Basic YWI6\r\n"), std::string::npos);
  EXPECT_NE(httpConnectRequest(to("h", 1, "ab", "c")).find("Basic YWI6Yw==\r\n"),
            std::string::npos);
}

TEST(ProxyProtocolTest, AnswersAreReadForStatusReasonAndRealmWhateverTheyHold) {
  struct Case {
    std::string head;
    bool wellFormed;
    int status;
    const char* reason;
    const char* realm;
  } cases[] = {
      {"HTTP/1.1 200 Connection established\r\n\r\n", true, 200, "Connection established", ""},
      {"HTTP/1.0 200\r\n\r\n", true, 200, "", ""},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nServer: x\r\n"
       "proxy-authenticate: Basic realm=\"Corp \\\"Proxy\\\"\"\r\n\r\n",
       true, 407, "Proxy Authentication Required", "Corp \"Proxy\""},
      {"HTTP/1.1 407 Denied\r\nProxy-Authenticate: Basic realm=tiny, charset=\"UTF-8\"\r\n\r\n",
       true, 407, "Denied", "tiny"},
      {"HTTP/1.1 407 Denied\r\nProxy-Authenticate: Negotiate\r\n\r\n", true, 407, "Denied", ""},
      {"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"tinyproxy\"\r\n\r\n", true,
       401, "Unauthorized", "tinyproxy"},
      {"HTTP/1.1 502 Bad\x01\x7f Gateway\r\n\r\n", true, 502, "Bad Gateway", ""},
      {"HTTP/1.1 2000 OK\r\n\r\n", false, 0, "", ""},
      {"HTTP/1.1 20 OK\r\n\r\n", false, 0, "", ""},
      {"HTTP/x.1 200 OK\r\n\r\n", false, 0, "", ""},
      {"SSH-2.0-OpenSSH_9.2\r\n\r\n", false, 0, "", ""},
      {"HTTP/1.1 200 OK", false, 0, "", ""},
      {"", false, 0, "", ""},
      {std::string("HTTP/1.1 200 ") + std::string(500, 'r') + "\r\n\r\n", true, 200,
       "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    HttpAnswer answer = parseHttpAnswer(c.head);
    EXPECT_EQ(answer.wellFormed, c.wellFormed);
    if (!c.wellFormed) continue;
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.reason, c.reason);
    EXPECT_EQ(answer.realm, c.realm);
  }
}

TEST(ProxyProtocolTest, Socks5MessagesOfferWhatTheyHaveAndAddressTheServerByItsKind) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(socks5Greeting(to("h", 1)), (Bytes{5, 1, 0}));
  EXPECT_EQ(socks5Greeting(to("h", 1, "u", "p")), (Bytes{5, 2, 0, 2}));
  EXPECT_EQ(socks5Credentials(to("h", 1, "ab", "xyz")), (Bytes{1, 2, 'a', 'b', 3, 'x', 'y', 'z'}));
  EXPECT_EQ(socks5ConnectRequest(to("127.1.2.3", 9880)),
            (Bytes{5, 1, 0, 1, 127, 1, 2, 3, 0x26, 0x98}));
  EXPECT_EQ(
      socks5ConnectRequest(to("fix.example", 443)),
      (Bytes{5, 1, 0, 3, 11, 'f', 'i', 'x', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 1, 0xbb}));
  Bytes v6 = socks5ConnectRequest(to("::1", 80));
  ASSERT_EQ(v6.size(), 4u + 16 + 2);
  EXPECT_EQ(v6[3], 4);
  EXPECT_EQ(v6[19], 1);
  EXPECT_EQ(socks5ReplyText(5), "connection refused (SOCKS5 reply 5)");
  EXPECT_EQ(socks5ReplyText(200), "unknown failure (SOCKS5 reply 200)");
}

}  // namespace
}  // namespace orvo::fix::link::detail
