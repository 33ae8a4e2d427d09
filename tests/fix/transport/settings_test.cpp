// Reading the FIX settings from ConParams, and the message log's view of a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <orvo/fix/framer.h>
#include <orvo/fix/wire_writer.h>

#include <string>

#include <orvo/fix/codec.h>
#include <orvo/orvo.h>

#include "session/fix_codec.h"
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
  EXPECT_EQ(settings.resendRetry, std::chrono::milliseconds(5000));
  EXPECT_EQ(settings.gapTimeout, std::chrono::milliseconds(30000));
  EXPECT_EQ(settings.gapMaxMessages, 10000u);
  EXPECT_EQ(settings.gapMaxBytes, 16u * 1024 * 1024);
  EXPECT_FALSE(settings.gapReset);

  params.setUrl("fix:host", false, nullptr);
  params.setOptionalParameter(kSenderCompId, "A/B");
  params.setOptionalParameter(kTargetCompId, "EXCH");
  params.setOptionalParameter(kBeginString, "FIXT.1.1");
  params.setOptionalParameter(kHeartbeatInterval, "1");
  params.setOptionalParameter(kResetOnLogon, "y");
  params.setOptionalParameter(kReconnect, "Y");
  params.setOptionalParameter(kIoThreads, "4");
  params.setOptionalParameter(kGapMaxMessages, "50");
  params.setOptionalParameter(kGapReset, "Y");
  settings = readSettings(params);
  EXPECT_TRUE(settings.gapReset);
  EXPECT_EQ(settings.gapMaxMessages, 50u);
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
      {kRefuseUnknownFields, "refuse", kRefuseUnknownFields},
      {kReconnectMinDelay, "0", kReconnectMinDelay},
      {kResendRetry, "0", kResendRetry},
      {kGapTimeout, "never", kGapTimeout},
      {kGapMaxMessages, "0", kGapMaxMessages},
      {kGapMaxBytes, "100", kGapMaxBytes},
      {kGapReset, "reset", kGapReset},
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

TEST(FixSettings, DecodingChoicesReachTheCodec) {
  // A NewOrderSingle with an unknown 3000, one with a user-defined 5001, and a type FIX 4.4
  // does not have.
  const auto wire = [](const char* type, const char* tag) {
    UniversalMessage m(nullptr, type);
    m.setValue("35", type);
    m.setValue("11", "ORD-1");
    if (tag != nullptr) m.setValue(tag, "X");
    std::string out;
    EXPECT_TRUE(orvo::fix::encode(m, orvo::fix::Dictionary::fix44(), out));
    return out;
  };
  const std::string unknown = wire("D", "3000");
  const std::string user = wire("D", "5001");
  const std::string type = wire("U9", nullptr);
  struct Case {
    const char* setting;  // set to Y; null for none
    const std::string& wire;
    orvo::fix::Error error;
  };
  const Case cases[] = {
      {nullptr, unknown, orvo::fix::Error::none},
      {nullptr, user, orvo::fix::Error::none},
      {nullptr, type, orvo::fix::Error::none},
      {kRefuseUnknownFields, unknown, orvo::fix::Error::unknown_field},
      {kRefuseUnknownFields, user, orvo::fix::Error::none},
      {kRefuseUserDefinedFields, user, orvo::fix::Error::unknown_field},
      {kRefuseUserDefinedFields, unknown, orvo::fix::Error::none},
      {kRefuseUnknownMessages, type, orvo::fix::Error::unknown_msg_type},
      {kUnknownFieldsStayInGroups, unknown, orvo::fix::Error::none},
  };
  for (const Case& c : cases) {
    ConParams params = goodParams();
    if (c.setting != nullptr) params.setOptionalParameter(c.setting, "Y");
    const Settings settings = readSettings(params);
    EXPECT_EQ(settings.decoding.unknown_in_group == orvo::fix::UnknownInGroup::stay_in_entry,
              c.setting == kUnknownFieldsStayInGroups);
    FixCodec codec(settings.beginString, settings.application, settings.session, settings.decoding);
    UniversalMessage out;
    EXPECT_EQ(codec.decode(c.wire, out).error, c.error)
        << (c.setting != nullptr ? c.setting : "defaults") << ": " << c.wire;
  }
}

// A file of its own in the temporary folder, for test programs that run side by side.
std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path =
      ::testing::TempDir() + "/orvo-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + name;
  std::ofstream(path) << text;
  return path;
}

// A venue's FIX 4.4 dictionary: NewOrderSingle with a group of its own fields (5000+).
const char kVenueXml[] =
    "<fix type='FIX' major='4' minor='4'>\n"
    " <header><field name='BeginString' required='Y'/><field name='BodyLength' required='Y'/>"
    "<field name='MsgType' required='Y'/><field name='SenderCompID' required='Y'/></header>\n"
    " <trailer><field name='CheckSum' required='Y'/></trailer>\n"
    " <messages><message name='NewOrderSingle' msgtype='D' msgcat='app'>"
    "<field name='ClOrdID' required='Y'/><group name='NoVenueTags' required='N'>"
    "<field name='VenueTag' required='N'/><field name='VenueValue' required='N'/></group>"
    "</message></messages>\n"
    " <fields><field number='8' name='BeginString' type='STRING'/>"
    "<field number='9' name='BodyLength' type='LENGTH'/>"
    "<field number='35' name='MsgType' type='STRING'/>"
    "<field number='49' name='SenderCompID' type='STRING'/>"
    "<field number='10' name='CheckSum' type='STRING'/>"
    "<field number='11' name='ClOrdID' type='STRING'/>"
    "<field number='5000' name='NoVenueTags' type='NUMINGROUP'/>"
    "<field number='5001' name='VenueTag' type='STRING'/>"
    "<field number='5002' name='VenueValue' type='STRING'/></fields>\n"
    "</fix>\n";

TEST(FixSettings, AVenuesDictionaryIsUsedAndABadOneRefusedWithItsFileAndLine) {
  if (!orvo::fix::Dictionary::can_load_xml()) GTEST_SKIP() << "this build reads no XML";
  const std::string venue = writeFile("venue44.xml", kVenueXml);
  ConParams params = goodParams();
  params.setOptionalParameter(kDictionary, venue.c_str());
  const Settings settings = readSettings(params);
  FixCodec codec(settings.beginString, settings.application, settings.session);
  UniversalMessage order(nullptr, "D");
  order.setValue("8", "FIX.4.4");
  order.setValue("35", "D");
  order.setValue("49", "CLIENT");
  order.setValue("11", "ORD-1");
  UniversalFieldGroup entry;
  entry.setValue("5001", "desk");
  entry.setValue("5002", "7");
  UniversalFieldGroupList list;
  list.put(&entry);
  order.setValue("5000", &list);
  std::string wire;
  const orvo::fix::Result encoded = codec.encode(order, wire);
  ASSERT_TRUE(encoded) << SessionLayer::describe(encoded);
  UniversalMessage back;
  const orvo::fix::Result decoded = codec.decode(wire, back);
  ASSERT_TRUE(decoded) << SessionLayer::describe(decoded);
  ASSERT_NE(back.getValueList("5000"), nullptr) << "the venue's group";

  const std::string broken = writeFile("broken.xml",
                                       "<fix type='FIX' major='4' minor='4'>\n"
                                       " <fields>\n"
                                       "  <field number='x' name='Bad'/>\n");
  struct Case {
    const char* name;
    std::string value;
    const char* begin_string;
    std::string named;  // what the refusal must say
  };
  const Case cases[] = {
      {kDictionary, broken, "FIX.4.4", broken + ":3: "},
      {kDictionary, "/nonexistent/venue.xml", "FIX.4.4", "cannot open /nonexistent/venue.xml"},
      {kDictionary, venue, "FIX.4.2", "is FIX.4.4, the session FIX.4.2"},
      {kTransportDictionary, venue, "FIX.4.4", "for FIXT.1.1 sessions only"},
  };
  for (const Case& c : cases) {
    ConParams bad = goodParams();
    bad.setOptionalParameter(kBeginString, c.begin_string);
    bad.setOptionalParameter(c.name, c.value.c_str());
    try {
      readSettings(bad);
      ADD_FAILURE() << c.named << ": accepted";
    } catch (GenericException* e) {
      const std::string message = e->getMessage();
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      delete e;
    }
  }
  std::remove(venue.c_str());
  std::remove(broken.c_str());
}

TEST(FixMessageLog, ShowsSohAsBarsAndMasksSecretsAsAMessageThatStillReads) {
  std::string wire;
  orvo::fix::WireWriter writer(wire);
  writer.begin("FIX.4.4");
  writer.add(35, "A");
  writer.add_data(95, 96, "1234");
  writer.add(553, "trader");
  writer.add(554, "hunter2");
  writer.add(925, "new");
  ASSERT_TRUE(writer.finish());
  const std::string line = MessageLog::render(wire);
  EXPECT_NE(line.find("|35=A|95=3|96=***|553=trader|554=***|925=***|10="), std::string::npos)
      << line;
  EXPECT_EQ(line.find("hunter2"), std::string::npos);
  // BodyLength and CheckSum were made for the masked message: orvo-fix print reads the line.
  std::string back = line;
  std::replace(back.begin(), back.end(), '|', '\x01');
  back += '\x01';
  std::size_t size = 0;
  EXPECT_TRUE(orvo::fix::check_frame(back, size)) << line;
}

TEST(FixMessageLog, NamesEachFieldUnderItsLineWhenAskedAndMasksSecretsThereToo) {
  const std::string body =
      "35=A|49=C|56=E|34=1|52=20240301-09:30:00|98=0|108=30|553=trader|"
      "554=hunter2|384=1|372=D|";
  std::string wire = "8=FIX.4.4|9=" + std::to_string(body.size()) + "|" + body;
  for (char& c : wire) c = c == '|' ? '\x01' : c;
  unsigned sum = 0;
  for (const char c : wire) sum += static_cast<unsigned char>(c);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "10=%03u\x01", sum % 256);
  wire += checksum;
  const std::string stem =
      "names-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const FixCodec codec("FIX.4.4");
  {
    MessageLog log(::testing::TempDir(), stem, &codec);
    log.sent(wire);
  }
  const std::string path = ::testing::TempDir() + "/" + stem + ".messages.log";
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  for (const char* line : {"\n    MsgType(35)=LOGON(A)\n", "\n    Password(554)=***\n",
                           "\n    NoMsgTypes(384)=1\n      RefMsgType(372)=D\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace orvo::fix::transport
