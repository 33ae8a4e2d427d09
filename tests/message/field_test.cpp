// UniversalField: kinds, conversions, copies and the pointers the getters hand out.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "orvo/message.h"

namespace {

TEST(UniversalField, NullFieldReadsAsNothing) {
  const UniversalField field("58");
  EXPECT_STREQ(field.getName(), "58");
  EXPECT_TRUE(field.isNullValue());
  EXPECT_EQ(field.getDataType(), IField::TYPE_NULL);
  EXPECT_EQ(field.getValueString(), nullptr);
  EXPECT_EQ(field.getValueInt(), 0);
  EXPECT_EQ(field.getValueLong(), 0);
  EXPECT_EQ(field.getValueDouble(), 0.0);
  EXPECT_EQ(field.getValueList(), nullptr);
  int size = 42;
  EXPECT_EQ(field.getValueBinary(size), nullptr);
  EXPECT_EQ(size, 42);
}

// Every kind read back through every getter.
TEST(UniversalField, ConvertsOnEveryGetter) {
  struct Case {
    const char* label;
    UniversalField field;
    const char* text;  // nullptr: a null text
    IField::ValueType type;
    int asInt;
    long long asLong;
    double asDouble;
  };
  const long long big = (1LL << 32) + 5;
  const Case cases[] = {
      {"int", UniversalField("f", -7), "-7", IField::TYPE_INT, -7, -7, -7.0},
      {"int min", UniversalField("f", INT_MIN), "-2147483648", IField::TYPE_INT, INT_MIN, INT_MIN,
       INT_MIN},
      {"long", UniversalField("f", big), "4294967301", IField::TYPE_LONG, 5, big, 4294967301.0},
      {"long min", UniversalField("f", LLONG_MIN), "-9223372036854775808", IField::TYPE_LONG, 0,
       LLONG_MIN, -9223372036854775808.0},
      {"double", UniversalField("f", 2.9),
       "2.899999999999999911182158029987476766109466552734375000000000", IField::TYPE_DOUBLE, 2, 2,
       2.9},
      {"negative double", UniversalField("f", -2.9),
       "-2.899999999999999911182158029987476766109466552734375000000000", IField::TYPE_DOUBLE, -2,
       -2, -2.9},
      {"text", UniversalField("f", "12abc"), "12abc", IField::TYPE_STRING, 12, 12, 12.0},
      {"text without digits", UniversalField("f", "abc"), "abc", IField::TYPE_STRING, 0, 0, 0.0},
      {"text with space and sign", UniversalField("f", " \t+42.5x"), " \t+42.5x",
       IField::TYPE_STRING, 42, 42, 42.5},
      {"empty text", UniversalField("f", ""), "", IField::TYPE_STRING, 0, 0, 0.0},
      {"null text", UniversalField("f", static_cast<const char*>(nullptr)), nullptr,
       IField::TYPE_NULL, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.field.getDataType(), c.type);
    if (c.text == nullptr) {
      EXPECT_EQ(c.field.getValueString(), nullptr);
    } else {
      EXPECT_STREQ(c.field.getValueString(), c.text);
    }
    EXPECT_EQ(c.field.getValueInt(), c.asInt);
    EXPECT_EQ(c.field.getValueLong(), c.asLong);
    EXPECT_EQ(c.field.getValueDouble(), c.asDouble);
  }
}

// Mended: values that do not fit the target saturate instead of overflowing (issue 2).
TEST(UniversalField, SaturatesWhatDoesNotFit) {
  struct Case {
    const char* label;
    UniversalField field;
    int asInt;
    long long asLong;
  };
  const Case cases[] = {
      {"text above int", UniversalField("f", "2147483648"), INT_MAX, 2147483648LL},
      {"text below int", UniversalField("f", "-2147483649"), INT_MIN, -2147483649LL},
      {"text at long max", UniversalField("f", "9223372036854775807"), INT_MAX, LLONG_MAX},
      {"text above long", UniversalField("f", "9223372036854775808"), INT_MAX, LLONG_MAX},
      {"text at long min", UniversalField("f", "-9223372036854775808"), INT_MIN, LLONG_MIN},
      {"text far below long", UniversalField("f", "-99999999999999999999999"), INT_MIN, LLONG_MIN},
      {"double above int", UniversalField("f", 3e9), INT_MAX, 3000000000LL},
      {"double below int", UniversalField("f", -3e9), INT_MIN, -3000000000LL},
      {"double above long", UniversalField("f", 1e19), INT_MAX, LLONG_MAX},
      {"double below long", UniversalField("f", -1e300), INT_MIN, LLONG_MIN},
      {"infinity", UniversalField("f", HUGE_VAL), INT_MAX, LLONG_MAX},
      {"nan", UniversalField("f", std::nan("")), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.field.getValueInt(), c.asInt);
    EXPECT_EQ(c.field.getValueLong(), c.asLong);
  }
}

// Mended: a double whose text exceeds the 64-byte buffer comes back whole (issue 2).
TEST(UniversalField, GivesTheWholeTextOfAnyDouble) {
  const double values[] = {99.99, 100.0, -10.0, 1.25, -1e22, DBL_MAX, -DBL_MAX, DBL_MIN, 0.0};
  for (const double v : values) {
    char expected[512];
    std::snprintf(expected, sizeof expected, "%.60f", v);
    SCOPED_TRACE(expected);
    UniversalField field("44", v);
    EXPECT_STREQ(field.getValueString(), expected);
    EXPECT_STREQ(field.getValueString(), expected);  // the second call formats again
    EXPECT_EQ(field.toString(), std::string("field: 44 = ") + expected + "\n");
  }
}

// Doubles with a short binary fraction take their own formatting path; it must match printf
// digit for digit, at the edges of that path too (2^-59, 2^63, negative zero) and beyond them.
TEST(UniversalField, DoubleTextMatchesPrintfAcrossMagnitudes) {
  std::vector<double> values = {-0.0,   0.1,           -0.1,       99.5,    101.25,
                                100.5,  1e15 + 0.5,    0x1p-59,    0x1p-60, 3 * 0x1p-59,
                                0x1p63, 0x1p63 - 1024, 123456.789, 1.0 / 3, -2.5e-7};
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Random prices in hundredths and random bit patterns of every magnitude.
    values.push_back(static_cast<double>(random() % 10000000) / 100.0);
    values.push_back(
        std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 110));
  }
  for (const double v : values) {
    char expected[512];
    std::snprintf(expected, sizeof expected, "%.60f", v);
    const UniversalField field("44", v);
    ASSERT_STREQ(field.getValueString(), expected) << "for " << v;
  }
}

TEST(UniversalField, NullTextOrListChangesNothing) {
  UniversalField field("38", 5);
  field.setValue(static_cast<const char*>(nullptr));
  field.setValue(static_cast<const IFieldGroupList*>(nullptr));
  EXPECT_EQ(field.getDataType(), IField::TYPE_INT);
  EXPECT_EQ(field.getValueInt(), 5);
}

TEST(UniversalField, EachSetterMovesToItsKind) {
  UniversalFieldGroupList list;
  UniversalField field("f", "a text long enough to need a heap block of its own, not the buffer");
  field.setValueInt(1);
  EXPECT_EQ(field.getDataType(), IField::TYPE_INT);
  field.setValue(&list);
  EXPECT_EQ(field.getDataType(), IField::TYPE_LIST);
  EXPECT_STREQ(field.getValueString(), "list");
  EXPECT_EQ(field.getValueInt(), 0);
  field.setValueBinary("\0\1\2", 3);
  EXPECT_EQ(field.getDataType(), IField::TYPE_BINARY);
  EXPECT_EQ(field.getValueList(), nullptr);
  EXPECT_EQ(field.getValueString(), nullptr);
  field.setValueDouble(1000.5);  // a long text
  EXPECT_NE(field.getValueString(), nullptr);
  field.setValueLong(-1);
  EXPECT_STREQ(field.getValueString(), "-1");
  field.setValue("x");
  EXPECT_STREQ(field.getValueString(), "x");
}

TEST(UniversalField, KeepsBinaryBytesOfAnySize) {
  for (const int size : {0, 1, 64, 65, 1000}) {
    SCOPED_TRACE(size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i * 7);
    UniversalField field("95");
    field.setValueBinary(bytes.data(), size);
    bytes.assign(bytes.size(), 'x');  // the field keeps its own copy
    int got = -1;
    const auto* data = static_cast<const char*>(field.getValueBinary(got));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(got, size);
    for (int i = 0; i < size; ++i) EXPECT_EQ(data[i], static_cast<char>(i * 7));
    const UniversalField copy(field);
    const auto* copied = static_cast<const char*>(copy.getValueBinary(got));
    EXPECT_EQ(got, size);
    if (size != 0) {
      EXPECT_NE(copied, data);
      EXPECT_EQ(std::memcmp(copied, data, static_cast<std::size_t>(size)), 0);
    }
  }
}

// Outside the documented contract, but must never crash.
TEST(UniversalField, ToleratesNullNamesAndBadBinaryArguments) {
  UniversalField field(static_cast<const char*>(nullptr), 3);
  EXPECT_STREQ(field.getName(), "");
  field.setName("x");
  field.setName(nullptr);
  EXPECT_STREQ(field.getName(), "x");
  int size = -1;
  field.setValueBinary(nullptr, 10);
  EXPECT_NE(field.getValueBinary(size), nullptr);
  EXPECT_EQ(size, 0);
  field.setValueBinary("abc", -5);
  EXPECT_EQ(field.getDataType(), IField::TYPE_BINARY);
  field.getValueBinary(size);
  EXPECT_EQ(size, 0);
}

// Names up to eleven bytes live in the field, longer ones apart: both sides of that line, through
// construction, copies, assignment and renaming, with no name shared between two fields.
TEST(UniversalField, HoldsNamesOfAnyLength) {
  const std::string names[] = {"", "7", "IMessage123", "IMessage1234", std::string(200, 'n')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    UniversalField field(name.c_str(), 5);
    EXPECT_EQ(field.getName(), name);
    const UniversalField copy(field);
    EXPECT_EQ(copy.getName(), name);
    EXPECT_NE(copy.getName(), field.getName());
    for (const std::string& other : names) {
      UniversalField renamed(field);
      renamed.setName(other.c_str());
      EXPECT_EQ(renamed.getName(), other);
      renamed = field;
      EXPECT_EQ(renamed.getName(), name);
      EXPECT_EQ(field.getName(), name);
    }
    if (!name.empty()) {
      field.setName(field.getName() + 1);  // the name's own tail
      EXPECT_EQ(field.getName(), name.substr(1));
    }
  }
}

// Mended: a setter handed the field's own value or name acts as if handed a copy (issue 2).
TEST(UniversalField, SettersAcceptTheFieldsOwnPointers) {
  const std::string longText(200, 'L');
  for (const std::string& text : {std::string("short"), longText}) {
    SCOPED_TRACE(text.size());
    UniversalField field("f", text.c_str());
    field.setValue(field.getValueString());
    EXPECT_EQ(field.getValueString(), text);
    field.setName(field.getName());
    EXPECT_STREQ(field.getName(), "f");
    field.setValue(field.getName());
    EXPECT_STREQ(field.getValueString(), "f");

    int size = 0;
    field.setValueBinary(text.data(), static_cast<int>(text.size()));
    const void* own = field.getValueBinary(size);
    field.setValueBinary(own, size);
    const auto* data = static_cast<const char*>(field.getValueBinary(size));
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(size)), text);
  }
  UniversalField number("n", 123456);
  number.setValue(number.getValueString());  // points into the number's own text buffer
  EXPECT_EQ(number.getDataType(), IField::TYPE_STRING);
  EXPECT_STREQ(number.getValueString(), "123456");
  number.setValueDouble(12345.5);  // its text lives in a heap block of its own
  number.setValue(number.getValueString());
  EXPECT_EQ(number.getValueDouble(), 12345.5);

  // A list that holds a group whose text the field is then set to.
  UniversalFieldGroup inner;
  inner.setValue("448", "ACC1");
  UniversalFieldGroupList list;
  list.put(&inner);
  UniversalField holder("453", &list);
  holder.setValue(holder.getValueList());
  ASSERT_EQ(holder.getValueList()->size(), 1);
  const IFieldGroup* group = holder.getValueList()->getFirst();
  holder.setValue(group->getValueString("448"));
  EXPECT_STREQ(holder.getValueString(), "ACC1");

  // Assigned a field that lives in its own list, which the assignment releases.
  for (const char* text : {"ACC1", "a text too long for the field's own buffer, so on the heap"}) {
    SCOPED_TRACE(text);
    inner.setValue("448", text);
    UniversalFieldGroupList nestedList;
    nestedList.put(&inner);
    UniversalField outer("453", &nestedList);
    outer = *static_cast<const UniversalField*>(outer.getValueList()->getFirst()->getField("448"));
    EXPECT_STREQ(outer.getName(), "448");
    EXPECT_STREQ(outer.getValueString(), text);
  }
}

// setValueString against setValue over every way a value is copied and every kind it replaces,
// its source both outside the field and in the field's own buffer or block.
TEST(UniversalField, TextOfAGivenSizeIsSetValuesText) {
  UniversalFieldGroup inner;
  inner.setValue("448", "ACC1");
  UniversalFieldGroupList list;
  list.put(&inner);
  const std::string heap(100, 'H');
  const std::vector<std::function<void(UniversalField&)>> befores = {
      [](UniversalField&) {},
      [](UniversalField& f) { f.setValueInt(7); },
      [](UniversalField& f) {
        f.setValueDouble(12345.5);
        f.getValueString();  // a number text of its own block
      },
      [](UniversalField& f) { f.setValue("short"); },
      [&heap](UniversalField& f) { f.setValue(heap.c_str()); },
      [](UniversalField& f) { f.setValueBinary("ab\0c", 4); },
      [&heap](UniversalField& f) { f.setValueBinary(heap.data(), 80); },
      [&list](UniversalField& f) { f.setValue(&list); },
  };
  std::string source;
  for (std::size_t i = 0; i < 70; ++i) source += static_cast<char>('a' + i % 26);
  for (std::size_t before = 0; before < befores.size(); ++before) {
    for (std::size_t size = 0; size < source.size(); ++size) {
      SCOPED_TRACE(std::to_string(before) + " before, size " + std::to_string(size));
      UniversalField expected("f");
      befores[before](expected);
      expected.setValue(source.substr(0, size).c_str());
      UniversalField field("f");
      befores[before](field);
      field.setValueString(source.data(), size);  // no NUL after the size bytes
      EXPECT_EQ(field.getDataType(), IField::TYPE_STRING);
      EXPECT_STREQ(field.getValueString(), expected.getValueString());
      EXPECT_EQ(field.toString(), expected.toString());
      const UniversalField copy(field);
      EXPECT_STREQ(copy.getValueString(), expected.getValueString());
      // From its own text, shorter by one at each end.
      if (size >= 2) {
        field.setValueString(field.getValueString() + 1, size - 2);
        EXPECT_EQ(field.getValueString(), source.substr(1, size - 2));
      }
    }
  }
  UniversalField untouched("f", "kept");
  untouched.setValueString(nullptr, 3);
  EXPECT_STREQ(untouched.getValueString(), "kept");
}

// A list of another IFieldGroupList implementation, holding the library's own groups.
class ForeignList : public IFieldGroupList {
 public:
  explicit ForeignList(const UniversalFieldGroup& only) : only_(only) {}
  void put(const IFieldGroup*) override {}
  const IFieldGroup* getFirst() const override { return &only_; }
  const IFieldGroup* getNext() const override { return nullptr; }
  int size() const override { return 1; }

 private:
  const UniversalFieldGroup& only_;
};

TEST(UniversalField, CopiesAForeignListGroupByGroup) {
  UniversalFieldGroup group;
  group.setValue("448", "ACC1");
  const ForeignList foreign(group);
  const UniversalField field("453", &foreign);
  ASSERT_EQ(field.getDataType(), IField::TYPE_LIST);
  const IFieldGroupList* copy = field.getValueList();
  ASSERT_EQ(copy->size(), 1);
  EXPECT_EQ(copy->getNext(), nullptr);  // like any copy, its cursor stands on the first group
  EXPECT_NE(copy->getFirst(), &group);
  EXPECT_STREQ(copy->getFirst()->getValueString("448"), "ACC1");
}

TEST(UniversalField, CopiesShareNothing) {
  UniversalFieldGroup inner;
  inner.setValue("448", "ACC1");
  UniversalFieldGroupList list;
  list.put(&inner);
  char text[] = "original";
  UniversalField source("f", text);
  text[0] = 'X';  // the caller's buffer is not the field's
  EXPECT_STREQ(source.getValueString(), "original");

  UniversalField copy(source);
  source.setValue("changed");
  EXPECT_STREQ(copy.getValueString(), "original");

  UniversalField withList("453", &list);
  list.put(&inner);  // the field kept its own copy
  EXPECT_EQ(withList.getValueList()->size(), 1);
  UniversalField listCopy("other");
  listCopy = withList;
  EXPECT_STREQ(listCopy.getName(), "453");
  EXPECT_NE(listCopy.getValueList(), withList.getValueList());
  withList.setValueInt(1);
  EXPECT_EQ(listCopy.getValueList()->getFirst()->getValueString("448"), std::string("ACC1"));

  UniversalField fromNull("x", 5);
  fromNull = UniversalField("y");
  EXPECT_TRUE(fromNull.isNullValue());
  EXPECT_STREQ(fromNull.getName(), "y");

  UniversalField& self = copy;
  copy = self;
  EXPECT_STREQ(copy.getName(), "f");
  EXPECT_STREQ(copy.getValueString(), "original");
}

// A derived field that records which of its setters an assignment calls.
class RecordingField : public UniversalField {
 public:
  RecordingField() : UniversalField("r", 1) {}
  RecordingField& operator=(const UniversalField& other) {
    UniversalField::operator=(other);
    return *this;
  }
  void setValue(const IFieldGroupList* list) override {
    calls += "list";
    UniversalField::setValue(list);
  }
  void setValue(const char* text) override {
    calls += "text";
    UniversalField::setValue(text);
  }
  void setValueLong(long long v) override {
    calls += "long";
    UniversalField::setValueLong(v);
  }
  void setValueInt(int v) override {
    calls += "int";
    UniversalField::setValueInt(v);
  }
  void setValueDouble(double v) override {
    calls += "double";
    UniversalField::setValueDouble(v);
  }
  void setValueBinary(const void* data, int size) override {
    calls += "binary";
    UniversalField::setValueBinary(data, size);
  }
  std::string calls;
};

TEST(UniversalField, AssignmentGoesThroughTheTargetsOwnSetters) {
  const UniversalFieldGroupList list;
  UniversalField binary("95");
  binary.setValueBinary("ab", 2);
  UniversalField longBinary("95");
  longBinary.setValueBinary(std::string(100, 'b').data(), 100);
  struct Case {
    UniversalField source;
    const char* calls;
  };
  const Case cases[] = {
      {UniversalField("f", 7), "int"},
      {UniversalField("f", 7LL), "long"},
      {UniversalField("f", 1.5), "double"},
      {UniversalField("f", "short"), "text"},
      {UniversalField("f", std::string(100, 't').c_str()), "text"},
      {UniversalField("f", &list), "list"},
      {binary, "binary"},
      {longBinary, "binary"},
      {UniversalField("f"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    RecordingField field;
    field = c.source;
    EXPECT_EQ(field.calls, c.calls);
    EXPECT_EQ(field.toString(), c.source.toString());
    EXPECT_EQ(field.getDataType(), c.source.getDataType());
  }
}

// A number read, then copied (a field and a group, names longer than a short copy included) and
// given new values, always gives the text of the value it holds.
TEST(UniversalField, NumberTextFollowsCopiesAndNewValues) {
  struct Case {
    const char* name;
    UniversalField field;
    std::string text;
  };
  const Case cases[] = {
      {"i", UniversalField("i", 77), "77"},
      {"a long name, longer than eight", UniversalField("a long name, longer than eight", -5LL),
       "-5"},
      {"nine byte", UniversalField("nine byte", 1.25), "1.25" + std::string(58, '0')},
      {"eightbyt", UniversalField("eightbyt", 1234.5), "1234.5" + std::string(59, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UniversalField original = c.field;
    EXPECT_EQ(original.getValueString(), c.text);
    UniversalField copy(original);
    UniversalFieldGroup group;
    group.putField(&original);
    EXPECT_EQ(group.getValueString(c.name), c.text);
    const UniversalFieldGroup groupCopy(group);
    EXPECT_STREQ(copy.getName(), c.name);
    EXPECT_EQ(copy.getValueString(), c.text);
    EXPECT_EQ(groupCopy.getValueString(c.name), c.text);
    EXPECT_NE(copy.getValueString(), original.getValueString());
    copy.setValueInt(6);
    EXPECT_STREQ(copy.getValueString(), "6");
    copy.setValueDouble(0.5);
    EXPECT_EQ(copy.getValueString(), "0.5" + std::string(59, '0'));
    EXPECT_EQ(original.getValueString(), c.text);
    original.setValueLong(1LL << 40);
    EXPECT_STREQ(original.getValueString(), "1099511627776");
  }
}

TEST(UniversalField, NumberTextIsRewrittenByTheNextRead) {
  UniversalField field("f", 77);
  const char* first = field.getValueString();
  EXPECT_EQ(field.getValueString(), first);  // the same buffer, not a fresh allocation
  EXPECT_STREQ(first, "77");
}

}  // namespace
