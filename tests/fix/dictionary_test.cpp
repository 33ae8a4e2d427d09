/*
 * Exercises the FIX dictionary along its two ways in: layouts assembled call by call through
 * DictionaryBuilder, and layouts loaded from QuickFIX-style XML. Both end in a DictionaryResult,
 * which tests true on success and otherwise carries the error text, plus a line number for XML
 * input. The builder tests run everywhere, while each XML test first asks can_load_xml() and skips
 * itself if the build has no loader. The failure tests are table-driven and compare messages, so
 * rewording an error means editing the tables here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orvo/fix/dictionary.h"

namespace orvo::fix {
namespace {

// Builds one dictionary that covers nesting, reuse and ordering, then queries it. Sub is defined
// before Parties uses it, as the builder requires, and the components leave no level of their own:
// their groups land directly in the layout that uses them.
TEST(DictionaryBuilder, MakesNestedGroupsFromComponentsWithDelimiterFirst) {
  DictionaryBuilder b("FIX.4.4");
  b.field(453, "NoPartyIDs", FieldType::num_in_group).field(448, "PartyID", FieldType::string);
  b.component("Sub").group(802).member(523).member(803).end_group().end();
  b.component("Parties").group(453).member(448).member(447).use("Sub").end_group().end();
  // Order D ends up with three members: 11, then 453 brought in by Parties, then 55 from the
  // second message("D") call. That second call adds to the existing layout and its name is
  // dropped, so "NewOrderSingle" stays.
  b.message("D", "NewOrderSingle").member(11, true).use("Parties").end();
  b.message("D", "ignored").member(55).end();              // reopened: appended to
  b.header().member(49, true).member(35).member(8).end();  // 8, 9, 35 go first whatever the order
  const DictionaryResult made = b.build();
  ASSERT_TRUE(made) << made.error;
  const Dictionary& d = made.dictionary;
  EXPECT_EQ(d.begin_string(), "FIX.4.4");
  const Layout* order = d.message("D");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->name(), "NewOrderSingle");
  ASSERT_EQ(order->members().size(), 3u);
  EXPECT_EQ(order->members()[2].tag, 55);
  const Layout* parties = order->find(453)->group;
  ASSERT_NE(parties, nullptr);
  EXPECT_EQ(parties->count_tag(), 453);
  EXPECT_EQ(parties->delimiter(), 448);
  EXPECT_EQ(parties->name(), "NoPartyIDs");
  const Layout* sub = parties->find(802)->group;
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->delimiter(), 523);
  // Nested-only is relative to the layout asked. Seen from the order, 523 lies two groups down and
  // 448 one group down, so both are nested only; seen from the parties group, 448 is a direct
  // member and the answer is false.
  EXPECT_TRUE(order->is_nested_only(523));
  EXPECT_TRUE(order->is_nested_only(448));
  EXPECT_FALSE(order->is_nested_only(11));
  EXPECT_FALSE(parties->is_nested_only(448));
  EXPECT_EQ(d.any_group(453), parties);
  EXPECT_EQ(d.any_group(802), nullptr);  // only a message's own groups stand for themselves
  std::string header;
  for (const Member& m : d.header().members()) header += std::to_string(m.tag) + " ";
  EXPECT_EQ(header, "8 9 35 49 ");
  // No trailer was declared above, yet the built dictionary has one that ends in tag 10.
  EXPECT_EQ(d.trailer().members().back().tag, 10);
  EXPECT_EQ(d.tag_of("PartyID"), 448);
  // Zero can mean "no such name" because the builder rejects tag 0 for a field.
  EXPECT_EQ(d.tag_of("Nothing"), 0);
  EXPECT_EQ(d.type_of(453), FieldType::num_in_group);
  EXPECT_EQ(d.type_of(9999), FieldType::unknown);
  EXPECT_EQ(d.message("DD"), nullptr);
}

// Three routes to a length/data pair. 95/96 and 93/89 match by name, the data field's name plus
// "Length", even though 93 and 89 are not neighbours. 600/601 lacks that suffix but has the length
// one tag below the data, and xml_data counts as data here. 7000/7001 is paired explicitly.
TEST(DictionaryBuilder, PairsDataFieldsByNameByTagOrByHand) {
  DictionaryBuilder b("FIX.4.4");
  b.field(95, "RawDataLength", FieldType::length)
      .field(96, "RawData", FieldType::data)
      .field(93, "SignatureLength", FieldType::length)
      .field(89, "Signature", FieldType::data)
      .field(600, "OddLen", FieldType::length)
      .field(601, "Odd", FieldType::xml_data)
      .field(7001, "Blob", FieldType::data)
      .data_pair(7000, 7001);
  const Dictionary d = b.build().dictionary;
  EXPECT_EQ(d.length_tag_of(96), 95);
  EXPECT_EQ(d.length_tag_of(89), 93);
  EXPECT_EQ(d.data_tag_of(93), 89);
  EXPECT_EQ(d.length_tag_of(601), 600);
  EXPECT_EQ(d.length_tag_of(7001), 7000);
  // Tag 7000 was never declared with field(); data_pair() alone gives it the length type.
  EXPECT_EQ(d.type_of(7000), FieldType::length);
  // The lookup is directional: asking for the length tag of a tag that is itself a length gives 0.
  // An empty dictionary also answers 0.
  EXPECT_EQ(d.length_tag_of(95), 0);
  EXPECT_EQ(Dictionary().length_tag_of(96), 0);
}

// Mistakes do not interrupt the call chain. The builder keeps the first one and build() reports
// it, so callers need only one check at the end.
TEST(DictionaryBuilder, ReportsTheFirstMistake) {
  struct Case {
    const char* what;
    std::function<void(DictionaryBuilder&)> build;
    const char* error;
  };
  const Case cases[] = {
      {"member outside", [](DictionaryBuilder& b) { b.member(1); }, "member 1 outside any layout"},
      {"group left open",
       [](DictionaryBuilder& b) { b.message("D", "x").group(453).member(448).end(); },
       "end() with group 453 open"},
      {"empty group",
       [](DictionaryBuilder& b) { b.message("D", "x").group(453).end_group().end(); },
       "group 453 of message D: no members"},
      {"unknown component", [](DictionaryBuilder& b) { b.message("D", "x").use("Nope").end(); },
       "component Nope used before it is defined"},
      {"tag twice", [](DictionaryBuilder& b) { b.message("D", "x").member(11).member(11).end(); },
       "message D: tag 11 given twice"},
      {"end_group alone", [](DictionaryBuilder& b) { b.message("D", "x").end_group().end(); },
       "end_group() with no group open"},
      {"two open", [](DictionaryBuilder& b) { b.message("D", "x").header(); },
       "header opened while another layout is open"},
      {"still open", [](DictionaryBuilder& b) { b.message("D", "x"); }, "a layout is still open"},
      {"empty type", [](DictionaryBuilder& b) { b.message("", "x"); },
       "message x: empty message type"},
      {"bad tag", [](DictionaryBuilder& b) { b.field(0, "Zero", FieldType::string); },
       "field Zero: tag 0 is not a positive number"},
  };
  // Each case starts with a valid Heartbeat, so the last expectation can show that a failed build
  // hands back none of its layouts, not even the good ones.
  for (const Case& c : cases) {
    DictionaryBuilder b("FIX.4.4");
    b.message("0", "Heartbeat").member(112).end();
    c.build(b);
    // In the "still open" case this call is no mistake: message D is open, so tag 2 simply joins
    // it, and the error arises in build() itself.
    b.member(2);  // a later mistake does not replace the first
    const DictionaryResult r = b.build();
    EXPECT_FALSE(r) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.dictionary.message("0"), nullptr) << c.what;
  }
}

// Names match in any letter case but only as a whole: "PRICES" is unknown although it begins with
// "PRICE". The way back gives the upper-case spelling, which may differ from the enumerator, as
// "QTY" does for quantity.
TEST(FieldTypes, QuickFixNamesReadWhateverTheirCase) {
  EXPECT_EQ(field_type_from_name("PRICE"), FieldType::price);
  EXPECT_EQ(field_type_from_name("NumInGroup"), FieldType::num_in_group);
  EXPECT_EQ(field_type_from_name("UTCTIMESTAMP"), FieldType::utc_timestamp);
  EXPECT_EQ(field_type_from_name("PRICES"), FieldType::unknown);
  EXPECT_EQ(field_type_from_name(""), FieldType::unknown);
  EXPECT_STREQ(field_type_name(FieldType::quantity), "QTY");
  EXPECT_STREQ(field_type_name(FieldType::unknown), "UNKNOWN");
}

const char* const kSmallXml = R"(<fix type="FIX" major="4" minor="4" servicepack="0">
 <header>
  <field name="BeginString" required="Y"/>
  <field name="BodyLength" required="Y"/>
  <field name="MsgType" required="Y"/>
  <field name="SenderCompID" required="Y"/>
 </header>
 <trailer>
  <field name="CheckSum" required="Y"/>
 </trailer>
 <messages>
  <message name="Heartbeat" msgtype="0" msgcat="admin">
   <field name="TestReqID" required="N"/>
  </message>
  <message name="NewOrderSingle" msgtype="D" msgcat="app">
   <field name="ClOrdID" required="Y"/>
   <component name="Parties" required="N"/>
   <field name="RawDataLength" required="N"/>
   <field name="RawData" required="N"/>
  </message>
 </messages>
 <components>
  <component name="Parties">
   <group name="NoPartyIDs" required="N">
    <field name="PartyID" required="N"/>
    <component name="PtysSubGrp" required="N"/>
   </group>
  </component>
  <component name="PtysSubGrp">
   <group name="NoPartySubIDs" required="N">
    <field name="PartySubID" required="N"/>
   </group>
  </component>
 </components>
 <fields>
  <field number="8" name="BeginString" type="STRING"/>
  <field number="9" name="BodyLength" type="LENGTH"/>
  <field number="10" name="CheckSum" type="STRING"/>
  <field number="11" name="ClOrdID" type="STRING"/>
  <field number="35" name="MsgType" type="STRING"><value enum="0" description="HEARTBEAT"/></field>
  <field number="49" name="SenderCompID" type="STRING"/>
  <field number="95" name="RawDataLength" type="LENGTH"/>
  <field number="96" name="RawData" type="DATA"/>
  <field number="112" name="TestReqID" type="STRING"/>
  <field number="448" name="PartyID" type="STRING"/>
  <field number="453" name="NoPartyIDs" type="NUMINGROUP"/>
  <field number="523" name="PartySubID" type="STRING"/>
  <field number="802" name="NoPartySubIDs" type="NUMINGROUP"/>
 </fields>
</fix>
)";

// Follows one group through two levels of component: Parties puts 453 into message D, and
// PtysSubGrp puts 802 inside 453. The version string is put together from the root's type, major
// and minor attributes, and admin() follows msgcat.
TEST(DictionaryXml, LoadsQuickFixFormatWithComponentsInPlace) {
  if (!Dictionary::can_load_xml()) GTEST_SKIP() << "no XML loader in this build";
  const DictionaryResult r = Dictionary::load_string(kSmallXml);
  ASSERT_TRUE(r) << "line " << r.line << ": " << r.error;
  const Dictionary& d = r.dictionary;
  EXPECT_EQ(d.begin_string(), "FIX.4.4");
  EXPECT_TRUE(d.message("0")->admin());
  EXPECT_FALSE(d.message("D")->admin());
  const Member* parties = d.message("D")->find(453);
  ASSERT_NE(parties, nullptr);
  ASSERT_NE(parties->group, nullptr);
  EXPECT_EQ(parties->group->delimiter(), 448);
  ASSERT_NE(parties->group->find(802), nullptr);
  EXPECT_EQ(parties->group->find(802)->group->delimiter(), 523);
  EXPECT_TRUE(d.message("D")->find(11)->required);
  EXPECT_EQ(d.length_tag_of(96), 95);
  EXPECT_EQ(d.type_of(453), FieldType::num_in_group);
  EXPECT_TRUE(d.is_header_tag(49));
}

// Each case damages the small XML in one place and expects the line of the offending element,
// followed by two inputs that fail for other reasons: runaway expansion and a missing file.
TEST(DictionaryXml, ABadFileIsReportedWithItsLine) {
  if (!Dictionary::can_load_xml()) GTEST_SKIP() << "no XML loader in this build";
  const std::string xml = kSmallXml;
  struct Case {
    const char* what;
    std::string xml;
    std::size_t line;
    const char* error_part;
  };
  auto replaced = [&xml](const std::string& from, const std::string& to) {
    std::string s = xml;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const Case cases[] = {
      {"not XML", replaced("</trailer>", "</trailr>"), 10, "XML: "},
      {"unknown field", replaced("\"TestReqID\" required", "\"TestReqId\" required"), 13,
       "unknown field 'TestReqId'"},
      {"unknown component", replaced("\"PtysSubGrp\" required", "\"PtySubGrp\" required"), 26,
       "unknown component 'PtySubGrp'"},
      {"empty group", replaced("<field name=\"PartySubID\" required=\"N\"/>", ""), 30,
       "has no members"},
      {"field twice in a layout",
       replaced("<field name=\"SenderCompID\" required=\"Y\"/>",
                "<field name=\"SenderCompID\"/><field name=\"SenderCompID\"/>"),
       6, "given twice in one layout"},
      {"bad number", replaced("number=\"112\"", "number=\"0112\""), 44, "is not a tag"},
      {"name twice", replaced("name=\"TestReqID\" type", "name=\"ClOrdID\" type"), 44,
       "field name ClOrdID given twice"},
      {"no msgtype", replaced("msgtype=\"0\"", ""), 12, "has no msgtype"},
      {"other root", "<fox/>", 1, "the root element is not <fix>"},
      {"no version", replaced("major=\"4\"", ""), 1, "needs type FIX or FIXT"},
  };
  for (const Case& c : cases) {
    const DictionaryResult r = Dictionary::load_string(c.xml);
    EXPECT_FALSE(r) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.what << ": " << r.error;
  }
  // Components that each hold the next one twice: the copies would double at every level.
  std::string nested =
      "<fix type=\"FIX\" major=\"4\" minor=\"4\"><messages>"
      "<message name=\"M\" msgtype=\"U1\"><component name=\"C0\"/></message>"
      "</messages><components>";
  // Thirty components, C0 to C29, each with two groups that hold the next one. Expanded in place,
  // C1 appears twice, C2 four times and C29 2^29 times, over two billion groups in total from a
  // few kilobytes of text.
  for (int i = 0; i < 30; ++i) {
    const std::string next = "C" + std::to_string(i + 1);
    nested += "<component name=\"C" + std::to_string(i) + "\"><group name=\"NoA\">" +
              (i == 29 ? "<field name=\"A\"/>" : "<component name=\"" + next + "\"/>") +
              "</group><group name=\"NoB\">" +
              (i == 29 ? "<field name=\"A\"/>" : "<component name=\"" + next + "\"/>") +
              "</group></component>";
  }
  nested +=
      "</components><fields><field number=\"5001\" name=\"A\" type=\"STRING\"/>"
      "<field number=\"5002\" name=\"NoA\" type=\"NUMINGROUP\"/>"
      "<field number=\"5003\" name=\"NoB\" type=\"NUMINGROUP\"/></fields></fix>";
  // The loader has to stop at its limit on total members while expanding; a check made only after
  // full expansion would exhaust memory or time first.
  const DictionaryResult huge = Dictionary::load_string(nested);
  EXPECT_NE(huge.error.find("members in all"), std::string::npos) << huge.error;

  const DictionaryResult missing = Dictionary::load_file("/nonexistent/FIX44.xml");
  EXPECT_EQ(missing.error, "cannot open /nonexistent/FIX44.xml");
}

// Loads the full file whose path the build supplies as ORVO_FIX44_XML, to catch constructs the
// small XML lacks. Message types are case-sensitive, so "X" and "x" or "G" and "g" are separate
// lookups.
TEST(DictionaryXml, LoadsThePackagedFix44File) {
  if (!Dictionary::can_load_xml()) GTEST_SKIP() << "no XML loader in this build";
  const DictionaryResult r = Dictionary::load_file(ORVO_FIX44_XML);
  ASSERT_TRUE(r) << "line " << r.line << ": " << r.error;
  EXPECT_EQ(r.dictionary.begin_string(), "FIX.4.4");
  for (const char* type : {"A", "0", "1", "2", "3", "4", "5", "D", "8", "F", "G",
                           "9", "V", "W", "X", "Y", "g", "h", "x", "y", "j"}) {
    EXPECT_NE(r.dictionary.message(type), nullptr) << type;
  }
  EXPECT_EQ(r.dictionary.message("W")->find(268)->group->delimiter(), 269);
}

}  // namespace
}  // namespace orvo::fix
