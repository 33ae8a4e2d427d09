// The built-in FIX 4.4 layout: a first part (standard header and trailer, the session messages,
// NewOrderSingle, ExecutionReport and MarketDataSnapshotFullRefresh with their common groups).
#include "fix/fix44_layout.h"

namespace orvo::fix::detail {

namespace {

// A plain constant row: name points to a literal, so the row owns nothing and needs no cleanup.
struct FieldDef {
  int tag;
  const char* name;
  FieldType type;
};

using T = FieldType;

// Rows are in ascending tag order, one per tag, and every tag used in the layout below has its row
// here. The length type alone does not announce a data field: 9 and 383 have it too. Nor does a
// data tag always follow its length tag by number, as 93 is the length of 89.
constexpr FieldDef kFields[] = {
    {1, "Account", T::string},
    {6, "AvgPx", T::price},
    {7, "BeginSeqNo", T::seq_num},
    {8, "BeginString", T::string},
    {9, "BodyLength", T::length},
    {10, "CheckSum", T::string},
    {11, "ClOrdID", T::string},
    {14, "CumQty", T::quantity},
    {15, "Currency", T::currency},
    {16, "EndSeqNo", T::seq_num},
    {17, "ExecID", T::string},
    {31, "LastPx", T::price},
    {32, "LastQty", T::quantity},
    {34, "MsgSeqNum", T::seq_num},
    {35, "MsgType", T::string},
    {36, "NewSeqNo", T::seq_num},
    {37, "OrderID", T::string},
    {38, "OrderQty", T::quantity},
    {39, "OrdStatus", T::character},
    {40, "OrdType", T::character},
    {41, "OrigClOrdID", T::string},
    {43, "PossDupFlag", T::boolean},
    {44, "Price", T::price},
    {45, "RefSeqNum", T::seq_num},
    {49, "SenderCompID", T::string},
    {50, "SenderSubID", T::string},
    {52, "SendingTime", T::utc_timestamp},
    {54, "Side", T::character},
    {55, "Symbol", T::string},
    {56, "TargetCompID", T::string},
    {57, "TargetSubID", T::string},
    {58, "Text", T::string},
    {59, "TimeInForce", T::character},
    {60, "TransactTime", T::utc_timestamp},
    {89, "Signature", T::data},
    {90, "SecureDataLen", T::length},
    {91, "SecureData", T::data},
    {93, "SignatureLength", T::length},
    {95, "RawDataLength", T::length},
    {96, "RawData", T::data},
    {97, "PossResend", T::boolean},
    {98, "EncryptMethod", T::integer},
    {108, "HeartBtInt", T::integer},
    {112, "TestReqID", T::string},
    {115, "OnBehalfOfCompID", T::string},
    {116, "OnBehalfOfSubID", T::string},
    {122, "OrigSendingTime", T::utc_timestamp},
    {123, "GapFillFlag", T::boolean},
    {128, "DeliverToCompID", T::string},
    {129, "DeliverToSubID", T::string},
    {141, "ResetSeqNumFlag", T::boolean},
    {142, "SenderLocationID", T::string},
    {143, "TargetLocationID", T::string},
    {144, "OnBehalfOfLocationID", T::string},
    {145, "DeliverToLocationID", T::string},
    {150, "ExecType", T::character},
    {151, "LeavesQty", T::quantity},
    {212, "XmlDataLen", T::length},
    {213, "XmlData", T::data},
    {262, "MDReqID", T::string},
    {268, "NoMDEntries", T::num_in_group},
    {269, "MDEntryType", T::character},
    {270, "MDEntryPx", T::price},
    {271, "MDEntrySize", T::quantity},
    {272, "MDEntryDate", T::utc_date_only},
    {273, "MDEntryTime", T::utc_time_only},
    {290, "MDEntryPositionNo", T::integer},
    {347, "MessageEncoding", T::string},
    {354, "EncodedTextLen", T::length},
    {355, "EncodedText", T::data},
    {369, "LastMsgSeqNumProcessed", T::seq_num},
    {371, "RefTagID", T::integer},
    {372, "RefMsgType", T::string},
    {373, "SessionRejectReason", T::integer},
    {383, "MaxMessageSize", T::length},
    {384, "NoMsgTypes", T::num_in_group},
    {385, "MsgDirection", T::character},
    {447, "PartyIDSource", T::character},
    {448, "PartyID", T::string},
    {452, "PartyRole", T::integer},
    {453, "NoPartyIDs", T::num_in_group},
    {464, "TestMessageIndicator", T::boolean},
    {523, "PartySubID", T::string},
    {553, "Username", T::string},
    {554, "Password", T::string},
    {627, "NoHops", T::num_in_group},
    {628, "HopCompID", T::string},
    {629, "HopSendingTime", T::utc_timestamp},
    {630, "HopRefID", T::seq_num},
    {789, "NextExpectedMsgSeqNum", T::seq_num},
    {802, "NoPartySubIDs", T::num_in_group},
    {803, "PartySubIDType", T::integer},
};

}  // namespace

// Fields are registered first, then the header and trailer, then the Parties component ahead of
// the two messages that use it by name. Each chain closes its groups with end_group() and itself
// with end(), so a member added after an end_group() belongs to the enclosing level.
void add_fix44_layout(DictionaryBuilder& b) {
  for (const FieldDef& f : kFields) b.field(f.tag, f.name, f.type);

  // 8, 9 and 35 lead because the framing depends on their places. 90 stands directly before 91,
  // and 212 before 213, since FieldReader::next accepts a data field only right after its length.
  // In the hops group 628 comes first and so starts each entry: 627=2 is followed by two runs that
  // each begin with 628.
  b.header()
      .member(8, true)
      .member(9, true)
      .member(35, true)
      .member(49, true)
      .member(56, true)
      .member(115)
      .member(128)
      .member(90)
      .member(91)
      .member(34, true)
      .member(50)
      .member(142)
      .member(57)
      .member(143)
      .member(116)
      .member(144)
      .member(129)
      .member(145)
      .member(43)
      .member(97)
      .member(52, true)
      .member(122)
      .member(212)
      .member(213)
      .member(347)
      .member(369)
      .group(627)
      .member(628)
      .member(629)
      .member(630)
      .end_group()
      .end();
  // The length 93 precedes the signature 89 despite its higher tag. 10 has to be last, as the sum
  // it carries covers the bytes before it.
  b.trailer().member(93).member(89).member(10, true).end();

  // Two nested groups: the first end_group() closes 802, the second 453. With 453=2, each 448
  // starts a party; inside a party with 802=2, each 523 starts a sub-entry, and the next 448
  // returns to the outer group.
  b.component("Parties")
      .group(453)
      .member(448)
      .member(447)
      .member(452)
      .group(802)
      .member(523)
      .member(803)
      .end_group()
      .end_group()
      .end();

  // 112 is optional here because a heartbeat sent on the timer has no request to echo; the
  // TestRequest below must carry it.
  b.message("0", "Heartbeat", true).member(112).end();
  b.message("1", "TestRequest", true).member(112, true).end();
  b.message("2", "ResendRequest", true).member(7, true).member(16, true).end();
  // The run 58, 354, 355 recurs in other messages. 355 is read by length, so its encoded bytes may
  // include an SOH; keep 354 directly before it.
  b.message("3", "Reject", true)
      .member(45, true)
      .member(371)
      .member(372)
      .member(373)
      .member(58)
      .member(354)
      .member(355)
      .end();
  // 123 may be left out, which means a plain reset and not a gap fill, while 36 is needed in both
  // cases.
  b.message("4", "SequenceReset", true).member(123).member(36, true).end();
  b.message("5", "Logout", true).member(58).member(354).member(355).end();
  // 372 starts each entry of group 384 here but is a plain member of Reject, so whether a tag
  // belongs to a group depends on the message, not on the tag alone.
  b.message("A", "Logon", true)
      .member(98, true)
      .member(108, true)
      .member(95)
      .member(96)
      .member(141)
      .member(789)
      .member(383)
      .group(384)
      .member(372)
      .member(385)
      .end_group()
      .member(464)
      .member(553)
      .member(554)
      .end();

  // The component puts its group between 11 and 1. 44 is optional because a market order has no
  // price; that condition hangs on the value of 40, which a fixed required flag cannot express.
  b.message("D", "NewOrderSingle")
      .member(11, true)
      .use("Parties")
      .member(1)
      .member(55)
      .member(54, true)
      .member(60, true)
      .member(38)
      .member(40, true)
      .member(44)
      .member(15)
      .member(59)
      .member(58)
      .member(354)
      .member(355)
      .end();
  // 32 and 31 are optional since not every report is a fill, but the running totals are required:
  // an open order for 100 with 30 filled reports 14=30 and 151=70.
  b.message("8", "ExecutionReport")
      .member(37, true)
      .member(11)
      .member(41)
      .use("Parties")
      .member(17, true)
      .member(150, true)
      .member(39, true)
      .member(1)
      .member(55)
      .member(54, true)
      .member(38)
      .member(40)
      .member(44)
      .member(15)
      .member(59)
      .member(32)
      .member(31)
      .member(151, true)
      .member(14, true)
      .member(6, true)
      .member(60)
      .member(58)
      .member(354)
      .member(355)
      .end();
  // The group itself is required, and 269 starts each entry: 268=2 is followed by two runs
  // beginning with 269. 15 and 58 sit inside the group here, unlike in the order messages, while
  // 55 stays outside and applies to all entries.
  b.message("W", "MarketDataSnapshotFullRefresh")
      .member(262)
      .member(55)
      .group(268, true)
      .member(269, true)
      .member(270)
      .member(15)
      .member(271)
      .member(272)
      .member(273)
      .member(290)
      .member(58)
      .end_group()
      .end();
}

}  // namespace orvo::fix::detail
