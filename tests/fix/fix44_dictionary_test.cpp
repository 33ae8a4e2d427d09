// The FIX 4.4 data dictionary shipped in data/fix, as QuickFIX reads it: it loads, and messages
// that use each repeating group where FIX 4.4 places it pass QuickFIX's full validation, while
// misplaced fields, wrong counts and missing required fields are caught.
#include <gtest/gtest.h>

#include <string>

#include "fix/fix44_peer.h"
#include "fix/fix_test_util.h"

namespace orvo_test {
namespace {

// A message of msg_type from CLIENT to VENUE: the standard header, body and the trailer's fields
// given with "|" for SOH, and 9 and 10 computed.
std::string frame(const std::string& msg_type, const std::string& body,
                  const std::string& trailer_fields = "") {
  // Header fields start at 35 because framed() puts 8 and 9 in front. The parts are joined as they
  // are, so a non-empty body must end with "|". For a heartbeat with "112=T1|" the header takes 54
  // bytes and the body 7, giving 9=61. A raw \x01 already in the body passes through unchanged.
  return orvo::fix::testing::framed("35=" + msg_type +
                                    "|49=CLIENT|56=VENUE|34=7|52=20240301-09:30:00.125|" + body +
                                    trailer_fields);
}

// The peer is built on the first call to fix44_peer() and shared by the tests in this program, so
// its load error can be read here at any time.
TEST(Fix44Dictionary, QuickFixLoadsIt) {
  EXPECT_EQ(fix44_peer().error(), "");
}

struct Case {
  // Printed on failure, to tell which row of the table broke.
  const char* what;
  const char* msg_type;
  // The fields after the standard header, with "|" for SOH. Counts and data lengths are written by
  // hand and must match what follows them.
  const char* body;
};

// Each message type, each listed group where FIX 4.4 places it, nested ones inside components.
const Case kValid[] = {
    {"Logon with NoMsgTypes and RawData holding SOH and '='", "A",
     "95=3|96=a\x01=|98=0|108=30|141=Y|384=2|372=D|385=S|372=8|385=R|553=user|554=secret|"},
    {"Heartbeat", "0", "112=T1|"},
    {"TestRequest", "1", "112=T1|"},
    {"ResendRequest", "2", "7=1|16=0|"},
    {"Reject", "3", "45=5|371=44|372=D|373=5|58=bad price|354=2|355=\x01\x01|"},
    {"SequenceReset", "4", "123=Y|36=20|"},
    {"Logout", "5", "58=bye|"},
    {"NewOrderSingle: Parties with PartySubIDs, NoSecurityAltID, NoAllocs with nested parties, "
     "NoTradingSessions, NoUnderlyings, NoStipulations",
     "D",
     "1=ACC|11=ORD-1|38=100|40=2|44=101.25|54=1|55=IBM|59=0|60=20240301-09:30:00|"
     "78=1|79=ALLOC|80=100|539=1|524=NP|525=D|538=1|804=1|545=NS|805=2|"
     "232=1|233=MINQTY|234=100|386=2|336=DAY|336=AFTER|"
     "453=2|448=BRK|447=D|452=1|802=2|523=S1|803=1|523=S2|803=2|448=TRD|447=D|452=11|"
     "454=1|455=US4592001014|456=4|"
     "711=1|311=IBM|457=1|458=U1|459=4|887=1|888=A|889=B|"},
    {"ExecutionReport: NoContraBrokers, NoMiscFees, NoLegs with leg stipulations, NoEvents", "8",
     "6=101.25|14=50|17=EX-1|31=101.25|32=50|37=O-1|39=1|54=1|55=IBM|150=F|151=50|"
     "136=2|137=1.5|139=1|137=0.25|139=7|382=1|375=CB|437=50|"
     "555=1|600=IBM|604=1|605=L1|687=50|683=1|688=X|689=Y|539=1|524=LP|"
     "864=1|865=1|866=20250101|"},
    {"OrderCancelReject", "9", "11=C-2|37=O-1|39=4|41=C-1|434=1|102=1|"},
    {"OrderCancelRequest", "F", "11=C-2|38=100|41=C-1|54=1|55=IBM|60=20240301-09:30:00|"},
    {"OrderCancelReplaceRequest with NoAllocs", "G",
     "11=C-2|38=200|40=2|41=C-1|44=100|54=1|55=IBM|60=20240301-09:30:00|78=1|79=A1|80=200|"},
    {"MarketDataRequest: NoMDEntryTypes, NoRelatedSym with legs and underlyings", "V",
     "262=MD-1|263=1|264=0|267=2|269=0|269=1|"
     "146=2|55=IBM|454=1|455=X1|711=1|311=U|555=1|600=L|55=MSFT|386=1|336=DAY|"},
    {"MarketDataSnapshotFullRefresh: NoMDEntries", "W",
     "55=IBM|262=MD-1|268=2|269=0|270=101.25|271=300|272=20240301|273=09:30:00.125|269=1|270=101.5|"
     "271=200|"},
    {"MarketDataIncrementalRefresh: NoMDEntries with an instrument inside", "X",
     "262=MD-1|268=2|279=0|269=2|55=IBM|454=1|455=X1|864=1|865=2|270=101.3|271=10|"
     "279=2|269=0|278=E-9|"},
    {"MarketDataRequestReject", "Y", "262=MD-1|281=0|816=1|817=ALT|58=unknown|"},
    {"TradingSessionStatusRequest", "g", "263=0|335=TS-1|336=DAY|"},
    {"TradingSessionStatus", "h", "336=DAY|340=2|341=20240301-08:00:00|"},
    {"SecurityListRequest", "x", "320=SL-1|559=4|263=0|"},
    {"SecurityList: NoRelatedSym with NoLegs, NoInstrAttrib and stipulations", "y",
     "320=SL-1|322=R-1|560=0|393=1|146=1|55=IBM|870=1|871=1|872=V|232=1|233=A|234=B|"
     "555=1|600=L1|690=1|683=1|688=T|689=V|561=100|"},
    {"BusinessMessageReject", "j", "45=3|372=D|379=ORD-1|380=3|58=no|"},
};

// Entries of a group are told apart by its first field. In the NewOrderSingle row 453=2 announces
// two parties: 448=BRK opens the first, whose 802=2 covers the two 523/803 pairs, and 448=TRD
// opens the second.
TEST(Fix44Dictionary, MessagesWithEveryGroupValidate) {
  // If the dictionary did not load, the test stops here with that one error instead of failing row
  // by row.
  ASSERT_EQ(fix44_peer().error(), "");
  for (const Case& c : kValid) {
    PeerMessage read;
    // An empty string from parse means that the message was accepted; otherwise the text names the
    // fault.
    EXPECT_EQ(fix44_peer().parse(frame(c.msg_type, c.body), read), "") << c.what;
  }
}

TEST(Fix44Dictionary, HeaderAndTrailerDataFields) {
  // XmlData in the header; the Signature in the trailer, measured by 93 just before it although
  // its tag is smaller. Each value holds SOH.
  PeerMessage read;
  // The lengths count the SOH inside the values: 91 is SOH and "s", 2 bytes; 213 is "<x", SOH and
  // "/>", 5 bytes; 89 is "a", SOH and "b", 3 bytes. The literal for 89 is split because "\x01b"
  // would be read as one hex escape.
  EXPECT_EQ(fix44_peer().parse(frame("0", "90=2|91=\x01s|212=5|213=<x\x01/>|",
                                     "93=3|89=a\x01"
                                     "b|"),
                               read),
            "");
  // With 93=4 the value would take "a", SOH, "b" and the SOH meant to end the field, and the next
  // byte is the "1" of "10=". Only a refusal is required, not a particular text.
  EXPECT_NE(fix44_peer().parse(frame("0", "",
                                     "93=4|89=a\x01"
                                     "b|"),
                               read),
            "");
}

struct Fault {
  const char* what;
  const char* msg_type;
  const char* body;
  // Compared as a whole, tag number included, so a message refused for another reason does not
  // pass the test.
  const char* fault;
};

// What the dictionary forbids, each with the fault QuickFIX must find.
const Fault kInvalid[] = {
    {"RawData is a Logon field, not an order's", "D",
     "11=O|38=1|40=1|54=1|55=IBM|60=20240301-09:30:00|95=1|96=x|",
     "Tag not defined for this message type (tag 95)"},
    {"NewOrderSingle without ClOrdID", "D", "38=1|40=1|54=1|55=IBM|60=20240301-09:30:00|",
     "Required tag missing (tag 11)"},
    {"ExecutionReport without ExecType", "8", "6=0|14=0|17=E|37=O|39=0|54=1|55=IBM|151=1|",
     "Required tag missing (tag 150)"},
    {"Logon without HeartBtInt", "A", "98=0|", "Required tag missing (tag 108)"},
    {"NoPartyIDs count says 2, one entry", "D",
     "11=O|38=1|40=1|54=1|55=IBM|60=20240301-09:30:00|453=2|448=P|802=1|523=S|",
     "Repeating group count mismatch (tag 453)"},
    {"NoMDEntries count says 3, two entries", "W", "55=IBM|268=3|269=0|270=1|269=1|270=2|",
     "Repeating group count mismatch (tag 268)"},
    {"Side outside its enumeration", "D", "11=O|38=1|40=1|54=Z|55=IBM|60=20240301-09:30:00|",
     "Value is incorrect (out of range) for this tag (tag 54)"},
    {"a price that is no number", "8", "6=x|14=0|17=E|37=O|39=0|54=1|55=IBM|150=0|151=1|",
     "Incorrect data format for value (tag 6)"},
};

// A row should carry one fault only, because parse returns a single text. The order rows therefore
// supply 11, 38, 40, 54, 55 and 60 unless one of them is the point. In the NoPartyIDs row 453=2 is
// followed by just one 448, and the fault names the count tag 453, not a tag of the entry.
TEST(Fix44Dictionary, MisplacedMissingOrMiscountedFieldsFail) {
  ASSERT_EQ(fix44_peer().error(), "");
  for (const Fault& c : kInvalid) {
    PeerMessage read;
    EXPECT_EQ(fix44_peer().parse(frame(c.msg_type, c.body), read), c.fault) << c.what;
  }
}

TEST(Fix44Dictionary, EnumerationsAreVisible) {
  // The vector comparison fixes the order too: R before S. The extra parentheses keep the
  // preprocessor from splitting the macro's arguments at the comma inside the braces.
  EXPECT_EQ(fix44_peer().enum_values(385), (std::vector<std::string>{"R", "S"}));
  // A field without listed values gives an empty vector, not an error.
  EXPECT_TRUE(fix44_peer().enum_values(55).empty());
}

}  // namespace
}  // namespace orvo_test
