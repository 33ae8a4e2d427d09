// Reading the FIX settings from ConParams, and the message log's view of a message.
#include <gtest/gtest.h>

#include <string>

#include <orvo/orvo.h>

#include "session/message_log.h"
#include "session/settings.h"

namespace orvo::fix::transport {
namespace {

ConParams goodParams() {
  ConParams params;
  params.setUrl("FIX:127.0.0.1:9000", false, nullptr);
  params.setUid("trader");
  params.setUpwd("hunter2");
  params.setOptionalParameter(kSenderCompId, "CLIENT");
  params.setOptionalParameter(kTargetCompId, "EXCH");
  return params;
}

TEST(FixSettings, DefaultsAndGivenValues) {
  ConParams params = goodParams();
  Settings settings = readSettings(params);
  EXPECT_EQ(settings.ioThreads, 1);
  EXPECT_EQ(settings.beginString, "FIX.4.4");
  EXPECT_EQ(settings.heartbeatSeconds, 30);
  EXPECT_FALSE(settings.resetOnLogon);
  EXPECT_EQ(settings.username, "trader");
  EXPECT_EQ(settings.password, "hunter2");
  EXPECT_EQ(settings.fileStem(), "FIX.4.4-CLIENT-EXCH");

  params.setUrl("fix:host", false, nullptr);
  params.setOptionalParameter(kSenderCompId, "A/B");
  params.setOptionalParameter(kTargetCompId, "EXCH");
  params.setOptionalParameter(kBeginString, "FIXT.1.1");
  params.setOptionalParameter(kHeartbeatInterval, "1");
  params.setOptionalParameter(kResetOnLogon, "y");
  params.setOptionalParameter(kReconnect, "Y");
  params.setOptionalParameter(kIoThreads, "4");
  settings = readSettings(params);
  EXPECT_EQ(settings.ioThreads, 4);
  EXPECT_EQ(settings.defaultApplVerId, "9");
  EXPECT_EQ(settings.heartbeatSeconds, 1);
  EXPECT_TRUE(settings.resetOnLogon);
  EXPECT_TRUE(settings.reconnect);
  EXPECT_EQ(settings.fileStem(), "FIXT.1.1-A_B-EXCH") << "no path separators in file names";
}

TEST(FixSettings, BadSettingsAreRefusedByName) {
  struct Case {
    const char* name;
    const char* value;
    const char* named;  // what the message must mention
  };
  const Case cases[] = {
      {kSenderCompId, "", kSenderCompId},
      {kTargetCompId, nullptr, kTargetCompId},
      {kBeginString, "FIX.4.0", kBeginString},
      {kHeartbeatInterval, "-1", kHeartbeatInterval},
      {kHeartbeatInterval, "30s", kHeartbeatInterval},
      {kResetOnLogon, "yes", kResetOnLogon},
      {kReconnectMinDelay, "0", kReconnectMinDelay},
      {kSenderCompId,
       "A\x01"
       "B",
       kSenderCompId},
  };
  for (const Case& c : cases) {
    ConParams params = goodParams();
    params.setOptionalParameter(c.name, c.value);
    if (c.value == nullptr) params.getOptionalParameters()->remove(c.name);
    try {
      readSettings(params);
      ADD_FAILURE() << c.name << " accepted";
    } catch (GenericException* e) {
      EXPECT_NE(dynamic_cast<IllegalRequestException*>(e), nullptr);
      EXPECT_NE(std::string(e->getMessage()).find(c.named), std::string::npos) << e->getMessage();
      delete e;
    }
  }
  ConParams other = goodParams();
  other.setUrl("loopback:host:1", false, nullptr);
  ConParams noHost = goodParams();
  noHost.setHost("");
  ConParams badPassword = goodParams();
  badPassword.setUpwd("hunter2\x01");
  for (ConParams* params : {&other, &noHost, &badPassword}) {
    try {
      readSettings(*params);
      ADD_FAILURE() << "accepted";
    } catch (GenericException* e) {
      EXPECT_EQ(std::string(e->getMessage()).find("hunter2"), std::string::npos);
      delete e;
    }
  }
}

TEST(FixMessageLog, ShowsSohAsBarsAndMasksSecrets) {
  const std::string wire =
      "8=FIX.4.4\x01"
      "35=A\x01"
      "553=trader\x01"
      "554=hunter2\x01"
      "925=new\x01"
      "96=1234\x01"
      "10=000\x01";
  EXPECT_EQ(MessageLog::render(wire), "8=FIX.4.4|35=A|553=trader|554=***|925=***|96=***|10=000|");
}

}  // namespace
}  // namespace orvo::fix::transport
