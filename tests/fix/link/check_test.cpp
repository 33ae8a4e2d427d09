// What the connection layer refuses before it opens anything, and that no refusal quotes a
// password.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "link/connect.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link {
namespace {

// A parameter set that check accepts, which each case then changes in one respect. The proxy
// settings are filled in but not switched on, so a proxy case only has to set the flag and its own
// change. Both passwords contain "s3cret", so one search finds either in a message.
ConParams usable() {
  ConParams params;
  params.setHost("127.0.0.1");
  params.setPort(9880);
  params.setUpwd("s3cret-logon");
  params.setProxyHost("127.0.0.1");
  params.setProxyPort(3128);
  params.setProxyPwd("s3cret-proxy");
  params.setProxyUid("trader");
  return params;
}

struct Case {
  const char* name;
  // A std::function rather than a plain function pointer, because the SOCKS5 row captures
  // longName.
  std::function<void(ConParams&)> change;
  const char* refusal;  // a part of the message; null: accepted
};

TEST(CheckTest, RefusesWhatItCannotWorkWithAndNamesTheSetting) {
  // One byte over the limit of 255, which is what the single length byte of a SOCKS5 user name can
  // express.
  const std::string longName(256, 'u');
  const Case cases[] = {
      {"no host", [](ConParams& p) { p.setHost(nullptr); }, "the server host is missing"},
      {"empty host", [](ConParams& p) { p.setHost(""); }, "the server host is missing"},
      {"no port", [](ConParams& p) { p.setPort(-1); }, "the server port is missing"},
      {"port too big", [](ConParams& p) { p.setPort(65536); }, "port 65536 is out of range"},
      {"header in host", [](ConParams& p) { p.setHost("h\r\nX-Evil: 1"); }, "control character"},
      {"space in host", [](ConParams& p) { p.setHost("a b"); }, "a space"},
      {"PAC URL", [](ConParams& p) { p.setPACUrl("http://wpad/proxy.pac"); }, "PAC URL"},
      {"unknown proxy type",
       [](ConParams& p) {
         p.setUseProxy(true);
         p.setProxyType("SOCKS4");
       },
       "the proxy type \"SOCKS4\" is not supported (HTTP or SOCKS5)"},
      {"proxy without host",
       [](ConParams& p) {
         // The flag is needed for the refusal: without it the proxy settings are not judged, as
         // the accepted row with proxy type "X" shows.
         p.setUseProxy(true);
         p.setProxyHost(nullptr);
       },
       "the proxy host is missing"},
      {"proxy without port",
       [](ConParams& p) {
         p.setUseProxy(true);
         p.setProxyPort(-1);
       },
       "the proxy port is missing"},
      {"proxy password alone",
       [](ConParams& p) {
         p.setUseProxy(true);
         // usable() has set a proxy password, so removing the user leaves the password on its own.
         p.setProxyUid(nullptr);
       },
       "a proxy password is given without a proxy user"},
      {"colon in a Basic user",
       [](ConParams& p) {
         p.setUseProxy(true);
         // Basic authentication joins user and password with ':', so a colon in the user would
         // move the point where the two are split.
         p.setProxyUid("a:b");
       },
       "holds a ':'"},
      {"SOCKS5 user too long",
       [&](ConParams& p) {
         p.setUseProxy(true);
         p.setProxyType("SOCKS5");
         p.setProxyUid(longName.c_str());
       },
       "255 bytes"},
      {"CHECK_SSL_ERROR neither Y nor N",
       [](ConParams& p) {
         p.setSecure(true);
         p.setOptionalParameter("CHECK_SSL_ERROR", "maybe");
       },
       "CHECK_SSL_ERROR must be Y or N, not \"maybe\""},
      {"unreadable CA file",
       [](ConParams& p) {
         p.setSecure(true);
         p.setCAInfoFilePath("/nonexistent/ca.pem");
       },
       "the CA file \"/nonexistent/ca.pem\" cannot be read"},
      // Accepted:
      {"as it is", [](ConParams&) {}, nullptr},
      {"proxy settings without the proxy flag", [](ConParams& p) { p.setProxyType("X"); }, nullptr},
      {"proxy type in lower case",
       [](ConParams& p) {
         p.setUseProxy(true);
         p.setProxyType("socks5");
       },
       nullptr},
      {"no proxy type means HTTP", [](ConParams& p) { p.setUseProxy(true); }, nullptr},
      {"CHECK_SSL_ERROR n",
       [](ConParams& p) {
         // Secure only where the build has TLS, so that the row is accepted in either kind of
         // build.
         p.setSecure(tlsAvailable());
         p.setOptionalParameter("CHECK_SSL_ERROR", "n");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set for each row, so no change carries over to the next.
    ConParams params = usable();
    c.change(params);
    std::unique_ptr<GenericException> refused;
    try {
      check(params);
    } catch (IllegalRequestException* e) {
      // The exception is thrown as a pointer, and the unique_ptr takes over deleting it.
      refused.reset(e);
    }
    if (c.refusal == nullptr) {
      // The message is evaluated only when the expectation fails, which is when refused is not
      // null.
      EXPECT_EQ(refused, nullptr) << refused->getMessage();
      continue;
    }
    ASSERT_NE(refused, nullptr);
    std::string message = refused->getMessage();
    // Where TLS is missing, every secure parameter set is refused for that first.
    const char* expected = params.getSecure() && !tlsAvailable() ? "not available" : c.refusal;
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    // Reached by the refused rows, since accepted ones have left the loop body above.
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }
}

TEST(CheckTest, ADefaultPortStandsInForAMissingOne) {
  ConParams params = usable();
  params.setPort(-1);
  // The same port of -1 is refused in the table above, where no default is passed.
  EXPECT_NO_THROW(check(params, 9880));
}

TEST(CheckTest, SecureParametersAreRefusedWhereTlsIsMissing) {
  if (tlsAvailable()) GTEST_SKIP() << "this build has TLS";
  ConParams params = usable();
  params.setSecure(true);
  try {
    check(params);
    // FAIL records the failure and returns from the test, so it is not caught by the handler
    // below.
    FAIL() << "accepted";
  } catch (IllegalRequestException* e) {
    // Takes ownership before the check, so the exception is deleted whether or not the text
    // matches.
    std::unique_ptr<GenericException> owned(e);
    EXPECT_NE(std::string(e->getMessage()).find("not available"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvo::fix::link
