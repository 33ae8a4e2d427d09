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

// A text field whose name and text end on a page's last byte.
class EdgeField : public testing::StubField {
 public:
  EdgeField(const std::string& name, const std::string& text) : name_(name), text_(text) {}
  ValueType getDataType() const override { return TYPE_STRING; }
  const char* getName() const override { return name_.c_str(); }
  const char* getValueString() const override { return text_.c_str(); }

 private:
  EdgeText name_;
  EdgeText text_;
};

// A group of edge fields, in the order added.
class EdgeGroup : public testing::FieldsInOrder {
 public:
  void add_text(const std::string& name, const std::string& text) {
    owned_.push_back(std::make_unique<EdgeField>(name, text));
    add(*owned_.back());
  }

 private:
  std::vector<std::unique_ptr<EdgeField>> owned_;
};

TEST(EncodePageEdge, NamesAndTextsThatEndAPageAreReadNoFurther) {
  const Dictionary& d = Dictionary::fix44();
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    EdgeGroup m;
    m.add_text("8", "FIX.4.4");
    m.add_text("35", "D");
    m.add_text("11", text);
    m.add_text("1234567", text);  // seven digits: the longest name read in one word
    m.add_text("12345678", "x");
    // A list's second entry is known by the names of its first.
    EdgeGroup first;
    EdgeGroup second;
    for (EdgeGroup* entry : {&first, &second}) {
      entry->add_text("447", "D");
      entry->add_text("448", text);
    }
    testing::GroupsInOrder parties;
    parties.add(first);
    parties.add(second);
    const testing::ListField list("453", parties);
    m.add(list);
    std::string out;
    const Result r = encode(m, d, out);
    ASSERT_TRUE(r) << r.reason() << " at tag " << r.tag;
    const std::string entry = "448=" + text + "|447=D|";
    EXPECT_EQ(bars(out), bars(framed("35=D|11=" + text + "|453=2|" + entry + entry +
                                     "1234567=" + text + "|12345678=x|")))
        << length;

    // An SOH as a text's last byte is still found.
    EdgeGroup bad;
    bad.add_text("35", "D");
    bad.add_text("58", text + "\x01");
    out.clear();
    EXPECT_EQ(encode(bad, d, out).error, Error::text_contains_soh) << length;
  }
}

}  // namespace
}  // namespace orvo::fix
