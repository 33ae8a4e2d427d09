// IFixDefs: the protocol constants are exported as data with exactly their values.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "orvo/fixdefs.h"

namespace {

// Each group of integer codes, listed in order of declaration, counts up by one from its first
// value. The addresses are taken, so every constant must be defined in the library.
TEST(FixDefs, IntegerGroupsCountUpFromTheirFirstValue) {
  struct Group {
    const char* name;
    int first;
    std::vector<const int*> codes;
  };
  const Group groups[] = {
      {"MDUPDATEACTION",
       0,
       {&IFixDefs::MDUPDATEACTION_ADD, &IFixDefs::MDUPDATEACTION_UPDATE,
        &IFixDefs::MDUPDATEACTION_DELETE}},
      {"QUOTETYPE", 0, {&IFixDefs::QUOTETYPE_INDICATIVE, &IFixDefs::QUOTETYPE_TRADEABLE}},
      {"TRADSESMODE",
       1,
       {&IFixDefs::TRADSESMODE_TESTING, &IFixDefs::TRADSESMODE_SIMULATED,
        &IFixDefs::TRADSESMODE_PRODUCTION}},
      {"TRADSESSTATUS",
       0,
       {&IFixDefs::TRADSESSTATUS_UNKNOWN, &IFixDefs::TRADSESSTATUS_HALTED,
        &IFixDefs::TRADSESSTATUS_OPEN, &IFixDefs::TRADSESSTATUS_CLOSED,
        &IFixDefs::TRADSESSTATUS_PREOPEN, &IFixDefs::TRADSESSTATUS_PRECLOSE,
        &IFixDefs::TRADSESSTATUS_REQUESTREJECTED}},
      {"USERSTATUS",
       1,
       {&IFixDefs::USERSTATUS_LOGGEDIN, &IFixDefs::USERSTATUS_NOTLOGGEDIN,
        &IFixDefs::USERSTATUS_USERNOTRECOGNISED, &IFixDefs::USERSTATUS_PASSWORDINCORRECT,
        &IFixDefs::USERSTATUS_PASSWORDCHANGED, &IFixDefs::USERSTATUS_OTHER}},
      {"BUSINESSREJECTREASON",
       0,
       {&IFixDefs::BUSINESSREJECTREASON_OTHER, &IFixDefs::BUSINESSREJECTREASON_UNKNOWN_ID,
        &IFixDefs::BUSINESSREJECTREASON_UNKNOWN_SECURITY,
        &IFixDefs::BUSINESSREJECTREASON_UNSUPPORTED_MESSAGE_TYPE,
        &IFixDefs::BUSINESSREJECTREASON_APPLICATION_NOT_AVAILABLE,
        &IFixDefs::BUSINESSREJECTREASON_CONDITIONALLY_REQUIRED_FIELD_MISSING,
        &IFixDefs::BUSINESSREJECTREASON_NOT_AUTHORIZED}},
      {"URGENCY",
       0,
       {&IFixDefs::URGENCY_NORMAL, &IFixDefs::URGENCY_FLASH, &IFixDefs::URGENCY_BACKGROUND}},
      {"ORVOCONTINUOUS",
       0,
       {&IFixDefs::ORVOCONTINUOUS_SINGLE, &IFixDefs::ORVOCONTINUOUS_PACKET,
        &IFixDefs::ORVOCONTINUOUS_END}},
      {"ORVOREQUESTREJECTREASON",
       0,
       {&IFixDefs::ORVOREQUESTREJECTREASON_UNKNOWN, &IFixDefs::ORVOREQUESTREJECTREASON_GENERIC,
        &IFixDefs::ORVOREQUESTREJECTREASON_DATA_NOT_FOUND,
        &IFixDefs::ORVOREQUESTREJECTREASON_TRADING_SESSION_NOT_FOUND,
        &IFixDefs::ORVOREQUESTREJECTREASON_OTHER}},
      {"ORVOTIMINGINTERVAL",
       0,
       {&IFixDefs::ORVOTIMINGINTERVAL_TICK, &IFixDefs::ORVOTIMINGINTERVAL_MIN1,
        &IFixDefs::ORVOTIMINGINTERVAL_MIN5, &IFixDefs::ORVOTIMINGINTERVAL_MIN15,
        &IFixDefs::ORVOTIMINGINTERVAL_MIN30, &IFixDefs::ORVOTIMINGINTERVAL_HOUR1,
        &IFixDefs::ORVOTIMINGINTERVAL_DAY1, &IFixDefs::ORVOTIMINGINTERVAL_WEEK1,
        &IFixDefs::ORVOTIMINGINTERVAL_MONTH1}},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    for (std::size_t i = 0; i < g.codes.size(); ++i) {
      EXPECT_EQ(*g.codes[i], g.first + static_cast<int>(i)) << "code " << i;
    }
  }
}

TEST(FixDefs, TextCodesHaveTheirValues) {
  struct Group {
    const char* name;
    std::vector<std::pair<const char* const*, const char*>> codes;
  };
  const Group groups[] = {
      {"MDENTRYTYPE",
       {{&IFixDefs::MDENTRYTYPE_BID, "0"},
        {&IFixDefs::MDENTRYTYPE_ASK, "1"},
        {&IFixDefs::MDENTRYTYPE_BIDOPEN, "4"},
        {&IFixDefs::MDENTRYTYPE_BIDCLOSE, "5"},
        {&IFixDefs::MDENTRYTYPE_HIGH, "7"},
        {&IFixDefs::MDENTRYTYPE_LOW, "8"},
        {&IFixDefs::MDENTRYTYPE_ASKOPEN, "B"},
        {&IFixDefs::MDENTRYTYPE_ASKCLOSE, "C"},
        {&IFixDefs::MDENTRYTYPE_BIDHIGH, "D"},
        {&IFixDefs::MDENTRYTYPE_BIDLOW, "E"},
        {&IFixDefs::MDENTRYTYPE_ASKHIGH, "F"},
        {&IFixDefs::MDENTRYTYPE_ASKLOW, "G"},
        {&IFixDefs::MDENTRYTYPE_VOLUME, "H"}}},
      {"MDREQREJREASON",
       {{&IFixDefs::MDREQREJREASON_UNKNOWNSYMBOL, "0"},
        {&IFixDefs::MDREQREJREASON_DUPLICATEDMDREQID, "1"},
        {&IFixDefs::MDREQREJREASON_PERMISSIONS, "3"},
        {&IFixDefs::MDREQREJREASON_SUBSCRIPTIONREQUESTTYPE, "4"},
        {&IFixDefs::MDREQREJREASON_MDENTRYTYPE, "8"},
        {&IFixDefs::MDREQREJREASON_TRADINGSESSIONID, "9"},
        {&IFixDefs::MDREQREJREASON_UNSUPPORTEDSCOPE, "A"}}},
      {"QUOTECONDITION",
       {{&IFixDefs::QUOTECONDITION_ACTIVE, "A"}, {&IFixDefs::QUOTECONDITION_INACTIVE, "B"}}},
      {"SUBSCRIPTIONREQUESTTYPE",
       {{&IFixDefs::SUBSCRIPTIONREQUESTTYPE_SNAPSHOT, "0"},
        {&IFixDefs::SUBSCRIPTIONREQUESTTYPE_SUBSCRIBE, "1"},
        {&IFixDefs::SUBSCRIPTIONREQUESTTYPE_UNSUBSCRIBE, "2"}}},
      {"ORVOTIMINGINTERVALEX",
       {{&IFixDefs::ORVOTIMINGINTERVALEX_H2, "h2"},
        {&IFixDefs::ORVOTIMINGINTERVALEX_H3, "h3"},
        {&IFixDefs::ORVOTIMINGINTERVALEX_H4, "h4"},
        {&IFixDefs::ORVOTIMINGINTERVALEX_H6, "h6"},
        {&IFixDefs::ORVOTIMINGINTERVALEX_H8, "h8"}}},
  };
  std::set<const void*> addresses;
  for (const Group& g : groups) {
    SCOPED_TRACE(g.name);
    std::set<std::string> seen;
    for (const auto& [constant, expected] : g.codes) {
      ASSERT_NE(*constant, nullptr);
      EXPECT_STREQ(*constant, expected);
      EXPECT_TRUE(seen.insert(*constant).second) << "repeated " << expected;
      EXPECT_TRUE(addresses.insert(constant).second);  // shared values stay separate constants
    }
  }
  EXPECT_EQ(addresses.size(), 30u);
  EXPECT_STREQ(IFixDefs::MDENTRYTYPE_BID, IFixDefs::SUBSCRIPTIONREQUESTTYPE_SNAPSHOT);
}

TEST(FixDefs, ChannelsAreOneBitEachAndTradingDataIsAllButMarketData) {
  const long* const channels[] = {
      &IFixDefs::CHANNEL_MARKET_DATA,
      &IFixDefs::CHANNEL_EXECUTION_REPORT,
      &IFixDefs::CHANNEL_POSITION_REPORT,
      &IFixDefs::CHANNEL_COLLATERAL_REPORT,
      &IFixDefs::CHANNEL_EMAIL,
      &IFixDefs::CHANNEL_NEWS,
      &IFixDefs::CHANNEL_TRADING_SESSION_STATUS,
      &IFixDefs::CHANNEL_SECURITY_STATUS,
      &IFixDefs::CHANNEL_RFQ,
      &IFixDefs::CHANNEL_OTHER,
  };
  long all = 0;
  for (int bit = 0; bit < 10; ++bit) {
    SCOPED_TRACE(bit);
    EXPECT_EQ(*channels[bit], 1L << bit);
    all |= *channels[bit];
  }
  EXPECT_EQ(all, 1023);
  EXPECT_EQ(IFixDefs::CHANNEL_SETTING_DEFAULT, 0);
  EXPECT_EQ(IFixDefs::CHANNEL_TRADING_DATA, 1022);
  EXPECT_EQ(IFixDefs::CHANNEL_TRADING_DATA | IFixDefs::CHANNEL_MARKET_DATA, 1023);
  EXPECT_EQ(IFixDefs::CHANNEL_TRADING_DATA & IFixDefs::CHANNEL_MARKET_DATA, 0);
}

}  // namespace
