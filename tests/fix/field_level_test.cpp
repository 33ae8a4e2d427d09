/*
 * Tests reading and writing of FIX fields one at a time. The reading tests call next() until it
 * returns false, which means either the end of the bytes or a failure, so only result() tells the
 * two apart. The writing tests go through begin, the add calls and finish, and compare the output
 * with framed(), which works out 9 and 10 by itself. One table of paired tags is shared by the
 * readers of every dictionary; building a dictionary with a data pair changes it, and one test
 * overwrites it for a while and puts it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "fix/fix_test_util.h"
#include "orvo/fix/dictionary.h"
#include "orvo/fix/field_reader.h"
#include "orvo/fix/wire_writer.h"

namespace orvo::fix {
namespace {

using testing::bars;
using testing::framed;
using testing::soh;

// Each field becomes tag@offset=value; with SOH shown as '|', so one string comparison covers
// tags, positions, values and order. Fields read before a failure stay in the string; the failure
// itself shows only in result.
std::string read_all(std::string_view bytes, Result* result = nullptr,
                     const Dictionary& dictionary = Dictionary::fix44()) {
  FieldReader r(bytes, dictionary);
  std::string seen;
  for (FieldView f; r.next(f);) {
    seen += std::to_string(f.tag) + "@" + std::to_string(f.offset) + "=" + bars(f.value) + ";";
  }
  if (result != nullptr) *result = r.result();
  return seen;
}

// 8=FIX.4.4| takes 10 bytes and 95=7| takes 5, so 96 starts at 15. Its "96=" (3), value (7) and
// SOH (1) put 58 at 26.
TEST(FieldReader, ReadsFieldsInWireOrderWithDataFieldsByTheirLength) {
  Result r;
  // RawData 96 holds SOH and '=' and even what looks like a field.
  EXPECT_EQ(read_all(soh("8=FIX.4.4|95=7|96=a|=|9=1|58=x|"), &r),
            "8@0=FIX.4.4;95@10=7;96@15=a|=|9=1;58@26=x;");
  EXPECT_TRUE(r) << r.reason();
  EXPECT_EQ(read_all(""), "");
}

TEST(FieldReader, StopsAtTheFirstMalformedFieldAndSaysWhere) {
  struct Case {
    const char* bytes;
    Error error;
    std::size_t offset;
  };
  // The offset is the start of the field where reading stopped. A bad length counts against the
  // data field that needs it, not the length field: 95=+2| is six bytes, so its error is at 6.
  // With 95=3 the data "ab|" uses up the last SOH, and with 95=1 the byte after "a" is no SOH, so
  // both are truncated.
  const Case cases[] = {
      {"49=A|049=B|", Error::bad_tag, 5},
      {"49=A|4x=B|", Error::bad_tag, 5},
      {"=B|", Error::bad_tag, 0},
      {"0=B|", Error::bad_tag, 0},
      {"1234567890=B|", Error::bad_tag, 0},
      {"49|", Error::bad_tag, 0},
      {"49=A|58", Error::missing_equals, 5},
      {"49=|", Error::empty_value, 0},
      {"49=A", Error::missing_soh, 0},
      {"58=x|96=ab|", Error::missing_data_length, 5},
      {"95=x|96=ab|", Error::bad_data_length, 5},
      {"95=+2|96=ab|", Error::bad_data_length, 6},
      {"95=3|96=ab|", Error::truncated_data, 5},
      {"95=1|96=ab|", Error::truncated_data, 5},
      {"95=0|96=|", Error::empty_value, 5},
  };
  for (const Case& c : cases) {
    const std::string bytes = soh(c.bytes);
    FieldReader reader(bytes);
    FieldView f;
    while (reader.next(f)) {
    }
    EXPECT_EQ(reader.result().error, c.error) << c.bytes << ": " << reader.result().reason();
    EXPECT_EQ(reader.result().offset, c.offset) << c.bytes;
    EXPECT_FALSE(reader.next(f)) << c.bytes << ": a stopped reader stays stopped";
  }
}

// While it lives, every tag counts as paired: each field takes the reader's general path.
class EveryTagOutOfLine {
 public:
  // exchange returns the old word while setting all 32 bits, so each word is saved as it is
  // overwritten.
  EveryTagOutOfLine() {
    for (std::size_t i = 0; i < kWords; ++i) saved_[i] = detail::paired_tags[i].exchange(~0U);
  }
  // Puts back the words as they were at construction. A pair registered while the object lives
  // would be lost here, so build dictionaries before or after it.
  ~EveryTagOutOfLine() {
    for (std::size_t i = 0; i < kWords; ++i) detail::paired_tags[i].store(saved_[i]);
  }
  // A copy would write the saved words back a second time, over whatever the table holds by then.
  EveryTagOutOfLine(const EveryTagOutOfLine&) = delete;
  EveryTagOutOfLine& operator=(const EveryTagOutOfLine&) = delete;

 private:
  static constexpr std::size_t kWords = detail::kPairedTagLimit / 32;
  std::uint32_t saved_[kWords];
};

TEST(FieldReader, TheInlinePathReadsWhatTheGeneralPathReads) {
  // 57/58 become a data pair here, so 58 is paired from now on for every dictionary: fix44's
  // 58 still reads as text, this dictionary's as data.
  DictionaryBuilder b("FIX.4.4");
  b.data_pair(57, 58);
  const DictionaryResult paired = b.build();
  ASSERT_TRUE(paired) << paired.error;
  const Dictionary empty;
  const char* const cases[] = {
      "8=FIX.4.4|9=5|35=D|49=A|56=B|34=12|52=20261225-08:15:30.123|10=000|",
      "95=7|96=a|=|9=1|58=x|",
      "95=0007|96=a|=|9=1|58=x|",                     // a length with leading zeros
      "5001=user|9999=x|8191=a|8192=b|123456789=c|",  // unknown, the limit and the largest tags
      "57=3|58=a|b|",                                 // 58 text for fix44, data for paired
      "58=a value longer than sixteen bytes, and longer than thirty-two|1=x|",
      "1=x|2=y|",  // too short for the inline path's room
      "49=A|049=B|",
      "49=A|4x=B|",
      "49=A|1234567890=B|",
      "49=A|58=|",
      "49=A|58=x",
      "49=A|58=x|96=ab|",
      "49=A|95=x|96=ab|",
      "49=A|95=3|96=ab|",
  };
  for (const Dictionary* d : {&Dictionary::fix44(), &paired.dictionary, &empty}) {
    for (const char* c : cases) {
      const std::string bytes = soh(c);
      Result inline_result;
      Result general_result;
      const std::string inline_read = read_all(bytes, &inline_result, *d);
      std::string general_read;
      {
        // The guard must be gone before the next inline read. With the table still full, both
        // reads would take the general path and their agreement would prove nothing.
        const EveryTagOutOfLine general;
        general_read = read_all(bytes, &general_result, *d);
      }
      EXPECT_EQ(inline_read, general_read) << c;
      EXPECT_EQ(inline_result.error, general_result.error) << c;
      EXPECT_EQ(inline_result.offset, general_result.offset) << c;
      EXPECT_EQ(inline_result.tag, general_result.tag) << c;
    }
  }
  // The same bytes read two ways. As data, 58 takes the three bytes a|b that 57 announces; as text
  // it ends at the first SOH, and the leftover "b|" is no field, so reading stops there.
  EXPECT_EQ(read_all(soh("57=3|58=a|b|"), nullptr, paired.dictionary), "57@0=3;58@5=a|b;");
  EXPECT_EQ(read_all(soh("57=3|58=a|b|")), "57@0=3;58@5=a;");
}

TEST(WireWriter, ComputesBodyLengthAndChecksumAndKeepsTheOrderGiven) {
  // Text already in the output must survive and must not be counted: the length and checksum cover
  // the message alone.
  std::string out = "before";
  WireWriter w(out);
  w.begin("FIX.4.4");
  EXPECT_TRUE(w.add(35, "0"));
  EXPECT_TRUE(w.add_int(34, -12));
  EXPECT_TRUE(w.add(49, "ME"));
  // One call writes both fields, taking 95 from the size of the value. The body is then 5+7+6+5+7
  // = 30 bytes, which is what 9 must say.
  EXPECT_TRUE(w.add_data(95, 96, std::string("a\x01=", 3)));
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(bars(out), "before" + bars(framed("35=0|34=-12|49=ME|95=3|96=a|=|")));
  // A second message goes after the first.
  const std::size_t first_end = out.size();
  w.begin("FIXT.1.1");
  w.add(35, "A");
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(bars(out.substr(first_end)), bars(framed("35=A|", "FIXT.1.1")));
}

TEST(WireWriter, ValuesOfEveryCopySizeAndMessagesPastTheOutputsRoom) {
  // Sizes around each way a value is copied, and a message many times the room first taken.
  for (const std::size_t size : {1, 7, 8, 15, 16, 17, 31, 32, 33, 300, 5000}) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
    std::string out = "kept";
    WireWriter w(out);
    w.begin("FIX.4.4");
    w.add(35, "D");
    std::string body = "35=D|";
    // Odd tags go through add_raw and even ones, moved up by 5000, through add, so both copy each
    // size. At size 5000 the forty values alone come to 200000 bytes.
    for (int tag = 1; tag <= 40; ++tag) {
      EXPECT_TRUE(tag % 2 == 0 ? w.add(5000 + tag, text) : w.add_raw(tag, text)) << size;
      body += std::to_string(tag % 2 == 0 ? 5000 + tag : tag) + "=" + text + "|";
    }
    ASSERT_TRUE(w.finish()) << size;
    EXPECT_EQ(bars(out), "kept" + bars(framed(body))) << size;
  }
}

TEST(WireWriter, AFailedMessageLeavesTheOutputAsItWas) {
  struct Case {
    const char* what;
    void (*write)(WireWriter&);
    Error error;
    int tag;
  };
  // The SOH text is joined from two literals because a hex escape takes in every hex digit after
  // it: "\x01b" would be the single character 0x1b. Empty data is reported under the data tag 96,
  // not the length tag 95.
  const Case cases[] = {
      {"SOH in a text", [](WireWriter& w) { w.add(58, std::string("a\x01") + "b"); },
       Error::text_contains_soh, 58},
      {"empty text", [](WireWriter& w) { w.add(58, ""); }, Error::empty_value, 58},
      {"tag 0", [](WireWriter& w) { w.add_int(0, 1); }, Error::bad_tag, 0},
      {"empty data", [](WireWriter& w) { w.add_data(95, 96, ""); }, Error::empty_value, 96},
      {"first failure wins",
       [](WireWriter& w) {
         w.add(-1, "x");
         w.add(58, "");
       },
       Error::bad_tag, -1},
  };
  for (const Case& c : cases) {
    std::string out = "keep";
    WireWriter w(out);
    w.begin("FIX.4.4");
    w.add(35, "0");
    c.write(w);
    EXPECT_TRUE(w.add(49, "after") == false) << c.what << ": later fields are refused";
    // finish returns the first failure with its tag, not the refusal of the later 49, and takes
    // back what begin and 35 had written.
    const Result r = w.finish();
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.tag, c.tag) << c.what;
    EXPECT_EQ(out, "keep") << c.what;
  }
  std::string out = "keep";
  WireWriter w(out);
  // Without a begin there is no message to finish or add to. The begin that follows clears that
  // failure.
  EXPECT_EQ(w.finish().error, Error::writer_not_started);
  EXPECT_FALSE(w.add(35, "0"));
  w.begin("FIX.4.4");
  w.add(35, "0");
  w.cancel();
  EXPECT_EQ(out, "keep");
  w.begin("FIX.4.4");
  w.add(35, "0");
  w.begin("FIX.4.4");  // drops the unfinished one
  w.add(35, "1");
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(bars(out), "keep" + bars(framed("35=1|")));
}

}  // namespace
}  // namespace orvo::fix
