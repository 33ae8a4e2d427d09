// Encoding reads names and texts a word at a time; texts that end on the last byte of a page
// whose next page cannot be read show that no such read goes past the page a text ends on.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fix/fix_test_util.h"
#include "orvo/fix/codec.h"

namespace orvo::fix {
namespace {

using testing::bars;
using testing::framed;

// A text whose NUL is the last readable byte: the page after it faults when touched.
class EdgeText {
 public:
  explicit EdgeText(const std::string& text) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* base =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    mprotect(base_ + page_, page_, PROT_NONE);
    text_ = base_ + page_ - (text.size() + 1);
    std::memcpy(text_, text.c_str(), text.size() + 1);
  }
  ~EdgeText() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  EdgeText(const EdgeText&) = delete;
  EdgeText& operator=(const EdgeText&) = delete;
  const char* c_str() const noexcept { return text_; }

 private:
  std::size_t page_ = 0;
  char* base_ = nullptr;
  char* text_ = nullptr;
};

// A text field (or a list field) whose name and text end on a page's last byte.
class EdgeField : public IField {
 public:
  EdgeField(const std::string& name, const std::string& text, const IFieldGroupList* list)
      : name_(name), text_(text), list_(list) {}
  ValueType getDataType() const override { return list_ != nullptr ? TYPE_LIST : TYPE_STRING; }
  void setName(const char*) override {}
  const char* getName() const override { return name_.c_str(); }
  bool isNullValue() const override { return false; }
  void setValue(const IFieldGroupList*) override {}
  void setValue(const char*) override {}
  const char* getValueString() const override { return text_.c_str(); }
  void setValueLong(long long) override {}
  long long getValueLong() const override { return 0; }
  void setValueInt(int) override {}
  int getValueInt() const override { return 0; }
  void setValueDouble(double) override {}
  double getValueDouble() const override { return 0; }
  const IFieldGroupList* getValueList() const override { return list_; }
  void setValueBinary(const void*, int) override {}
  const void* getValueBinary(int& size) const override {
    size = 0;
    return nullptr;
  }

 private:
  EdgeText name_;
  EdgeText text_;
  const IFieldGroupList* list_;
};

// Fields walked in the order they were added, lists among them.
class EdgeGroup : public IFieldGroup {
 public:
  void add(const std::string& name, const std::string& text,
           const IFieldGroupList* list = nullptr) {
    fields_.push_back(std::make_unique<EdgeField>(name, text, list));
  }

  void setValue(const char*, const IFieldGroupList*) override {}
  void setValue(const char*, const char*) override {}
  const char* getValueString(const char*) const override { return nullptr; }
  const IFieldGroupList* getValueList(const char*) const override { return nullptr; }
  void setValueLong(const char*, long long) override {}
  long long getValueLong(const char*) const override { return 0; }
  void setValueInt(const char*, int) override {}
  int getValueInt(const char*) const override { return 0; }
  void setValueDouble(const char*, double) override {}
  double getValueDouble(const char*) const override { return 0; }
  void setValueBinary(const char*, const void*, int) override {}
  const void* getValueBinary(const char*, int&) const override { return nullptr; }
  void putField(const IField*) override {}
  const IField* getField(const char*) const override { return nullptr; }
  const IField* getFirst() const override {
    at_ = 0;
    return getNext();
  }
  const IField* getNext() const override {
    return at_ < fields_.size() ? fields_[at_++].get() : nullptr;
  }
  unsigned int size() const override { return static_cast<unsigned>(fields_.size()); }

 private:
  std::vector<std::unique_ptr<EdgeField>> fields_;
  mutable std::size_t at_ = 0;
};

class EdgeList : public IFieldGroupList {
 public:
  void add(const IFieldGroup& g) { groups_.push_back(&g); }
  void put(const IFieldGroup*) override {}
  const IFieldGroup* getFirst() const override {
    at_ = 0;
    return getNext();
  }
  const IFieldGroup* getNext() const override {
    return at_ < groups_.size() ? groups_[at_++] : nullptr;
  }
  int size() const override { return static_cast<int>(groups_.size()); }

 private:
  std::vector<const IFieldGroup*> groups_;
  mutable std::size_t at_ = 0;
};

TEST(EncodePageEdge, NamesAndTextsThatEndAPageAreReadNoFurther) {
  const Dictionary& d = Dictionary::fix44();
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    EdgeGroup m;
    m.add("8", "FIX.4.4");
    m.add("35", "D");
    m.add("11", text);
    m.add("1234567", text);  // seven digits: the longest name read in one word
    m.add("12345678", "x");
    // A list's second entry is known by the names of its first.
    EdgeGroup first;
    EdgeGroup second;
    for (EdgeGroup* entry : {&first, &second}) {
      entry->add("447", "D");
      entry->add("448", text);
    }
    EdgeList parties;
    parties.add(first);
    parties.add(second);
    m.add("453", "", &parties);
    std::string out;
    const Result r = encode(m, d, out);
    ASSERT_TRUE(r) << r.reason() << " at tag " << r.tag;
    const std::string entry = "448=" + text + "|447=D|";
    EXPECT_EQ(bars(out), bars(framed("35=D|11=" + text + "|453=2|" + entry + entry +
                                     "1234567=" + text + "|12345678=x|")))
        << length;

    // An SOH as a text's last byte is still found.
    EdgeGroup bad;
    bad.add("35", "D");
    bad.add("58", text + "\x01");
    out.clear();
    EXPECT_EQ(encode(bad, d, out).error, Error::text_contains_soh) << length;
  }
}

}  // namespace
}  // namespace orvo::fix
