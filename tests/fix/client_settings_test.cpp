// The client's QuickFIX-style session file: what it reads, and each refusal naming the line.
#include <gtest/gtest.h>

#include <string>

#include <orvo/fix/client.h>

namespace {

using orvo::fix::ClientError;
using orvo::fix::ClientSettings;

TEST(ClientSettingsFile, ReadsKeysInAnyCaseTheSessionOverTheDefaults) {
  const ClientSettings s = ClientSettings::from_text(
      "# the trader's session\n"
      "[DEFAULT]\n"
      "ConnectionType=initiator\n"
      "HeartBtInt=30\n"
      "StartTime=00:00:00\n"
      "[SESSION]\n"
      "beginstring = FIX.4.2\r\n"
      "SENDERCOMPID=CLIENT1\n"
      "TargetCompID=EXCH\n"
      "SocketConnectHost=::1\n"
      "SocketConnectPort=9878\n"
      "heartbtint=5\n"
      "ReconnectInterval=2\n"
      "CheckMessages=N\n"
      "Timeout=2500\n");
  EXPECT_EQ(s.begin_string, "FIX.4.2");
  EXPECT_EQ(s.sender_comp_id, "CLIENT1");
  EXPECT_EQ(s.target_comp_id, "EXCH");
  EXPECT_EQ(s.url, "FIX:[::1]:9878");
  EXPECT_EQ(s.heartbeat_seconds, 5);
  EXPECT_TRUE(s.reconnect);
  EXPECT_FALSE(s.check_messages);
  EXPECT_EQ(s.timeout.count(), 2500);
}

TEST(ClientSettingsFile, RefusalsNameTheLineAndTheNearestKnownKey) {
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"[SESSION]\nHeartBeatInt=30\n",
       "trader.cfg:2: unknown key HeartBeatInt (did you mean HeartBtInt?)"},
      {"[SESSION]\nSenderCompId=A\nTargetCompIDD=B\n",
       "trader.cfg:3: unknown key TargetCompIDD (did you mean TargetCompID?)"},
      {"[SESSION]\nColour=blue\n", "trader.cfg:2: unknown key Colour"},
      {"[SESSION]\nPassword=hunter2\n", "trader.cfg:2: passwords are not kept in settings files"},
      {"[SESSION]\nHeartBtInt=30s\n", "trader.cfg:2: \"30s\" is not a whole number from 0 to 3600"},
      {"[SESSION]\nResetOnLogon=yes\n", "trader.cfg:2: \"yes\" is not Y or N"},
      {"[SESSION]\nConnectionType=acceptor\n", "trader.cfg:2: a client is an initiator"},
      {"[SESSION]\n[SESSION]\n", "trader.cfg:2: a second [SESSION]"},
      {"HeartBtInt=30\n", "trader.cfg:1: a setting before [DEFAULT] or [SESSION]"},
      {"[SESSION]\nSocketConnectHost=h\n", "SocketConnectHost without SocketConnectPort"},
      {"[DEFAULT]\n", "no [SESSION] section"},
  };
  for (const auto& c : cases) {
    try {
      ClientSettings::from_text(c.text, "trader.cfg");
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const ClientError& e) {
      EXPECT_EQ(e.kind(), orvo::fix::ClientErrorKind::settings);
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
    }
  }
}

}  // namespace
