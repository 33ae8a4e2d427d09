// UniversalFieldGroup: the setter rules, name order, the cursor and deep copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/stub_message.h"
#include "orvo/message.h"

namespace {

std::vector<std::string> namesInOrder(const IFieldGroup& group) {
  std::vector<std::string> names;
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    names.emplace_back(f->getName());
  }
  return names;
}

// A field of another IField implementation: the group copies it through the interface.
class ForeignField : public orvo_test::StubField {
 public:
  ValueType getDataType() const override { return TYPE_LONG; }
  const char* getName() const override { return "7001"; }
  const char* getValueString() const override { return "5000000000"; }
  long long getValueLong() const override { return 5000000000LL; }
};

TEST(UniversalFieldGroup, OnlyTheTextSetterReplaces) {
  UniversalFieldGroup g;
  g.setValue("35", "D");
  g.setValue("35", "F");
  EXPECT_STREQ(g.getValueString("35"), "F");

  g.setValueInt("38", 100);
  g.setValueInt("38", 200);
  g.setValueLong("38", 300);
  g.setValueDouble("38", 4.5);
  g.setValueBinary("38", "b", 1);
  EXPECT_EQ(g.getValueInt("38"), 100);
  g.setValue("38", "250");
  EXPECT_EQ(g.getField("38")->getDataType(), IField::TYPE_STRING);
  EXPECT_EQ(g.getValueInt("38"), 250);

  g.setValue("44", "x");
  g.setValueDouble("44", 1.5);
  UniversalFieldGroupList list;
  g.setValue("44", &list);
  const UniversalField other("44", 9);
  g.putField(&other);
  EXPECT_STREQ(g.getValueString("44"), "x");
  EXPECT_EQ(g.size(), 3u);

  g.setValue("44", static_cast<const char*>(nullptr));  // a null text empties an existing field
  EXPECT_TRUE(g.getField("44")->isNullValue());
  EXPECT_EQ(g.size(), 3u);
}

TEST(UniversalFieldGroup, NullTextOrListAddsANullField) {
  UniversalFieldGroup g;
  g.setValue("58", static_cast<const char*>(nullptr));
  g.setValue("453", static_cast<const IFieldGroupList*>(nullptr));
  EXPECT_EQ(g.size(), 2u);
  ASSERT_NE(g.getField("58"), nullptr);
  EXPECT_TRUE(g.getField("58")->isNullValue());
  EXPECT_EQ(g.getValueString("58"), nullptr);
  EXPECT_TRUE(g.getField("453")->isNullValue());
  g.putField(nullptr);
  EXPECT_EQ(g.size(), 2u);
}

TEST(UniversalFieldGroup, AbsentNamesReadAsNothing) {
  UniversalFieldGroup g;
  g.setValueInt("38", 1);
  for (const char* name : {"39", "3", "380", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name == nullptr ? "null" : name);
    EXPECT_EQ(g.getValueString(name), nullptr);
    EXPECT_EQ(g.getValueList(name), nullptr);
    EXPECT_EQ(g.getValueInt(name), 0);
    EXPECT_EQ(g.getValueLong(name), 0);
    EXPECT_EQ(g.getValueDouble(name), 0.0);
    EXPECT_EQ(g.getField(name), nullptr);
    int size = 9;
    EXPECT_EQ(g.getValueBinary(name, size), nullptr);
    EXPECT_EQ(size, 9);
  }
}

// Null names are outside the contract: they write nothing and never crash.
TEST(UniversalFieldGroup, NullNamesWriteNothing) {
  UniversalFieldGroup g;
  UniversalFieldGroupList list;
  g.setValue(nullptr, "x");
  g.setValue(nullptr, &list);
  g.setValueInt(nullptr, 1);
  g.setValueLong(nullptr, 1);
  g.setValueDouble(nullptr, 1);
  g.setValueBinary(nullptr, "x", 1);
  EXPECT_EQ(g.size(), 0u);
  EXPECT_EQ(g.getFirst(), nullptr);
}

TEST(UniversalFieldGroup, KeepsByteOrderOfNames) {
  UniversalFieldGroup g;
  // Names of five bytes and more tie on their first five and differ after; names past eleven
  // bytes are held apart from their fields.
  for (const char* name :
       {"SID", "9", "sid", "IMessage\xff", "35", "IMessage1", "100", "", "IMessage", "3", "\xe9",
        "IMessag", "Z", "IMessageA", "70011", "7001", "700110", "IMessage1234567", "IMessage123"}) {
    g.setValue(name, name);
  }
  const std::vector<std::string> expected = {"",
                                             "100",
                                             "3",
                                             "35",
                                             "7001",
                                             "70011",
                                             "700110",
                                             "9",
                                             "IMessag",
                                             "IMessage",
                                             "IMessage1",
                                             "IMessage123",
                                             "IMessage1234567",
                                             "IMessageA",
                                             "IMessage\xff",
                                             "SID",
                                             "Z",
                                             "sid",
                                             "\xe9"};
  EXPECT_EQ(namesInOrder(g), expected);
  EXPECT_EQ(g.size(), expected.size());
  for (const std::string& name : expected) EXPECT_EQ(g.getValueString(name.c_str()), name);
  for (const char* absent : {"IMessage12", "IMessage12345678", "70012", "7000", "700", "S"}) {
    EXPECT_EQ(g.getField(absent), nullptr) << absent;
  }
}

TEST(UniversalFieldGroup, CursorParksAtTheEnd) {
  UniversalFieldGroup g;
  EXPECT_EQ(g.getFirst(), nullptr);
  EXPECT_EQ(g.getNext(), nullptr);
  g.setValue("a", "1");
  g.setValue("b", "2");
  g.setValue("c", "3");
  EXPECT_EQ(g.getNext(), nullptr);  // filled after construction: still at the end

  EXPECT_STREQ(g.getFirst()->getName(), "a");
  EXPECT_STREQ(g.getNext()->getName(), "b");
  EXPECT_STREQ(g.getNext()->getName(), "c");
  EXPECT_EQ(g.getNext(), nullptr);
  EXPECT_EQ(g.getNext(), nullptr);
  EXPECT_STREQ(g.getFirst()->getName(), "a");

  const UniversalFieldGroup copy(g);  // a copy's cursor stands on its first field
  EXPECT_STREQ(copy.getNext()->getName(), "b");
  UniversalFieldGroup assigned;
  assigned = g;
  EXPECT_STREQ(assigned.getNext()->getName(), "b");
}

// view gives what the walk gives, in windows, and moves no cursor: in a group built field by
// field (blocks of four) and in its copy (one block), long names and texts included.
TEST(UniversalFieldGroup, ViewGivesTheWalksFieldsWithoutMovingTheCursor) {
  UniversalFieldGroup g;
  UniversalFieldGroupList list;
  list.put(&g);
  for (int i = 0; i < 11; ++i) g.setValue(std::to_string(100 + i).c_str(), "t");
  g.setValue("a-name-longer-than-the-field-keeps", std::string(80, 'x').c_str());
  g.setValueInt("5", 7);
  g.setValue("453", &list);
  g.setValue("58", static_cast<const char*>(nullptr));
  const UniversalFieldGroup copy(g);
  for (const UniversalFieldGroup* group : {static_cast<const UniversalFieldGroup*>(&g), &copy}) {
    group->getFirst();
    const IField* second = group->getNext();
    std::vector<UniversalFieldView> views;
    for (std::size_t window : {1, 3, 4}) {
      views.clear();
      UniversalFieldView buffer[4];
      for (std::size_t n; (n = group->view(views.size(), buffer, window)) != 0;) {
        views.insert(views.end(), buffer, buffer + n);
      }
      ASSERT_EQ(views.size(), group->size());
      for (const UniversalFieldView& v : views) {
        const IField* f = group->getField(v.name);
        EXPECT_EQ(v.field, f);
        EXPECT_EQ(v.name, f->getName());
        EXPECT_EQ(v.type, f->getDataType());
        EXPECT_EQ(v.text, v.type == IField::TYPE_STRING ? f->getValueString() : nullptr);
        EXPECT_EQ(v.list, f->getValueList());
      }
      EXPECT_EQ(group->view(views.size(), buffer, 4), 0u);
    }
    std::vector<std::string> names;
    for (const UniversalFieldView& v : views) names.emplace_back(v.name);
    EXPECT_EQ(names, namesInOrder(*group));
    group->getFirst();
    group->view(0, views.data(), views.size());
    EXPECT_EQ(group->getNext(), second);  // the walk's cursor is where it was
  }
}

// Everything a group holds, in walk order, binary bytes and nested lists included.
std::string contents(const IFieldGroup& group) {
  std::string out = "{";
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    out += std::string(f->getName()) + ":" + std::to_string(f->getDataType()) + "=";
    if (f->getDataType() == IField::TYPE_LIST) {
      const IFieldGroupList* list = f->getValueList();
      out += "[";
      for (const IFieldGroup* e = list->getFirst(); e != nullptr; e = list->getNext()) {
        out += contents(*e);
      }
      out += "]";
    } else if (f->getDataType() == IField::TYPE_BINARY) {
      int size = 0;
      const void* data = f->getValueBinary(size);
      out += std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    } else if (const char* text = f->getValueString(); text != nullptr) {
      out += text;
    }
    out += ";";
  }
  return out + "}";
}

// assignFields against the setters on an empty group: names in any order (keys that tie, long
// names, one given twice), texts of every copy size, bytes with NULs, nested lists, null data.
TEST(UniversalFieldGroup, AssignFieldsMakesWhatTheSettersMake) {
  std::string texts;
  for (int i = 0; i < 70; ++i) texts += static_cast<char>('a' + i % 26);
  const std::string bytes("b\0\1y", 4);
  std::vector<std::string> names = {"35",     "8",       "12345", "123456789", "1234567890123",
                                    "12345a", "1234",    "9",     "100",       "a-long-field-name",
                                    "1",      "1234567", "12346", "35"};
  std::vector<UniversalFieldSource> inner = {
      {"448", IField::TYPE_STRING, "P1", nullptr, 0},
      {"447", IField::TYPE_STRING, "D", nullptr, 0},
      {"802", IField::TYPE_LIST, {}, nullptr, 0},  // an empty list
  };
  const UniversalFieldSources entries[] = {
      {inner.data(), inner.size()}, {inner.data(), 2}, {nullptr, 0}};
  std::vector<UniversalFieldSource> sources;
  for (std::size_t i = 0; i < names.size(); ++i) {
    sources.push_back({names[i], IField::TYPE_STRING,
                       std::string_view(texts.data(), (i * 5) % texts.size()), nullptr, 0});
  }
  sources.push_back({"96", IField::TYPE_BINARY, bytes, nullptr, 0});
  sources.push_back({"453", IField::TYPE_LIST, {}, entries, 3});
  sources.push_back({"58", IField::TYPE_STRING, std::string_view(), nullptr, 0});  // null text
  sources.push_back({"59", IField::TYPE_NULL, {}, nullptr, 0});

  UniversalFieldGroup expected;
  for (const UniversalFieldSource& f : sources) {
    const std::string name(f.name);
    if (f.type == IField::TYPE_BINARY) {
      expected.setValueBinary(name.c_str(), f.value.data(), static_cast<int>(f.value.size()));
    } else if (f.type == IField::TYPE_LIST) {
      UniversalFieldGroupList list;
      for (std::size_t e = 0; e < f.entryCount; ++e) {
        UniversalFieldGroup entry;
        for (std::size_t k = 0; k < f.entries[e].count; ++k) {
          const UniversalFieldSource& m = f.entries[e].fields[k];
          const UniversalFieldGroupList none;
          if (m.type == IField::TYPE_LIST) {
            entry.setValue(std::string(m.name).c_str(), &none);
          } else {
            entry.setValue(std::string(m.name).c_str(), std::string(m.value).c_str());
          }
        }
        list.put(&entry);
      }
      expected.setValue(name.c_str(), &list);
    } else if (f.type == IField::TYPE_STRING && f.value.data() != nullptr) {
      if (expected.getField(name.c_str()) == nullptr) {
        expected.setValue(name.c_str(), std::string(f.value).c_str());
      }
    } else {
      expected.setValue(name.c_str(), static_cast<const char*>(nullptr));
    }
  }
  UniversalFieldGroup made;
  made.setValue("35", "replaced");
  made.setValue("7", "gone");
  made.assignFields(sources.data(), sources.size());
  EXPECT_EQ(made.size(), expected.size());
  EXPECT_EQ(namesInOrder(made), namesInOrder(expected));
  EXPECT_EQ(contents(made), contents(expected));
  EXPECT_EQ(made.toString(), expected.toString());
  // Cursors on the first field and the first entry, as in a copy.
  made.assignFields(sources.data(), sources.size());
  EXPECT_STREQ(made.getNext()->getName(), namesInOrder(expected)[1].c_str());
  EXPECT_STREQ(made.getValueList("453")->getNext()->getValueString("448"), "P1");
  // Found again by name, copied whole.
  EXPECT_EQ(std::string(made.getValueString("1234567890123")), std::string(texts.data(), 20));
  const UniversalFieldGroup copy(made);
  EXPECT_EQ(contents(copy), contents(expected));

  // From the group's own fields, and then from nothing.
  const std::string before = contents(made);
  std::vector<UniversalFieldSource> own;
  for (const IField* f = made.getFirst(); f != nullptr; f = made.getNext()) {
    if (f->getDataType() == IField::TYPE_STRING) {
      own.push_back({f->getName(), IField::TYPE_STRING, f->getValueString(), nullptr, 0});
    }
  }
  made.assignFields(own.data(), own.size());
  EXPECT_EQ(made.size(), own.size());
  EXPECT_STREQ(made.getValueString("1234567890123"), std::string(texts.data(), 20).c_str());
  made.assignFields(nullptr, 0);
  EXPECT_EQ(made.size(), 0u);
  EXPECT_EQ(made.getFirst(), nullptr);
  EXPECT_NE(before, contents(made));
}

// assignInPlace: the same fields, in the group's order, take the new values in place (each field
// where it was); any other fields are refused, and assignFields then makes the group whole.
TEST(UniversalFieldGroup, AssignInPlaceTakesValuesOnlyIntoTheSameFields) {
  const std::string long_text(100, 'L');
  std::vector<UniversalFieldSource> inner = {{"447", IField::TYPE_STRING, "D", nullptr, 0},
                                             {"448", IField::TYPE_STRING, "P1", nullptr, 0}};
  const UniversalFieldSources entries[] = {{inner.data(), inner.size()},
                                           {inner.data(), inner.size()}};
  // In name order: "1" "12345" "123456" "35" "453" "58" "96".
  const std::vector<UniversalFieldSource> first = {
      {"1", IField::TYPE_STRING, "ACC", nullptr, 0},
      {"12345", IField::TYPE_STRING, "k", nullptr, 0},
      {"123456", IField::TYPE_STRING, "kk", nullptr, 0},
      {"35", IField::TYPE_STRING, "8", nullptr, 0},
      {"453", IField::TYPE_LIST, {}, entries, 2},
      {"58", IField::TYPE_STRING, long_text, nullptr, 0},
      {"96", IField::TYPE_BINARY, std::string_view("a\0b", 3), nullptr, 0}};
  std::vector<UniversalFieldSource> second = first;
  second[0].value = "ACC2";
  second[2].value = long_text;
  second[5].value = "short now";
  second[6] = {"96", IField::TYPE_STRING, "text now", nullptr, 0};
  std::vector<UniversalFieldSource> innerSecond = inner;
  innerSecond[1].value = "P2";
  const UniversalFieldSources entriesSecond[] = {{inner.data(), inner.size()},
                                                 {innerSecond.data(), innerSecond.size()}};
  second[4].entries = entriesSecond;

  UniversalFieldGroup g;
  g.assignFields(first.data(), first.size());
  const IField* before = g.getField("35");
  const IFieldGroup* entryBefore = g.getValueList("453")->getFirst();
  while (g.getNext() != nullptr) {
  }
  ASSERT_TRUE(g.assignInPlace(second.data(), second.size()));
  UniversalFieldGroup expected;
  expected.assignFields(second.data(), second.size());
  EXPECT_EQ(contents(g), contents(expected));
  EXPECT_EQ(g.getField("35"), before);
  EXPECT_EQ(g.getValueList("453")->getFirst(), entryBefore);
  g.getFirst();
  EXPECT_STREQ(g.getNext()->getName(), "12345");  // the cursor went back to the first field

  // Other fields: one fewer, another name, another name of the same key, a list where a text
  // was, a list of another count, an entry of other fields, a null value in place.
  std::vector<std::vector<UniversalFieldSource>> others(7, first);
  others[0].pop_back();
  others[1][3].name = "36";
  others[2][2].name = "123457";
  others[3][3] = {"35", IField::TYPE_LIST, {}, entries, 1};
  others[4][4].entryCount = 1;
  std::vector<UniversalFieldSource> innerOther = inner;
  innerOther[1].name = "449";
  const UniversalFieldSources entriesOther[] = {{inner.data(), inner.size()},
                                                {innerOther.data(), innerOther.size()}};
  others[5][4].entries = entriesOther;
  others[6][1] = {"12345", IField::TYPE_NULL, {}, nullptr, 0};
  for (std::size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(i);
    UniversalFieldGroup h;
    h.assignFields(first.data(), first.size());
    UniversalFieldGroup made;
    made.assignFields(others[i].data(), others[i].size());
    if (!h.assignInPlace(others[i].data(), others[i].size())) {
      EXPECT_NE(i, 6u);
      h.assignFields(others[i].data(), others[i].size());
    }
    EXPECT_EQ(contents(h), contents(made));
  }
}

// The views viewAll gives, as the walk reads them: a group's fields, then each list's entries.
void walkViews(const UniversalFieldGroup& group, std::vector<UniversalFieldView>& out) {
  const std::size_t begin = out.size();
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    const IField::ValueType type = f->getDataType();
    out.push_back(UniversalFieldView{static_cast<const UniversalField*>(f), f->getName(),
                                     type == IField::TYPE_STRING ? f->getValueString() : nullptr,
                                     static_cast<const UniversalFieldGroupList*>(f->getValueList()),
                                     type});
  }
  const std::size_t end = out.size();
  for (std::size_t i = begin; i < end; ++i) {
    if (out[i].list == nullptr) continue;
    for (std::size_t k = 0; const UniversalFieldGroup* entry = out[i].list->groupAt(k); ++k) {
      walkViews(*entry, out);
    }
  }
}

// viewAll gives every field under a group in one call, as a walk entering each list would, in
// a group built field by field and in its copy; lists nested, empty, and more than a few; with
// too little room it says how much it needs and writes nothing past what it was given.
TEST(UniversalFieldGroup, ViewAllGivesEveryFieldUnderTheGroup) {
  UniversalFieldGroupList inner;
  UniversalFieldGroup leaf;
  leaf.setValue("524", "L");
  inner.put(&leaf);
  inner.put(&leaf);
  UniversalFieldGroupList outer;
  for (const char* id : {"A", "B", "C"}) {
    UniversalFieldGroup e;
    e.setValue("448", id);
    e.setValueInt("452", 3);
    e.setValue("802", &inner);
    outer.put(&e);
  }
  const UniversalFieldGroupList empty;
  UniversalFieldGroup g;
  g.setValue("55", "IBM");
  g.setValue("a-name-longer-than-the-field-keeps", "t");
  g.setValue("58", static_cast<const char*>(nullptr));
  for (int i = 0; i < 6; ++i) g.setValue(std::to_string(600 + i).c_str(), i == 2 ? &empty : &outer);
  const UniversalFieldGroup copy(g);
  for (const UniversalFieldGroup* group : {static_cast<const UniversalFieldGroup*>(&g), &copy}) {
    std::vector<UniversalFieldView> want;
    walkViews(*group, want);
    ASSERT_EQ(want.size(), 3u + 6 + 5 * 3 * (3 + 2));
    const IField* cursor = group->getFirst();
    std::vector<UniversalFieldView> got(want.size() + 1);
    ASSERT_EQ(group->viewAll(got.data(), got.size()), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].field, want[i].field) << i;
      EXPECT_EQ(got[i].name, want[i].name) << i;
      EXPECT_EQ(got[i].text, want[i].text) << i;
      EXPECT_EQ(got[i].list, want[i].list) << i;
      EXPECT_EQ(got[i].type, want[i].type) << i;
    }
    EXPECT_EQ(group->getNext(), group->getField("58")) << "the cursor moved";
    EXPECT_NE(cursor, nullptr);
    for (std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{9}, want.size() - 1}) {
      std::vector<UniversalFieldView> part(want.size(), UniversalFieldView{});
      EXPECT_EQ(group->viewAll(part.data(), room), want.size()) << room;
      for (std::size_t i = room; i < part.size(); ++i) {
        ASSERT_EQ(part[i].name, nullptr) << room << " wrote at " << i;
      }
    }
  }
}

// A view's text can be read 64 bytes from its start whatever its length, as encoders do (the
// sanitized build would see a read past a text's own block), and the first bytes are the text.
TEST(UniversalFieldGroup, ViewTextsCanBeReadSixtyFourBytesOn) {
  UniversalFieldGroup g;
  std::vector<std::string> texts;
  for (std::size_t n : {0, 1, 15, 62, 63, 64, 65, 200}) texts.emplace_back(n, 'x');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    g.setValue(std::to_string(100 + i).c_str(), texts[i].c_str());
  }
  g.setValue("99", std::string(64, 'y').c_str());
  g.setValue("99", "y");  // a short text over a long one
  UniversalFieldGroupList list;
  list.put(&g);
  UniversalFieldGroup holder;
  holder.setValue("453", &list);
  for (const UniversalFieldGroup* group :
       {static_cast<const UniversalFieldGroup*>(&g),
        static_cast<const UniversalFieldGroupList*>(holder.getValueList("453"))->groupAt(0)}) {
    std::vector<UniversalFieldView> views(group->size());
    group->view(0, views.data(), views.size());
    for (const UniversalFieldView& v : views) {
      char bytes[64];
      std::memcpy(bytes, v.text, sizeof bytes);
      const std::size_t n = std::strlen(v.text);
      EXPECT_EQ(std::string(bytes, std::min(n, sizeof bytes)), std::string(v.text).substr(0, 64));
    }
  }
}

// The shape textsIfShaped compares with, as an encoder keeps it: made from viewAll's views.
std::vector<UniversalFieldShape> shapeOf(const UniversalFieldGroup& group) {
  std::vector<UniversalFieldView> views(group.viewAll(nullptr, 0));
  group.viewAll(views.data(), views.size());
  std::vector<UniversalFieldShape> shape;
  for (const UniversalFieldView& v : views) {
    UniversalFieldShape s{};
    std::memcpy(s.name, v.name, std::min(std::strlen(v.name), sizeof s.name - 1));
    s.type = v.type;
    s.count = v.list != nullptr ? static_cast<std::uint32_t>(v.list->size()) : 0;
    shape.push_back(s);
  }
  return shape;
}

// textsIfShaped hands out the texts exactly where every field under the group is as the shape
// says, and refuses each way a group can differ from it.
TEST(UniversalFieldGroup, TextsIfShapedOnlyForTheSameFields) {
  const auto build = [](UniversalFieldGroup& g) {
    UniversalFieldGroupList parties;
    for (const char* id : {"A", "B"}) {
      UniversalFieldGroup p;
      p.setValue("448", id);
      p.setValueInt("452", 3);
      parties.put(&p);
    }
    g.setValue("55", "IBM");
    g.setValue("12345678901", "eleven");
    g.setValue("453", &parties);
    g.setValue("58", static_cast<const char*>(nullptr));
  };
  UniversalFieldGroup g;
  build(g);
  const std::vector<UniversalFieldShape> shape = shapeOf(g);
  ASSERT_EQ(shape.size(), 4u + 2 * 2);
  std::vector<const char*> texts(shape.size() + 1, nullptr);
  ASSERT_TRUE(g.textsIfShaped(shape.data(), shape.size(), texts.data()));
  std::vector<UniversalFieldView> views(shape.size());
  g.viewAll(views.data(), views.size());
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(texts[i], views[i].text) << i;
  EXPECT_FALSE(g.textsIfShaped(shape.data(), shape.size() - 1, texts.data()));

  struct Case {
    const char* what;
    std::function<void(UniversalFieldGroup&)> change;
  };
  const Case cases[] = {
      {"a field more", [](UniversalFieldGroup& x) { x.setValue("1", "a"); }},
      {"a name of 12 bytes", [](UniversalFieldGroup& x) { x.setValue("123456789012", "t"); }},
      {"a null field a text", [](UniversalFieldGroup& x) { x.setValue("58", "now a text"); }},
      {"a text a null field",
       [](UniversalFieldGroup& x) { x.setValue("55", static_cast<const char*>(nullptr)); }},
      {"an entry's field a null field",
       [](UniversalFieldGroup& x) {
         const auto* list = static_cast<const UniversalFieldGroupList*>(x.getValueList("453"));
         const_cast<UniversalFieldGroup*>(list->groupAt(1))  // NOLINT(*-const-cast)
             ->setValue("448", static_cast<const char*>(nullptr));
       }},
      {"an entry more",
       [](UniversalFieldGroup& x) {
         const auto* list = static_cast<const UniversalFieldGroupList*>(x.getValueList("453"));
         UniversalFieldGroup p;
         p.setValue("448", "C");
         const_cast<UniversalFieldGroupList*>(list)->put(&p);  // NOLINT(*-const-cast)
       }},
  };
  for (const Case& c : cases) {
    UniversalFieldGroup other;
    build(other);
    c.change(other);
    EXPECT_FALSE(other.textsIfShaped(shape.data(), shape.size(), texts.data())) << c.what;
  }
  // The same names in other fields.
  UniversalFieldGroup renamed;
  build(renamed);
  std::vector<UniversalFieldShape> moved = shape;
  moved[0].name[1] = '6';  // "56"
  EXPECT_FALSE(renamed.textsIfShaped(moved.data(), moved.size(), texts.data()));
  moved = shape;
  moved[5].type = IField::TYPE_STRING;  // an entry's 452
  EXPECT_FALSE(renamed.textsIfShaped(moved.data(), moved.size(), texts.data()));
  // A name of 12 bytes or more is never compared, even against its own first bytes.
  UniversalFieldGroup longer;
  longer.setValue("123456789012", "t");
  UniversalFieldShape cut{};
  std::memcpy(cut.name, "12345678901", 11);
  cut.type = IField::TYPE_STRING;
  EXPECT_FALSE(longer.textsIfShaped(&cut, 1, texts.data()));
}

// The cursor is a field, not an index: insertions reach the walk exactly when they sort after it.
TEST(UniversalFieldGroup, WalkSeesFieldsAddedBehindTheCursor) {
  UniversalFieldGroup g;
  g.setValue("b", "1");
  g.setValue("d", "1");
  EXPECT_STREQ(g.getFirst()->getName(), "b");
  g.setValue("a", "1");  // before the cursor: not visited
  g.setValue("c", "1");  // after it: visited
  EXPECT_STREQ(g.getNext()->getName(), "c");
  g.setValue("e", "1");
  EXPECT_STREQ(g.getNext()->getName(), "d");
  EXPECT_STREQ(g.getNext()->getName(), "e");
  EXPECT_EQ(g.getNext(), nullptr);
  g.setValue("f", "1");  // at the end the cursor stays there
  EXPECT_EQ(g.getNext(), nullptr);
}

TEST(UniversalFieldGroup, FieldPointersSurviveLaterInsertions) {
  UniversalFieldGroup g;
  g.setValue("500", "first");
  const IField* first = g.getField("500");
  const char* text = g.getValueString("500");
  for (int i = 0; i < 1000; ++i) g.setValueInt(std::to_string(i).c_str(), i);
  EXPECT_EQ(g.getField("500"), first);
  EXPECT_EQ(g.getValueString("500"), text);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(g.size(), 1000u);  // "500" was already there
  EXPECT_EQ(g.getValueInt("999"), 999);

  // A copy holds its fields apart from those it gains later; both kinds stay put, and a copy of
  // the grown copy sees them all.
  UniversalFieldGroup copy(g);
  const IField* copied = copy.getField("500");
  std::vector<const IField*> added;
  for (int i = 1000; i < 1100; ++i) {
    copy.setValueInt(std::to_string(i).c_str(), i);
    added.push_back(copy.getField(std::to_string(i).c_str()));
  }
  EXPECT_EQ(copy.getField("500"), copied);
  for (int i = 1000; i < 1100; ++i) {
    EXPECT_EQ(copy.getField(std::to_string(i).c_str()), added[static_cast<std::size_t>(i - 1000)]);
  }
  const UniversalFieldGroup again(copy);
  EXPECT_EQ(again.size(), 1100u);
  EXPECT_EQ(namesInOrder(again), namesInOrder(copy));
  EXPECT_STREQ(again.getValueString("500"), "first");
  EXPECT_EQ(again.getValueInt("1099"), 1099);
  EXPECT_EQ(g.size(), 1000u);
}

TEST(UniversalFieldGroup, PutFieldCopiesOnlyNewNames) {
  UniversalFieldGroup g;
  UniversalField field("38", 100);
  g.putField(&field);
  field.setValueInt(200);
  g.putField(&field);
  EXPECT_EQ(g.getValueInt("38"), 100);
  EXPECT_NE(g.getField("38"), &field);

  const ForeignField foreign;
  g.putField(&foreign);
  EXPECT_EQ(g.getField("7001")->getDataType(), IField::TYPE_LONG);
  EXPECT_EQ(g.getValueLong("7001"), 5000000000LL);
}

TEST(UniversalFieldGroup, CopiesShareNothingDownToNestedLists) {
  UniversalFieldGroup entry;
  entry.setValue("448", "ACC1");
  UniversalFieldGroupList list;
  list.put(&entry);
  UniversalFieldGroup source;
  source.setValue("453", &list);
  source.setValue("55", "IBM");

  UniversalFieldGroup copy(source);
  source.setValue("55", "MSFT");
  source.setValueInt("38", 1);
  EXPECT_STREQ(copy.getValueString("55"), "IBM");
  EXPECT_EQ(copy.size(), 2u);
  const IFieldGroupList* sourceList = source.getValueList("453");
  const IFieldGroupList* copyList = copy.getValueList("453");
  ASSERT_NE(copyList, nullptr);
  EXPECT_NE(copyList, sourceList);
  EXPECT_NE(copyList->getFirst(), sourceList->getFirst());
  EXPECT_STREQ(copyList->getFirst()->getValueString("448"), "ACC1");

  UniversalFieldGroup& self = copy;
  copy = self;
  EXPECT_STREQ(copy.getValueString("55"), "IBM");
  EXPECT_EQ(copy.size(), 2u);
}

// Mended: handing a group its own field, list or nested group acts on a copy (issue 2).
TEST(UniversalFieldGroup, AcceptsItsOwnFieldsAndLists) {
  UniversalFieldGroup entry;
  entry.setValue("448", "ACC1");
  UniversalFieldGroupList list;
  list.put(&entry);
  UniversalFieldGroup g;
  g.setValue("453", &list);
  g.setValue("1", std::string(100, 'x').c_str());

  g.setValue("454", g.getValueList("453"));
  g.putField(g.getField("1"));
  g.setValue("1", g.getValueString("1"));
  g.setValue(g.getField("1")->getName(), "y");
  EXPECT_STREQ(g.getValueString("1"), "y");
  ASSERT_NE(g.getValueList("454"), nullptr);
  EXPECT_EQ(g.getValueList("454")->size(), 1);

  // Assigning from a group nested inside this one.
  const auto* nested = static_cast<const UniversalFieldGroup*>(g.getValueList("453")->getFirst());
  g = *nested;
  EXPECT_EQ(g.size(), 1u);
  EXPECT_STREQ(g.getValueString("448"), "ACC1");
}

}  // namespace
