// The built-in dictionaries, generated from the FIX Repository (scripts/fix-dictionaries): every
// message of each version, the groups each version gives a message where it places them, the
// session and application halves of FIX 5.0 SP2, and FIX 4.4's the same as the data dictionary
// file generated beside it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "orvo/fix/dictionary.h"

namespace orvo::fix {
namespace {

// The count tags from a message down to a nested group, e.g. {453, 802}.
struct GroupPath {
  const char* msg_type;
  std::vector<int> count_tags;
  int delimiter;  // of the innermost group
};

const GroupPath kGroups[] = {
    {"A", {384}, 372},           {"D", {453, 802}, 523}, {"D", {454}, 455},
    {"D", {78, 539, 804}, 545},  {"D", {386}, 336},      {"D", {711, 457}, 458},
    {"D", {711, 887}, 888},      {"D", {232}, 233},      {"D", {864}, 865},
    {"8", {382}, 375},           {"8", {136}, 137},      {"8", {518}, 519},
    {"8", {555, 604}, 605},      {"8", {555, 683}, 688}, {"8", {555, 539, 804}, 545},
    {"F", {711}, 311},           {"G", {78}, 79},        {"V", {267}, 269},
    {"V", {146, 555}, 600},      {"V", {146, 711}, 311}, {"V", {386}, 336},
    {"W", {268}, 269},           {"W", {555, 604}, 605}, {"X", {268, 454}, 455},
    {"X", {268, 711, 887}, 888}, {"Y", {816}, 817},      {"x", {870}, 871},
    {"y", {146, 555, 683}, 688}, {"y", {146, 232}, 233}, {"y", {146, 864}, 865},
};

// Groups of the other versions, and those that a hand-written FIX 4.4 missed (PutOrCall 201 in
// Instrument, UnderlyingPutOrCall 315 in UnderlyingInstrument).
struct VersionGroupPath {
  const Dictionary& (*dictionary)();
  GroupPath path;
};

const VersionGroupPath kVersionGroups[] = {
    {Dictionary::fix42, {"D", {78}, 79}},
    {Dictionary::fix42, {"V", {146}, 55}},
    {Dictionary::fix42, {"i", {296, 295}, 299}},
    {Dictionary::fix42, {"E", {73}, 11}},
    {Dictionary::fix44, {"8", {711}, 311}},
    {Dictionary::fix44, {"y", {146}, 55}},
    {Dictionary::fix50sp2, {"D", {453, 802}, 523}},
    {Dictionary::fix50sp2, {"8", {711, 457}, 458}},
    {Dictionary::fix50sp2, {"W", {268}, 269}},
    {Dictionary::fix50sp2, {"AE", {555, 539, 804}, 545}},
    {Dictionary::fixt11, {"A", {384}, 372}},
};

std::string path_text(const GroupPath& p) {
  std::ostringstream s;
  s << p.msg_type;
  for (int tag : p.count_tags) s << " > " << tag;
  return s.str();
}

void expect_group(const Dictionary& d, const GroupPath& p) {
  const Layout* layout = d.message(p.msg_type);
  ASSERT_NE(layout, nullptr) << d.begin_string() << ' ' << p.msg_type;
  for (int count_tag : p.count_tags) {
    const Member* m = layout->find(count_tag);
    ASSERT_TRUE(m && m->group) << path_text(p) << ": no group " << count_tag;
    layout = m->group;
  }
  EXPECT_EQ(layout->delimiter(), p.delimiter) << path_text(p);
}

TEST(BuiltinDictionaries, GroupsNestWhereEachVersionPlacesThem) {
  for (const GroupPath& p : kGroups) expect_group(Dictionary::fix44(), p);
  for (const VersionGroupPath& p : kVersionGroups) expect_group(p.dictionary(), p.path);
  const Layout* instrument_in = Dictionary::fix44().message("8");
  EXPECT_NE(instrument_in->find(201), nullptr) << "PutOrCall of Instrument";
  const Member* underlyings = instrument_in->find(711);
  EXPECT_NE(underlyings->group->find(315), nullptr) << "UnderlyingPutOrCall";
}

TEST(BuiltinDictionaries, EveryMessageOfEachVersionAndItsValues) {
  struct Case {
    const Dictionary& dictionary;
    const char* begin_string;
    std::size_t messages;  // the Repository's count of the version's message types
    std::size_t admin;
  };
  for (const Case& c :
       {Case{Dictionary::fix42(), "FIX.4.2", 46, 7}, Case{Dictionary::fix44(), "FIX.4.4", 93, 8},
        Case{Dictionary::fixt11(), "FIXT.1.1", 8, 8},
        Case{Dictionary::fix50sp2(), "FIXT.1.1", 108, 0}}) {
    EXPECT_EQ(c.dictionary.begin_string(), c.begin_string);
    const std::vector<const Layout*> messages = c.dictionary.messages();
    EXPECT_EQ(messages.size(), c.messages) << c.begin_string;
    std::size_t admin = 0;
    for (const Layout* m : messages) admin += m->admin() ? 1 : 0;
    EXPECT_EQ(admin, c.admin) << c.begin_string;
    EXPECT_EQ(c.dictionary.value_name(54, "1"), "BUY") << c.begin_string;
    EXPECT_EQ(c.dictionary.value_name(54, "Q"), "") << c.begin_string;
  }
  EXPECT_EQ(Dictionary::fix44().value_name(39, "1"), "PARTIALLY_FILLED");
  EXPECT_EQ(Dictionary::fix42().values(20).size(), 4u) << "ExecTransType, gone by FIX 4.4";
  EXPECT_EQ(Dictionary::fix44().values(20).size(), 0u);
  // FIXT.1.1's header and Logon; FIX 4.2's header has no hops.
  for (int tag : {1128, 1129, 1156}) EXPECT_TRUE(Dictionary::fixt11().is_header_tag(tag)) << tag;
  EXPECT_TRUE(Dictionary::fix50sp2().is_header_tag(1128));
  EXPECT_TRUE(Dictionary::fixt11().message("A")->find(1137)->required);
  EXPECT_FALSE(Dictionary::fix42().is_header_tag(627));
  EXPECT_EQ(Dictionary::builtin_application("9"), &Dictionary::fix50sp2());
  EXPECT_EQ(Dictionary::builtin_application("7"), nullptr);
}

TEST(BuiltinDictionaries, Fix44SessionLayoutsAndDataPairs) {
  const Dictionary& d = Dictionary::fix44();
  EXPECT_EQ(d.begin_string(), "FIX.4.4");
  const std::vector<Member>& header = d.header().members();
  ASSERT_GE(header.size(), 5u);
  EXPECT_EQ(header[0].tag, 8);
  EXPECT_EQ(header[1].tag, 9);
  EXPECT_EQ(header[2].tag, 35);
  ASSERT_NE(d.header().find(627), nullptr);
  EXPECT_NE(d.header().find(627)->group, nullptr);
  EXPECT_EQ(d.trailer().members().back().tag, 10);
  for (const char* admin : {"0", "1", "2", "3", "4", "5", "A"}) {
    ASSERT_NE(d.message(admin), nullptr) << admin;
    EXPECT_TRUE(d.message(admin)->admin()) << admin;
  }
  for (const char* app : {"D", "8", "F", "G", "9", "V", "W", "X", "Y", "g", "h", "x", "y", "j"}) {
    ASSERT_NE(d.message(app), nullptr) << app;
    EXPECT_FALSE(d.message(app)->admin()) << app;
  }
  const int pairs[][2] = {{90, 91},   {93, 89},   {95, 96},   {212, 213}, {348, 349}, {350, 351},
                          {354, 355}, {362, 363}, {364, 365}, {618, 619}, {621, 622}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(d.length_tag_of(pair[1]), pair[0]) << pair[1];
    EXPECT_EQ(d.data_tag_of(pair[0]), pair[1]) << pair[0];
  }
  EXPECT_EQ(d.data_tag_of(383), 0) << "MaxMessageSize is a length, but of no data field";
  const Member* cl_ord_id = d.message("D")->find(11);
  ASSERT_NE(cl_ord_id, nullptr);
  EXPECT_TRUE(cl_ord_id->required);
  EXPECT_EQ(d.type_of(44), FieldType::price);
  EXPECT_EQ(d.type_of(272), FieldType::utc_date_only);
}

// Writes a layout as text, nested groups indented, so that two dictionaries' differences show
// as lines of a diff.
void describe(const Layout& layout, const Dictionary& d, int depth, std::ostringstream& out) {
  for (const Member& m : layout.members()) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << m.tag
        << (m.required ? " required" : "");
    if (const FieldInfo* f = d.field(m.tag))
      out << ' ' << f->name << ' ' << field_type_name(f->type) << " length " << f->length_tag
          << " data " << f->data_tag;
    out << '\n';
    if (m.group) describe(*m.group, d, depth + 1, out);
  }
}

std::string describe(const Dictionary& d) {
  std::ostringstream out;
  out << d.begin_string() << "\nheader\n";
  describe(d.header(), d, 1, out);
  out << "trailer\n";
  describe(d.trailer(), d, 1, out);
  for (const Layout* m : d.messages()) {
    out << "message " << m->msg_type() << ' ' << m->name() << (m->admin() ? " admin" : "") << '\n';
    describe(*m, d, 1, out);
  }
  return out.str();
}

TEST(BuiltinDictionaries, Fix44IsTheDataDictionaryFile) {
  if (!Dictionary::can_load_xml()) GTEST_SKIP() << "this build reads no XML dictionaries";
  const DictionaryResult loaded = Dictionary::load_file(ORVO_FIX44_XML);
  ASSERT_TRUE(loaded) << "line " << loaded.line << ": " << loaded.error;
  EXPECT_EQ(describe(loaded.dictionary), describe(Dictionary::fix44()))
      << "data/fix/FIX44.xml or src/fix/fix44_tables.cpp is out of date: run "
         "scripts/fix-dictionaries";
}

}  // namespace
}  // namespace orvo::fix
