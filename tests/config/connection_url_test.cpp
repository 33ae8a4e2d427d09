#include <climits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/param_table_util.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"

namespace {

using orvo_test::destroyParams;
using orvo_test::makeParams;
using orvo_test::Pairs;
using orvo_test::readParams;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kNone = nullptr;

void expectText(const char* actual, const char* expected, const char* what) {
  SCOPED_TRACE(what);
  if (expected == nullptr) {
    EXPECT_EQ(actual, nullptr);
  } else {
    ASSERT_NE(actual, nullptr);
    EXPECT_STREQ(actual, expected);
  }
}

void expectUrlFieldsReset(const ConParams& p) {
  EXPECT_EQ(p.getTransportProvider(), nullptr);
  EXPECT_EQ(p.getHost(), nullptr);
  EXPECT_EQ(p.getScript(), nullptr);
  EXPECT_EQ(p.getApp(), nullptr);
  EXPECT_EQ(p.getPort(), -1);
  EXPECT_FALSE(p.getUseHttp() || p.getUseHex() || p.getSecure());
}

TEST(SetUrl, TakesTheUrlApart) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): reads as the URL's parts
    const char* url;
    bool secure;
    const char* provider;
    const char* fullUrl;
    bool http;
    int port;
    const char* host;
    const char* script;
    const char* app;
  };
  const Case cases[] = {
      {"HTTP:http://srv/cgi", false, "HTTP", "http://srv/cgi", true, 80, "srv", "cgi", "cgi"},
      {"HTTP:http://srv/cgi", true, "HTTP", "http://srv/cgi", true, 443, "srv", "cgi", "cgi"},
      // A port ends the text searched for a path.
      {"HTTP:https://srv:8443/cgi", false, "HTTP", "https://srv:8443/cgi", true, 8443, "srv", kNone,
       kNone},
      {"X:HTTP://srv", false, "X", "HTTP://srv", true, 80, "srv", kNone, kNone},
      {"X:hTtPs://srv", true, "X", "hTtPs://srv", true, 443, "srv", kNone, kNone},
      {"X:http://srv:0", false, "X", "http://srv:0", true, 80, "srv", kNone, kNone},
      {"X:http://srv:-7", true, "X", "http://srv:-7", true, 443, "srv", kNone, kNone},
      {"TCP:srv:9000", false, "TCP", "srv:9000", false, 9000, "srv", kNone, kNone},
      {"TCP:srv", false, "TCP", "srv", false, -1, "srv", kNone, kNone},
      // Only the ':' after a non-HTTP scheme goes; the "//" stays with the host.
      {"TCP:tcp://srv:9000", false, "TCP", "tcp://srv:9000", false, 9000, "//srv", kNone, kNone},
      {"X:srv:", false, "X", "srv:", false, 0, "srv", kNone, kNone},
      {":srv", false, "", "srv", false, -1, "srv", kNone, kNone},
      {"X:", false, "X", "", false, -1, "", kNone, kNone},
      {"X:http://", false, "X", "http://", true, 80, "", kNone, kNone},
      // A non-HTTP URL never gets script, app or a default port.
      {"X:srv/cgi", true, "X", "srv/cgi", false, -1, "srv/cgi", kNone, kNone},
      // Longer paths: the last segment is the app, what precedes it the script.
      {"H:http://srv/a/b/app", false, "H", "http://srv/a/b/app", true, 80, "srv", "a/b", "app"},
      {"H:http://srv/", false, "H", "http://srv/", true, 80, "srv", "", ""},
      {"H:http://srv/a/", false, "H", "http://srv/a/", true, 80, "srv", "a", ""},
      // The first ':' of the server part starts the port, even inside the path.
      {"H:http://srv/a:b", false, "H", "http://srv/a:b", true, 80, "srv", "a", "a"},
      // The two characters after "http:" go whatever they are.
      {"H:http:ab//c", false, "H", "http:ab//c", true, 80, "", "", "c"},
      // Ports read as strtol reads them, saturated to 32 bits.
      {"T:h: \t+42x", false, "T", "h: \t+42x", false, 42, "h", kNone, kNone},
      {"T:h:abc", false, "T", "h:abc", false, 0, "h", kNone, kNone},
      {"T:h:-99999999999", false, "T", "h:-99999999999", false, INT_MIN, "h", kNone, kNone},
      {"T:h:-2147483648", false, "T", "h:-2147483648", false, INT_MIN, "h", kNone, kNone},
      {"T:h:1:2", false, "T", "h:1:2", false, 1, "h", kNone, kNone},
      // The highest port there is.
      {"T:h:65535", false, "T", "h:65535", false, 65535, "h", kNone, kNone},
      // A bracketed IPv6 literal is the host without its brackets; the port follows "]:".
      {"TCP:[::1]:9000", false, "TCP", "[::1]:9000", false, 9000, "::1", kNone, kNone},
      {"TCP:[::1]", false, "TCP", "[::1]", false, -1, "::1", kNone, kNone},
      {"H:https://[2001:db8::1]:8443/a", true, "H", "https://[2001:db8::1]:8443/a", true, 8443,
       "2001:db8::1", kNone, kNone},
      {"H:https://[2001:db8::1]/gw/app", true, "H", "https://[2001:db8::1]/gw/app", true, 443,
       "2001:db8::1", "gw", "app"},
      {"H:http://[fe80::1%25eth0]?x=1", false, "H", "http://[fe80::1%25eth0]?x=1", true, 80,
       "fe80::1%25eth0", kNone, kNone},
      // For HTTP the host ends at a query or fragment too; a path keeps its query as before.
      {"H:https://h?x=1", true, "H", "https://h?x=1", true, 443, "h", kNone, kNone},
      {"H:https://h#f", true, "H", "https://h#f", true, 443, "h", kNone, kNone},
      {"H:https://h/s/app?x=1", true, "H", "https://h/s/app?x=1", true, 443, "h", "s", "app?x=1"},
      // An '@' in an HTTP path is no credential.
      {"H:https://h/gw/me@home", true, "H", "https://h/gw/me@home", true, 443, "h", "gw",
       "me@home"},
      // Bytes above 127 pass through untouched.
      {"T\xC3\xA9:http://h\xFF/\x80", false, "T\xC3\xA9", "http://h\xFF/\x80", true, 80, "h\xFF",
       "\x80", "\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.secure ? " secure" : ""));
    ConParams p;
    p.setUrl(c.url, c.secure, nullptr);
    expectText(p.getTransportProvider(), c.provider, "provider");
    expectText(p.getFullUrl(), c.fullUrl, "full URL");
    expectText(p.getHost(), c.host, "host");
    expectText(p.getScript(), c.script, "script");
    expectText(p.getApp(), c.app, "app");
    EXPECT_EQ(p.getUseHttp(), c.http);
    EXPECT_EQ(p.getUseHex(), c.http);
    EXPECT_EQ(p.getSecure(), c.secure);
    EXPECT_EQ(p.getPort(), c.port);
  }
}

TEST(SetUrl, ResetsWhatAnEarlierUrlSetAndLeavesTheRest) {
  ConParams p;
  p.setUid("trader");
  p.setProxyHost("proxy");
  p.setUrl("H:https://first/s/a", true, nullptr);
  p.setUrl("T:second:1", false, nullptr);
  EXPECT_STREQ(p.getHost(), "second");
  EXPECT_EQ(p.getScript(), nullptr);
  EXPECT_EQ(p.getApp(), nullptr);
  EXPECT_FALSE(p.getUseHttp() || p.getUseHex() || p.getSecure());
  EXPECT_STREQ(p.getUid(), "trader");
  EXPECT_STREQ(p.getProxyHost(), "proxy");

  p.setOptionalParameter("A", "1");
  p.setUrl(nullptr, true, nullptr);
  expectUrlFieldsReset(p);
  EXPECT_STREQ(p.getFullUrl(), "second:1");
  EXPECT_EQ(readParams(*p.getOptionalParameters()), (Pairs{{"A", "1"}}));
}

// Refused: no ':' at all; "//" with no ':' after a scheme; credentials in the server part,
// which would otherwise land in the host or the port; an unclosed or ill-ended IPv6 bracket; a
// port above 65535. The message never quotes the URL, which may hold a password.
TEST(SetUrl, RejectsUrlsOfNoKnownShape) {
  for (const char* url :
       {"", "srv", "TCP//srv", "T://srv", "X:srv//cgi",
        "HTTP:https://trader:1234@host.example.com/gw/app", "HTTP:https://user:s3cr3t@host/x",
        "TCP:trader:9999@srv:9000", "TCP:tcp://u:s3cr3t@srv:9000", "H:https://[::1",
        "TCP:[::1:9000", "TCP:[::1]x:9000", "H:https://[::1/x]", "T:h:65536", "T:h:99999",
        "T:h:4294967377", "H:https://[::1]:70000/a"}) {
    SCOPED_TRACE(url);
    ConParams p;
    p.setUrl("H:http://old/s", true, nullptr);
    p.setOptionalParameter("A", "1");
    try {
      p.setUrl(url, true, nullptr);
      FAIL() << "expected IllegalRequestException";
    } catch (IllegalRequestException* e) {
      EXPECT_THAT(e->getMessage(), HasSubstr("Connection URL"));
      for (const char* secret : {"trader", "1234", "9999", "s3cr3t", "example", "::1", "65536"}) {
        EXPECT_THAT(e->getMessage(), Not(HasSubstr(secret)));
      }
      delete e;
    }
    expectUrlFieldsReset(p);  // as a null URL leaves them: no half-filled record
    EXPECT_STREQ(p.getFullUrl(), "http://old/s");
    EXPECT_EQ(p.getOptionalParameters()->size(), 1);
  }
}

TEST(SetUrl, ReplacesTheOptionalParametersWithACopyOfTheTableGiven) {
  ConParams p;
  p.setOptionalParameter("A", "1");
  StdHashTable* params = makeParams({{"B", "2"}});
  p.setUrl("T:h:1", false, params);
  EXPECT_NE(p.getOptionalParameters(), params);
  std::free(params->getPointer("B"));
  params->put("B", static_cast<void*>(nullptr));
  destroyParams(params);
  EXPECT_EQ(readParams(*p.getOptionalParameters()), (Pairs{{"B", "2"}}));

  p.setUrl("T:h:1", false, nullptr);  // empties the table, keeps it
  ASSERT_NE(p.getOptionalParameters(), nullptr);
  EXPECT_EQ(p.getOptionalParameters()->size(), 0);

  p.clear();
  p.setUrl("T:h:1", false, nullptr);  // no table to give back
  EXPECT_EQ(p.getOptionalParameters(), nullptr);
  StdHashTable* again = makeParams({{"C", "3"}});
  p.setUrl("T:h:1", false, again);
  destroyParams(again);
  ASSERT_NE(p.getOptionalParameters(), nullptr);
  EXPECT_EQ(readParams(*p.getOptionalParameters()), (Pairs{{"C", "3"}}));
}

// The table is checked before anything changes: the record keeps its URL fields and its own
// table, which setOptionalParameter still writes to.
TEST(SetUrl, ANonPointerParameterThrowsAndLeavesTheRecordAsItWas) {
  ConParams p;
  p.setUrl("T:old:7", true, nullptr);
  p.setOptionalParameter("OLD", "x");
  StdHashTable* params = makeParams({{"A", "1"}});
  params->put("S", "text");
  try {
    p.setUrl("H:http://srv/cgi", false, params);
    FAIL() << "expected a type mismatch";
  } catch (GenericException* e) {
    EXPECT_STREQ(e->getMessage(), "Type mismatch");
    delete e;
  }
  destroyParams(params);
  EXPECT_STREQ(p.getTransportProvider(), "T");
  EXPECT_STREQ(p.getHost(), "old");
  EXPECT_EQ(p.getPort(), 7);
  EXPECT_TRUE(p.getSecure());
  EXPECT_STREQ(p.getFullUrl(), "old:7");
  ASSERT_NE(p.getOptionalParameters(), nullptr);
  EXPECT_EQ(readParams(*p.getOptionalParameters()), (Pairs{{"OLD", "x"}}));
  p.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "Y");
  char name[] = "CHECK_SSL_ERROR", fallback[] = "N";
  EXPECT_STREQ(p.getOptionalParameter(name, fallback), "Y");
}

// Given the names it already holds, the record's table is refilled in place, with copies of
// its own; a foreign entry still changes nothing.
TEST(SetUrl, RefillsATableOfTheSameNames) {
  ConParams p;
  StdHashTable* first = makeParams({{"A", "1"}, {"B", "2"}});
  p.setUrl("T:h:1", false, first);
  destroyParams(first);
  StdHashTable* const table = p.getOptionalParameters();
  StdHashTable* second = makeParams({{"A", "x"}, {"B", "y"}});
  p.setUrl("T:h:2", false, second);
  destroyParams(second);
  EXPECT_EQ(p.getOptionalParameters(), table);
  EXPECT_EQ(readParams(*table), (Pairs{{"A", "x"}, {"B", "y"}}));

  StdHashTable* foreign = makeParams({{"A", "z"}});
  foreign->put("B", "text");
  try {
    p.setUrl("T:other:3", false, foreign);
    ADD_FAILURE() << "expected a type mismatch";
  } catch (GenericException* e) {
    delete e;
  }
  destroyParams(foreign);
  EXPECT_EQ(p.getPort(), 2);
  EXPECT_EQ(readParams(*p.getOptionalParameters()), (Pairs{{"A", "x"}, {"B", "y"}}));
}

// Inputs taken from the record itself behave as copies (issue 4).
TEST(SetUrl, AcceptsTextsAndTablesOfItsOwnRecord) {
  ConParams p;
  p.setTransportProvider("T:h:9");
  p.setUrl(p.getTransportProvider(), false, nullptr);
  EXPECT_STREQ(p.getTransportProvider(), "T");
  EXPECT_STREQ(p.getHost(), "h");
  EXPECT_EQ(p.getPort(), 9);

  p.setOptionalParameter("A", "1");
  p.setHost("H:http://srv/x");
  p.setUrl(p.getHost(), false, p.getOptionalParameters());
  EXPECT_STREQ(p.getHost(), "srv");
  EXPECT_STREQ(p.getApp(), "x");
  EXPECT_EQ(readParams(*p.getOptionalParameters()), (Pairs{{"A", "1"}}));
}

TEST(SetUrl, HandlesVeryLongTexts) {
  const std::string host(1 << 20, 'h');
  const std::string digits = std::string(100000, '0') + "8080";
  ConParams p;
  p.setUrl(("H:http://" + host + ":" + digits + "/p").c_str(), false, nullptr);
  EXPECT_EQ(p.getHost(), host);
  EXPECT_EQ(p.getPort(), 8080);
}

}  // namespace
