// Encoding reads names and texts a word at a time, the field level reads and checks values
// sixteen bytes at a time; bytes that end on the last byte of a page whose next page cannot be
// read show that no such read goes past the page they end on.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fix/fix_test_util.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/field_reader.h"
#include "orvo/fix/wire_writer.h"

namespace orvo::fix {
namespace {

using testing::bars;
using testing::framed;

// Bytes whose last is the last readable byte: the page after them faults when touched.
class EdgeBytes {
 public:
  explicit EdgeBytes(const std::string& bytes) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* base =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    mprotect(base_ + page_, page_, PROT_NONE);
    bytes_ = base_ + page_ - bytes.size();
    std::memcpy(bytes_, bytes.data(), bytes.size());
    size_ = bytes.size();
  }
  ~EdgeBytes() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  EdgeBytes(const EdgeBytes&) = delete;
  EdgeBytes& operator=(const EdgeBytes&) = delete;
  std::string_view view() const noexcept { return std::string_view(bytes_, size_); }

 private:
  std::size_t page_ = 0;
  char* base_ = nullptr;
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// A text whose NUL is the last readable byte.
class EdgeText : public EdgeBytes {
 public:
  explicit EdgeText(const std::string& text) : EdgeBytes(text + std::string(1, '\0')) {}
  const char* c_str() const noexcept { return view().data(); }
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

TEST(FieldLevelPageEdge, MessagesAndValuesThatEndAPageAreReadNoFurther) {
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    const std::string wire = framed("35=D|11=" + text + "|58=" + text + "|");
    const EdgeBytes edge(wire);
    FieldReader reader(edge.view());
    std::string back;
    for (FieldView f; reader.next(f);)
      back += std::to_string(f.tag) + "=" + std::string(f.value) + "|";
    EXPECT_TRUE(reader.result()) << length;
    EXPECT_EQ(back, bars(wire)) << length;

    // A last value without its SOH, up to the page's end, is found to have none.
    const EdgeBytes cut(wire.substr(0, wire.size() - 1));
    FieldReader short_reader(cut.view());
    for (FieldView f; short_reader.next(f);) {
    }
    EXPECT_EQ(short_reader.result().error, Error::missing_soh) << length;

    // The writer checks values up to the page's end, an SOH as the last byte too.
    const EdgeBytes value(text);
    const EdgeBytes with_soh(text + "\x01");
    std::string out;
    WireWriter w(out);
    w.begin("FIX.4.4");
    EXPECT_TRUE(w.add(35, "D"));
    EXPECT_TRUE(w.add(58, value.view())) << length;
    EXPECT_FALSE(w.add(58, with_soh.view())) << length;
    EXPECT_EQ(w.result().error, Error::text_contains_soh) << length;
  }
}

}  // namespace
}  // namespace orvo::fix
