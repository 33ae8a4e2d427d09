// GenericSessionStatus records, the status name table, and the message table with its English
// defaults (no localisation module is reachable from this test).
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <memory>
#include <string>

#include "orvo/status.h"

namespace {

using TextSetter = void (GenericSessionStatus::*)(const char*);
using TextGetter = const char* (GenericSessionStatus::*)() const;

struct TextField {
  const char* name;
  TextSetter set;
  TextGetter get;
};

const TextField kTextFields[] = {
    {"connection name", &GenericSessionStatus::setConnectionName,
     &GenericSessionStatus::getConnectionName},
    {"protocol name", &GenericSessionStatus::setProtocolName,
     &GenericSessionStatus::getProtocolName},
    {"secure protocol string", &GenericSessionStatus::setSecureProtocolString,
     &GenericSessionStatus::getSecureProtocolString},
    {"status name", &GenericSessionStatus::setStatusName,
     static_cast<TextGetter>(&GenericSessionStatus::getStatusName)},
    {"status message", &GenericSessionStatus::setStatusMessage,
     static_cast<TextGetter>(&GenericSessionStatus::getStatusMessage)},
};

// A record with every field set, its exception an AuthenticationException.
void fill(GenericSessionStatus& status, int statusCode) {
  status.setQueueSize(42);
  status.setConnectionName("primary");
  status.setProtocolName(ISessionStatus::CONNECT_TCP);
  status.setSecureProtocolString(ISessionStatus::CONNECT_SECURE);
  status.setStatusCode(statusCode);
  status.setStatusName("Error");
  status.setStatusMessage("Login failed.");
  status.setStatusMessageID(ISessionStatus::MSGCODE_LOGINFAILED);
  AuthenticationException cause("bad password", 401);
  status.setErrorException(&cause);
}

void expectFilled(const GenericSessionStatus& status) {
  EXPECT_EQ(status.getQueueSize(), 42);
  EXPECT_STREQ(status.getConnectionName(), "primary");
  EXPECT_STREQ(status.getProtocolName(), "TCP");
  EXPECT_STREQ(status.getSecureProtocolString(), "S");
  EXPECT_STREQ(status.getStatusName(), "Error");
  EXPECT_STREQ(status.getStatusMessage(), "Login failed.");
  EXPECT_EQ(status.getStatusMessageID(), 11);
}

}  // namespace

TEST(GenericSessionStatus, StartsEmpty) {
  const GenericSessionStatus status;
  EXPECT_EQ(status.getStatusCode(), 0);
  EXPECT_EQ(status.getQueueSize(), 0);
  EXPECT_EQ(status.getStatusMessageID(), 0);
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ((status.*field.get)(), nullptr);
  }
  EXPECT_EQ(status.getErrorException(), nullptr);
}

TEST(GenericSessionStatus, TextSettersCopyAndNullClears) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.name);
    GenericSessionStatus status;
    char text[] = "Connecting";
    (status.*field.set)(text);
    text[0] = 'X';
    EXPECT_STREQ((status.*field.get)(), "Connecting");
    EXPECT_NE((status.*field.get)(), text);
    (status.*field.set)(nullptr);
    EXPECT_EQ((status.*field.get)(), nullptr);
  }
}

// Issue 6: a setter given the record's own text used to read it after releasing it.
TEST(GenericSessionStatus, TextSettersAcceptTheRecordsOwnText) {
  for (const TextField& field : kTextFields) {
    SCOPED_TRACE(field.name);
    GenericSessionStatus status;
    (status.*field.set)("Disconnecting");
    (status.*field.set)((status.*field.get)());
    EXPECT_STREQ((status.*field.get)(), "Disconnecting");
    (status.*field.set)((status.*field.get)() + 3);  // a tail of its own text
    EXPECT_STREQ((status.*field.get)(), "connecting");
  }
}

TEST(GenericSessionStatus, NumbersAreStoredUnchanged) {
  GenericSessionStatus status;
  status.setQueueSize(-7);
  status.setStatusCode(INT_MIN);
  status.setStatusMessageID(INT_MAX);
  EXPECT_EQ(status.getQueueSize(), -7);
  EXPECT_EQ(status.getStatusCode(), INT_MIN);
  EXPECT_EQ(status.getStatusMessageID(), INT_MAX);
}

TEST(GenericSessionStatus, ErrorExceptionShowsOnlyUnderCode15) {
  GenericSessionStatus status;
  {
    auto cause = std::make_unique<AuthenticationException>("bad password", 401);
    status.setErrorException(cause.get());
  }  // the caller's exception is gone; the record's clone is not
  status.setStatusCode(15);
  GenericException* held = status.getErrorException();
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->getMessage(), "bad password");
  EXPECT_EQ(held->getErrorCode(), 401);
  EXPECT_NE(dynamic_cast<AuthenticationException*>(held), nullptr);  // clone keeps the kind

  status.setStatusCode(-2);
  EXPECT_EQ(status.getErrorException(), nullptr);
  status.setStatusCode(15);
  EXPECT_EQ(status.getErrorException(), held);

  status.setErrorException(nullptr);
  EXPECT_EQ(status.getErrorException(), nullptr);
}

TEST(GenericSessionStatus, SettingItsOwnExceptionLeavesAnEqualCopy) {
  GenericSessionStatus status;
  GenericException cause("timeout", 3);
  status.setErrorException(&cause);
  status.setStatusCode(15);
  status.setErrorException(status.getErrorException());
  ASSERT_NE(status.getErrorException(), nullptr);
  EXPECT_STREQ(status.getErrorException()->getMessage(), "timeout");
  EXPECT_EQ(status.getErrorException()->getErrorCode(), 3);
}

TEST(GenericSessionStatus, CopyHoldsItsOwnTextsAndClone) {
  GenericSessionStatus original;
  fill(original, 3);
  GenericSessionStatus copy(original);
  expectFilled(copy);
  EXPECT_EQ(copy.getStatusCode(), 3);
  EXPECT_NE(copy.getConnectionName(), original.getConnectionName());
  EXPECT_EQ(copy.getErrorException(), nullptr);  // code 3 hides it

  copy.setStatusCode(15);
  original.setStatusCode(15);
  ASSERT_NE(copy.getErrorException(), nullptr);
  EXPECT_NE(copy.getErrorException(), original.getErrorException());
  EXPECT_STREQ(copy.getErrorException()->getMessage(), "bad password");
  original.setErrorException(nullptr);
  EXPECT_STREQ(copy.getErrorException()->getMessage(), "bad password");
}

TEST(GenericSessionStatus, AssignmentReplacesEveryField) {
  GenericSessionStatus source;
  fill(source, 15);
  GenericSessionStatus target;
  target.setQueueSize(1);
  target.setConnectionName("old");
  GenericException oldCause("old", 1);
  target.setErrorException(&oldCause);
  target = source;
  expectFilled(target);
  ASSERT_NE(target.getErrorException(), nullptr);
  EXPECT_NE(target.getErrorException(), source.getErrorException());
  EXPECT_STREQ(target.getErrorException()->getMessage(), "bad password");

  target = GenericSessionStatus();  // empty fields clear the target's
  EXPECT_EQ(target.getConnectionName(), nullptr);
  EXPECT_EQ(target.getStatusCode(), 0);
  target.setStatusCode(15);
  EXPECT_EQ(target.getErrorException(), nullptr);
}

TEST(GenericSessionStatus, SelfAssignmentChangesNothing) {
  GenericSessionStatus status;
  fill(status, 15);
  const char* name = status.getConnectionName();
  GenericException* held = status.getErrorException();
  GenericSessionStatus& alias = status;
  status = alias;
  expectFilled(status);
  EXPECT_EQ(status.getConnectionName(), name);
  EXPECT_EQ(status.getErrorException(), held);
}

TEST(SessionStatusConstants, HaveTheirValues) {
  const int codes[] = {
      ISessionStatus::MSGCODE_NONE,
      ISessionStatus::MSGCODE_SENDINGREQUEST,
      ISessionStatus::MSGCODE_COMMBROKEN,
      ISessionStatus::MSGCODE_TIMEOUT,
      ISessionStatus::MSGCODE_REQFAILED,
      ISessionStatus::MSGCODE_REQSENT,
      ISessionStatus::MSGCODE_CMDFAILED,
      ISessionStatus::MSGCODE_COMMRESTORE,
      ISessionStatus::MSGCODE_COMMRESTORED,
      ISessionStatus::MSGCODE_CONNECTING,
      ISessionStatus::MSGCODE_CONNFAILED,
      ISessionStatus::MSGCODE_LOGINFAILED,
      ISessionStatus::MSGCODE_CONNECTED,
      ISessionStatus::MSGCODE_DISCONNECTING,
      ISessionStatus::MSGCODE_SESSNCLOSED,
      ISessionStatus::MSGCODE_COMMNOTINIT,
      ISessionStatus::MSGCODE_ASYNCFAILD,
      ISessionStatus::MSGCODE_SESSIONEXPIRED,
      ISessionStatus::MSGCODE_WRONGSEQNO,
      ISessionStatus::MSGCODE_EXTRA_AUTH_FAILED,
      ISessionStatus::MSGCODE_EXTRA_AUTH_STARTED,
      ISessionStatus::MSGCODE_RECONNETING,
  };
  for (int i = 0; i < static_cast<int>(std::size(codes)); ++i) EXPECT_EQ(codes[i], i);
  EXPECT_STREQ(ISessionStatus::CONNECT_HTTP, "HTTP");
  EXPECT_STREQ(ISessionStatus::CONNECT_TCP, "TCP");
  EXPECT_STREQ(ISessionStatus::CONNECT_SECURE, "S");
  EXPECT_STREQ(ISessionStatus::CONNECT_NONSECURE, " ");
}

TEST(SessionStatusNames, CoverMinus2To14AndAnswerUnknownElsewhere) {
  const char* const names[] = {
      "Error",          "Disconnected",  "Ready",      "Connecting", "Sending", "Receiving",
      "Processing",     "Disconnecting", "Logged In",  "Waiting",    "Expired", "Shutdown",
      "Forced relogin", "Connected",     "Logging in", "Attaching",  "Unknown",
  };
  for (int code = -2; code <= 14; ++code) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(GenericSessionStatus::getStatusName(code), names[code + 2]);
  }
  // Issue 6: codes near the ends of int must not wrap into the table.
  for (int code : {-3, 15, 1000, INT_MAX, INT_MAX - 1, INT_MIN, INT_MIN + 1}) {
    SCOPED_TRACE(code);
    EXPECT_STREQ(GenericSessionStatus::getStatusName(code), "Unknown");
  }
}

TEST(SessionStatusMessages, EmptyUntilFilledAndAfterClearing) {
  EXPECT_EQ(GenericSessionStatus::getStatusMessage(5), nullptr);
  GenericSessionStatus::clearMessageTable();  // before any fill: harmless
  ASSERT_TRUE(GenericSessionStatus::initMessageTable());
  EXPECT_STREQ(GenericSessionStatus::getStatusMessage(5), "Request sent.");
  GenericSessionStatus::clearMessageTable();
  GenericSessionStatus::clearMessageTable();
  EXPECT_EQ(GenericSessionStatus::getStatusMessage(5), nullptr);
  EXPECT_EQ(GenericSessionStatus::getStatusMessage(0), nullptr);
}

// What a client sees without a localisation module: an English sentence for every message code
// a status can carry, the empty text for MSGCODE_NONE, and that empty text again for any code
// outside the table.
TEST(SessionStatusMessages, FillWithTheEnglishDefaults) {
  ASSERT_TRUE(GenericSessionStatus::initMessageTable());
  ASSERT_TRUE(GenericSessionStatus::initMessageTable());  // a refill replaces the texts
  EXPECT_STREQ(GenericSessionStatus::getStatusMessage(ISessionStatus::MSGCODE_NONE), "");
  for (int code = ISessionStatus::MSGCODE_SENDINGREQUEST;
       code <= ISessionStatus::MSGCODE_RECONNETING; ++code) {
    SCOPED_TRACE(code);
    const char* text = GenericSessionStatus::getStatusMessage(code);
    ASSERT_NE(text, nullptr);
    const std::string sentence(text);
    ASSERT_FALSE(sentence.empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(sentence.front())));
    EXPECT_EQ(sentence.back(), '.');
  }
  // The texts a client shows for the usual steps of a session.
  EXPECT_STREQ(GenericSessionStatus::getStatusMessage(ISessionStatus::MSGCODE_CONNECTED),
               "Connected to the Server.");
  EXPECT_STREQ(GenericSessionStatus::getStatusMessage(ISessionStatus::MSGCODE_LOGINFAILED),
               "Login failed.");
  EXPECT_STREQ(GenericSessionStatus::getStatusMessage(ISessionStatus::MSGCODE_REQSENT),
               "Request sent.");
  for (int code : {ISessionStatus::MSGCODE_RECONNETING + 1, -1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(GenericSessionStatus::getStatusMessage(code),
              GenericSessionStatus::getStatusMessage(ISessionStatus::MSGCODE_NONE));
  }
  GenericSessionStatus::clearMessageTable();
}
