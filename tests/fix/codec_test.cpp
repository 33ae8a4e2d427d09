#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "fix/fix_test_util.h"
#include "orvo/fix/codec.h"

namespace orvo::fix {
namespace {

using testing::bars;
using testing::dump;
using testing::framed;
using testing::soh;

class Codec : public ::testing::Test {
 protected:
  const Dictionary dict_ = testing::small_dictionary();

  std::string encoded(const IFieldGroup& m) {
    std::string out;
    const Result r = encode(m, dict_, out);
    EXPECT_TRUE(r) << r.reason() << " at tag " << r.tag;
    return bars(out);
  }

  static UniversalFieldGroup party(const char* id, int sub_count) {
    UniversalFieldGroup p;
    p.setValueInt("452", 3);  // given before the delimiter: the layout sets the order
    p.setValue("448", id);
    if (sub_count > 0) {
      UniversalFieldGroupList subs;
      for (int i = 0; i < sub_count; ++i) {
        UniversalFieldGroup s;
        s.setValueInt("803", i);
        s.setValue("523", ("S" + std::to_string(i)).c_str());
        subs.put(&s);
      }
      p.setValue("802", &subs);
    }
    return p;
  }
};

TEST_F(Codec, EncodeOrdersHeaderBodyGroupsAndTrailer) {
  UniversalMessage m("SESSION", "D");
  m.setValue("8", "FIX.4.4");
  m.setValue("52", "20240101-12:00:00.000");
  m.setValueInt("34", 9);
  m.setValue("56", "YOU");
  m.setValue("49", "ME");
  m.setValue("9", "999");  // computed, never copied
  m.setValue("10", "000");
  m.setValue("RID", "local");
  m.setValue("55", "IBM");
  m.setValue("11", "ORD-1");
  m.setValueInt("38", 100);
  m.setValue("5001", "custom");  // unknown to the dictionary: still in tag order
  UniversalFieldGroupList parties;
  const UniversalFieldGroup a = party("A", 2);
  const UniversalFieldGroup b = party("B", 0);
  parties.put(&a);
  parties.put(&b);
  m.setValue("453", &parties);
  m.setValueBinary("89", "sig", 3);
  EXPECT_EQ(encoded(m), bars(framed("35=D|49=ME|56=YOU|34=9|52=20240101-12:00:00.000|11=ORD-1|"
                                    "38=100|55=IBM|453=2|448=A|452=3|802=2|523=S0|803=0|523=S1|"
                                    "803=1|448=B|452=3|5001=custom|93=3|89=sig|")));
}

TEST_F(Codec, EncodeWritesNumbersInTheirShortestExactForm) {
  struct Case {
    std::function<void(UniversalMessage&)> set;
    const char* text;
  };
  const Case cases[] = {
      {[](UniversalMessage& m) { m.setValueDouble("44", 1.2525); }, "1.2525"},
      {[](UniversalMessage& m) { m.setValueDouble("44", 0.1); }, "0.1"},
      {[](UniversalMessage& m) { m.setValueDouble("44", 100.0); }, "100"},
      {[](UniversalMessage& m) { m.setValueDouble("44", -2.5); }, "-2.5"},
      {[](UniversalMessage& m) { m.setValueDouble("44", -0.0); }, "0"},
      {[](UniversalMessage& m) { m.setValueDouble("44", 1e21); }, "1000000000000000000000"},
      {[](UniversalMessage& m) { m.setValueDouble("44", 1e-7); }, "0.0000001"},
      {[](UniversalMessage& m) { m.setValueDouble("44", 0.30000000000000004); },
       "0.30000000000000004"},
      {[](UniversalMessage& m) { m.setValueInt("44", std::numeric_limits<int>::min()); },
       "-2147483648"},
      {[](UniversalMessage& m) { m.setValueLong("44", std::numeric_limits<long long>::max()); },
       "9223372036854775807"},
  };
  for (const Case& c : cases) {
    UniversalMessage m(nullptr, "D");
    c.set(m);
    std::string out;
    ASSERT_TRUE(encode(m, dict_, out)) << c.text;
    EXPECT_NE(bars(out).find(std::string("|44=") + c.text + "|"), std::string::npos)
        << bars(out) << " lacks " << c.text;
    UniversalMessage back;
    ASSERT_TRUE(decode(out, dict_, back));
    EXPECT_EQ(std::string(back.getValueString("44")), c.text);
  }
}

TEST_F(Codec, DataFieldsGoWithComputedLengthsWhereverTheyStand) {
  UniversalMessage m(nullptr, "W");
  m.setValue("8", "FIX.4.4");
  m.setValue("95", "99");  // a stale length: replaced by the data's own
  m.setValueBinary("96", "a\x01=b", 4);
  m.setValue("91", "secure");  // a data field given as text
  UniversalFieldGroupList entries;
  UniversalFieldGroup e;
  e.setValue("269", "0");
  e.setValueBinary("355", "\x01", 1);  // a member data field whose length field is no member
  entries.put(&e);
  m.setValue("268", &entries);
  const std::string wire = encoded(m);
  EXPECT_EQ(wire, bars(framed("35=W|90=6|91=secure|95=4|96=a|=b|268=1|269=0|354=1|355=||")));
  UniversalMessage back;
  ASSERT_TRUE(decode(soh(wire), dict_, back));
  int size = 0;
  EXPECT_EQ(std::string(static_cast<const char*>(back.getValueBinary("96", size)), 4), "a\x01=b");
  EXPECT_EQ(encoded(back), wire);
}

TEST_F(Codec, EncodeRefusesWhatCannotGoOnTheWireAndLeavesOutAlone) {
  struct Case {
    const char* what;
    std::function<void(UniversalMessage&)> set;
    Error error;
    int tag;
  };
  const Case cases[] = {
      {"SOH in a text",
       [](UniversalMessage& m) {
         m.setValue("58",
                    "a\x01"
                    "b");
       },
       Error::text_contains_soh, 58},
      {"empty text", [](UniversalMessage& m) { m.setValue("58", ""); }, Error::empty_value, 58},
      {"NaN", [](UniversalMessage& m) { m.setValueDouble("44", std::nan("")); }, Error::bad_value,
       44},
      {"infinity",
       [](UniversalMessage& m) { m.setValueDouble("44", std::numeric_limits<double>::infinity()); },
       Error::bad_value, 44},
      {"binary in a text field", [](UniversalMessage& m) { m.setValueBinary("58", "x", 1); },
       Error::not_a_data_field, 58},
      {"list under a plain tag",
       [](UniversalMessage& m) {
         UniversalFieldGroupList l;
         m.setValue("55", &l);
       },
       Error::unknown_group, 55},
      {"entry without its delimiter",
       [](UniversalMessage& m) {
         UniversalFieldGroupList l;
         UniversalFieldGroup g;
         g.setValue("447", "D");
         l.put(&g);
         m.setValue("453", &l);
       },
       Error::missing_delimiter, 448},
      {"entry with a foreign field",
       [](UniversalMessage& m) {
         UniversalFieldGroupList l;
         UniversalFieldGroup g;
         g.setValue("448", "A");
         g.setValue("55", "IBM");
         l.put(&g);
         m.setValue("453", &l);
       },
       Error::field_not_in_group, 55},
      {"no message type", [](UniversalMessage& m) { m.setMsgType(nullptr); },
       Error::missing_msg_type, 35},
  };
  for (const Case& c : cases) {
    UniversalMessage m(nullptr, "D");
    m.setValue("11", "ORD");
    c.set(m);
    std::string out = "keep";
    const Result r = encode(m, dict_, out);
    EXPECT_EQ(r.error, c.error) << c.what << ": " << r.reason();
    EXPECT_EQ(r.tag, c.tag) << c.what;
    EXPECT_EQ(out, "keep") << c.what;
  }
  UniversalMessage m(nullptr, "0");
  std::string out;
  EXPECT_EQ(encode(m, Dictionary(), out).error, Error::bad_begin_string);  // none to take
}

TEST_F(Codec, DecodeRebuildsNestedGroupsAndKeepsUnknownTags) {
  const std::string wire = framed(
      "35=D|49=ME|56=YOU|34=1|52=20240101-12:00:00|627=1|628=HOP|11=ORD|58=8=FIX.4.4|"
      "453=2|448=A|802=2|523=S0|803=0|523=S1|448=B|452=3|5001=x|93=1|89=||");
  UniversalMessage m;
  const Result r = decode(wire, dict_, m);
  ASSERT_TRUE(r) << r.reason() << " at " << r.offset;
  EXPECT_EQ(dump(m),
            "{11=ORD;34=1;35=D;453=[{448=A;802=[{523=S0;803=0;}{523=S1;}];}{448=B;452=3;}];"
            "49=ME;5001=x;52=20240101-12:00:00;56=YOU;58=8=FIX.4.4;627=[{628=HOP;}];8=FIX.4.4;"
            "89=hex:01;93=1;}");
  EXPECT_STREQ(m.getMsgType(), "D");
  // Back to the same bytes: the order on the wire was the canonical one.
  std::string again;
  ASSERT_TRUE(encode(m, dict_, again));
  EXPECT_EQ(bars(again), bars(wire));
}

TEST_F(Codec, DecodeTellsWhatIsWrongAndWhere) {
  struct Case {
    const char* body;
    Error error;
    const char* at;  // the body text from the field at fault on; null for offset 0
    int tag;
  };
  const Case cases[] = {
      {"35=0|049=A|", Error::bad_tag, "049", 0},
      {"35=0|4x=A|", Error::bad_tag, "4x", 0},
      {"35=0|=A|", Error::bad_tag, "=A", 0},
      {"35=0|49=|", Error::empty_value, "49=|", 49},
      {"35=|49=A|", Error::empty_value, "35=|", 35},
      {"35=0|49=A|49=B|", Error::repeated_tag, "49=B", 49},
      // 5256 shares 5000's low eight bits: told apart, and the repeat after both still found.
      {"35=D|5000=A|5256=B|5000=C|", Error::repeated_tag, "5000=C", 5000},
      {"35=0|35=0|", Error::misplaced_tag, "35=0|", 35},
      {"35=0|8=FIX.4.4|", Error::misplaced_tag, "8=", 8},
      {"35=0|9=5|", Error::misplaced_tag, "9=", 9},
      {"35=0|10=000|49=A|", Error::misplaced_tag, "10=", 10},
      {"35=D|96=ab|", Error::missing_data_length, "96=", 96},
      {"35=D|95=x|96=ab|", Error::bad_data_length, "96=", 96},
      {"35=D|95=9|96=ab|", Error::truncated_data, "96=", 96},
      {"35=D|95=1|96=ab|", Error::truncated_data, "96=", 96},
      {"35=D|453=x|", Error::bad_group_count, "453=", 453},
      {"35=D|453=-1|448=A|", Error::bad_group_count, "453=", 453},
      {"35=D|453=0000000002|448=A|", Error::group_count_mismatch, "453=", 453},
      {"35=D|453=2|448=A|", Error::group_count_mismatch, "453=", 453},
      {"35=D|453=1|448=A|448=B|", Error::group_count_mismatch, "453=", 453},
      {"35=D|453=1|447=D|", Error::group_count_mismatch, "453=", 453},
      {"35=D|453=0|448=A|", Error::group_count_mismatch, "453=", 453},
      {"35=D|453=1|448=A|802=2|523=S|", Error::group_count_mismatch, "802=", 802},
      {"35=D|453=1|448=A|802=1|523=S|523=T|", Error::group_count_mismatch, "802=", 802},
      {"35=D|453=1|448=A|447=D|447=E|", Error::repeated_tag, "447=E", 447},
      {"35=D|453=1|448=A|453=1|448=B|", Error::repeated_tag, "453=1|448=B", 453},
      {"35=D|448=A|", Error::misplaced_group_field, "448=", 448},
      {"35=D|453=1|448=A|11=X|523=S|", Error::misplaced_group_field, "523=", 523},
      {"35=ZZ|448=B|453=1|448=A|", Error::misplaced_group_field, nullptr, 448},
  };
  for (const Case& c : cases) {
    const std::string wire = framed(c.body);
    UniversalMessage m;
    const Result r = decode(wire, dict_, m);
    EXPECT_EQ(r.error, c.error) << c.body << ": " << r.reason();
    const std::size_t body = wire.find(soh("|35=")) + 1;
    const std::size_t at = c.at == nullptr ? 0 : body + soh(c.body).rfind(soh(c.at));
    EXPECT_EQ(r.offset, at) << c.body;
    EXPECT_EQ(r.tag, c.tag) << c.body;
  }
}

TEST_F(Codec, DecodeChecksFramingBeginStringAndWhatFollows) {
  const std::string good = framed("35=0|");
  UniversalMessage m;
  EXPECT_EQ(decode(good + "x", dict_, m).error, Error::trailing_bytes);
  EXPECT_EQ(decode(good.substr(0, good.size() - 1), dict_, m).error, Error::incomplete);
  EXPECT_EQ(decode(framed("35=0|", "FIX.4.2"), dict_, m).error, Error::bad_begin_string);
  EXPECT_TRUE(decode(framed("35=0|", "FIX.4.2"), Dictionary(), m));  // takes any
  std::string bad = good;
  bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
  EXPECT_EQ(decode(bad, dict_, m).error, Error::bad_checksum);
  // The sum is taken many bytes at a time: high bytes, and every length around its steps.
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::string wire = framed("35=0|58=" + std::string(n, '\xff') + "|");
    EXPECT_TRUE(decode(wire, dict_, m)) << n;
  }
  // A NUL would cut a text short where the message holds it.
  for (const std::string& body : {std::string("35=0|58=a\0b|", 12), std::string("35=0\0|", 6)}) {
    const Result r = decode(framed(body), dict_, m);
    EXPECT_EQ(r.error, Error::text_contains_nul) << bars(body);
    EXPECT_EQ(r.offset, body.size() == 6 ? 14u : 20u) << bars(body);
  }
  EXPECT_TRUE(decode(framed(std::string("35=D|95=3|96=a\0b|", 17)), dict_, m));  // data may
  // Values are scanned several bytes at a time: a NUL at any place of a longer value, with
  // fields after it, is still found, and bytes just above SOH or with the high bit set are not
  // taken for one.
  const std::string text =
      "\x02\x7f\x80\xff"
      "abcdefghijklmnopqr";
  for (std::size_t at = 0; at <= text.size(); ++at) {
    std::string value = text;
    if (at < text.size()) value[at] = '\0';
    const std::string body = "35=0|58=" + value + "|11=A|";
    const Result r = decode(framed(body), dict_, m);
    if (at == text.size()) {
      ASSERT_TRUE(r) << r.reason();
      EXPECT_EQ(m.getValueString("58"), text);
      EXPECT_STREQ(m.getValueString("11"), "A");
    } else {
      EXPECT_EQ(r.error, Error::text_contains_nul) << at;
      EXPECT_EQ(r.offset, 20u) << at;
    }
  }
}

TEST_F(Codec, LeadingZerosInLengthsAndCountsAreRead) {
  // FIX's int and Length values may have them, as some engines write BodyLength; tags may not.
  const std::string body =
      soh("35=D|11=A|453=02|448=P|448=Q|95=0003|96=a\x01"
          "b|");
  const std::string wire =
      testing::with_checksum("8=FIX.4.4|9=000" + std::to_string(body.size()) + "|" + body);
  UniversalMessage m;
  const Result r = decode(wire, dict_, m);
  ASSERT_TRUE(r) << r.reason() << " at " << r.offset;
  ASSERT_NE(m.getValueList("453"), nullptr);
  EXPECT_EQ(m.getValueList("453")->size(), 2);
  int size = 0;
  EXPECT_EQ(std::string(static_cast<const char*>(m.getValueBinary("96", size)), 3),
            "a\x01"
            "b");
  EXPECT_EQ(decode(framed("35=D|011=A|"), dict_, m).error, Error::bad_tag);
}

TEST_F(Codec, DecodeWithoutADictionaryPicksTheBuiltInOfTheBeginString) {
  UniversalMessage m;
  // Each version's own groups: FIX 4.2 has no parties; FIXT.1.1 carries FIX 5.0 SP2, whose
  // parties have sub-IDs, by ApplVerID or by default; a session message there is FIXT's own.
  struct Case {
    const char* begin_string;
    const char* body;
    const char* group;
  };
  for (const Case& c : {Case{"FIX.4.2", "35=D|11=A|78=1|79=ACC|80=5|", "78"},
                        Case{"FIX.4.4", "35=D|11=A|453=1|448=P|802=1|523=S|", "453"},
                        Case{"FIXT.1.1", "35=D|11=A|453=1|448=P|802=1|523=S|", "453"},
                        Case{"FIXT.1.1", "35=D|1128=9|11=A|453=1|448=P|802=1|523=S|", "453"},
                        Case{"FIXT.1.1", "35=A|98=0|108=30|1137=9|384=1|372=D|", "384"}}) {
    const Result r = decode(framed(c.body, c.begin_string), m);
    EXPECT_TRUE(r) << c.body << ": " << r.reason();
    EXPECT_STREQ(m.getValueString("8"), c.begin_string);
    ASSERT_NE(m.getValueList(c.group), nullptr) << c.body;
  }
  ASSERT_TRUE(decode(framed("35=D|11=A|453=1|448=P|", "FIX.4.2"), m));
  EXPECT_EQ(m.getValueList("453"), nullptr) << "no parties in FIX 4.2";
  EXPECT_EQ(decode(framed("35=0|", "FIX.9.9"), m).error, Error::bad_begin_string);
  EXPECT_EQ(decode("garbage", m).error, Error::bad_begin_string);
  EXPECT_EQ(decode(soh("8=FIX.4.4|9=5|35=0|10=000|"), m).error, Error::bad_checksum);
}

TEST_F(Codec, GroupsOfUnknownMessageTypesAndEmptyGroupsGoBothWays) {
  const std::string wire = framed("35=ZZ|11=A|453=1|448=P|802=1|523=S|5000=x|");
  UniversalMessage m;
  ASSERT_TRUE(decode(wire, dict_, m));
  EXPECT_EQ(dump(m), "{11=A;35=ZZ;453=[{448=P;802=[{523=S;}];}];5000=x;8=FIX.4.4;}");
  EXPECT_EQ(encoded(m), bars(wire));

  const std::string empty = framed("35=D|11=A|453=0|");
  ASSERT_TRUE(decode(empty, dict_, m));
  ASSERT_NE(m.getValueList("453"), nullptr);
  EXPECT_EQ(m.getValueList("453")->size(), 0);
  EXPECT_EQ(encoded(m), bars(empty));
}

// A thread makes messages of a shape it has seen before from a kept one: what it makes must not
// depend on what it decoded before, nor share anything with the kept message or with other
// decoded messages.
TEST_F(Codec, MessagesDecodeAlikeWhateverTheThreadDecodedBefore) {
  const std::string long_text(100, 'x');  // held outside the field's own buffer
  const auto body = [&](int shape, const std::string& r) {
    switch (shape) {
      case 0:
        return "35=D|11=A" + r + "|95=3|96=a|" + r + "|453=2|448=P" + r + "|802=1|523=S|448=Q|";
      case 1:  // one entry fewer
        return "35=D|11=B" + r + "|95=3|96=b=" + r + "|453=1|448=P|";
      case 2:  // one field more, a long value
        return "35=D|11=C" + r + "|58=" + long_text + r + "|95=3|96=abc|453=2|448=P|802=1|523=S" +
               r + "|448=Q|";
      default:  // a session message
        return "35=0|112=T" + r + "|";
    }
  };
  struct Case {
    std::string wire;
    const Dictionary* dictionary;
  };
  std::vector<Case> cases;
  for (int round = 0; round < 4; ++round) {
    for (int shape = 0; shape < 4; ++shape) {
      cases.push_back({framed(body(shape, std::to_string(round))), &dict_});
    }
  }
  // The tags of a kept shape, but another count, another type, another dictionary.
  std::string other = body(0, "9");
  cases.push_back({framed(other.replace(other.find("453=2"), 5, "453=3")), &dict_});
  cases.push_back({framed("35=W" + body(0, "9").substr(4)), &dict_});
  DictionaryBuilder b("FIX.4.4");  // the parties' group without its nested group
  b.field(95, "RawDataLength", FieldType::length).field(96, "RawData", FieldType::data);
  b.data_pair(95, 96);
  b.message("D", "NewOrderSingle").member(11).member(95).member(96).group(453).member(448);
  b.end_group().end();
  const Dictionary flat = b.build().dictionary;
  cases.push_back({framed(body(0, "9")), &flat});
  // Where each cursor stands too: on the first field and entry, as in a copy.
  const auto cursors = [](const UniversalMessage& m) {
    const auto name = [](const IField* f) {
      return f != nullptr ? f->getName() : std::string("-");
    };
    std::string at = name(m.getNext());
    if (const IFieldGroupList* parties = m.getValueList("453")) {
      const IFieldGroup* entry = parties->getNext();
      at += entry != nullptr
                ? std::string(" 453:") + entry->getValueString("448") + " " + name(entry->getNext())
                : std::string(" 453:-");
    }
    return at + " ";
  };
  const auto result = [&](const Case& c, UniversalMessage& m) {
    const Result r = decode(c.wire, *c.dictionary, m);
    if (!r) return std::string(r.reason()) + " at " + std::to_string(r.offset);
    const std::string at = cursors(m);  // before dump walks the message
    return at + dump(m);
  };
  // As a thread that decoded nothing before decodes each.
  std::vector<std::string> fresh;
  for (const Case& c : cases) {
    std::thread([&] {
      UniversalMessage m;
      fresh.push_back(result(c, m));
    }).join();
  }
  std::vector<UniversalMessage> kept(cases.size());
  std::vector<std::string> made;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(result(c, kept[i]), fresh[i]) << bars(c.wire);
    made.push_back(dump(kept[i]));
    if (i < 16) {
      EXPECT_EQ(encoded(kept[i]), bars(c.wire));
    }
    // Changing a decoded message changes nothing that a later decoding makes.
    UniversalMessage changed;
    result(c, changed);
    changed.setValue("11", "changed");
    changed.setValue("96", "changed");
    UniversalMessage again;
    EXPECT_EQ(result(c, again), fresh[i]) << bars(c.wire);
  }
  EXPECT_EQ(fresh[16].rfind("repeating group entries", 0), 0u) << fresh[16];
  // Nor do later decodings change the messages made before.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(dump(kept[i]), made[i]);

  // One message decoded into again and again (a kept shape goes into its own fields), each
  // case three times in a row, the user's changes in between: a text of another size, a field
  // more, cursors at the end, an entry more or a field more in one, a list become a text.
  UniversalMessage reused;
  std::size_t change = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (int times = 0; times < 3; ++times) {
      EXPECT_EQ(result(cases[i], reused), fresh[i]) << bars(cases[i].wire) << " " << change;
      auto* parties = const_cast<UniversalFieldGroupList*>(
          static_cast<const UniversalFieldGroupList*>(reused.getValueList("453")));
      switch (change++ % 8) {
        case 0:
          reused.setValue("11", long_text.c_str());
          break;
        case 1:
          reused.setValue("11", "x");
          break;
        case 2:
          reused.setValue("58", "one more");
          break;
        case 3:
          while (reused.getNext() != nullptr) {
          }
          if (parties != nullptr) {
            while (parties->getNext() != nullptr) {
            }
          }
          break;
        case 4:
          if (parties != nullptr) parties->put(parties->getFirst());
          break;
        case 5:
          if (parties != nullptr) {
            const_cast<IFieldGroup*>(parties->getFirst())->setValue("447", "D");
          }
          break;
        case 6:
          reused.setValue("453", "a text now");
          break;
        default:
          break;
      }
    }
  }
}

TEST_F(Codec, OnlyNamesThatAreTagsGoOnTheWire) {
  UniversalMessage m(nullptr, "D");
  // Names of up to seven digits are read a word at a time, longer ones a byte at a time.
  for (const char* local : {"0", "035", "1x", "x1", "55 ", "-5", "1234567890", "99999999999"}) {
    m.setValue(local, "local");
  }
  for (const char* tag : {"7", "5001", "1234567", "12345678", "123456789"}) m.setValue(tag, "t");
  EXPECT_EQ(encoded(m), bars(framed("35=D|7=t|5001=t|1234567=t|12345678=t|123456789=t|")));
}

TEST_F(Codec, GroupsOfOtherImplementationsGoInTagOrderWithTheEntriesTheyGive) {
  // Fields in put order, not by name; a list that counts three entries and gives one.
  UniversalFieldGroup party;
  party.setValue("448", "P");
  testing::GroupsInOrder parties(3);
  parties.add(party);
  const UniversalField fields[] = {{"55", "IBM"}, {"11", "ORD"}, {"35", "D"},  {"1", "ACC"},
                                   {"5001", "x"}, {"49", "ME"},  {"38", "100"}};
  const testing::ListField list("453", parties);
  testing::FieldsInOrder m;
  for (const UniversalField& f : fields) m.add(f);
  m.add(list);
  EXPECT_EQ(encoded(m), bars(framed("35=D|49=ME|1=ACC|11=ORD|38=100|55=IBM|453=1|448=P|5001=x|")));
}

// The library's own messages go by plans the thread keeps for their shapes; another
// implementation (here one that passes the walk on to the message) always by the interface. Each
// case is encoded three times in a row, as the plan of a shape is made the second time and used
// from the third: the bytes, the verdict and what out keeps must be the interface's every time.
TEST_F(Codec, OwnMessagesEncodeByKeptPlansAsThroughTheInterface) {
  class Passing : public orvo_test::StubGroup {
   public:
    explicit Passing(const IFieldGroup& m) : m_(m) {}
    const IField* getFirst() const override { return m_.getFirst(); }
    const IField* getNext() const override { return m_.getNext(); }
    unsigned int size() const override { return m_.size(); }

   private:
    const IFieldGroup& m_;
  };
  const auto base = [](UniversalMessage& m) {
    m.setMsgType("D");
    m.setValue("49", "ME");
    m.setValue("56", "YOU");
    m.setValue("11", "ORD-1");
    m.setValue("55", "IBM");
    m.setValue("SID", "local");
    UniversalFieldGroupList subs;
    UniversalFieldGroup sub;
    sub.setValue("523", "S");
    subs.put(&sub);
    UniversalFieldGroupList parties;
    for (const char* id : {"A", "B"}) {
      UniversalFieldGroup p;
      p.setValue("448", id);
      p.setValue("452", "3");
      p.setValue("802", &subs);
      parties.put(&p);
    }
    m.setValue("453", &parties);
  };
  const auto entry = [](UniversalMessage& m, std::size_t n) {
    return const_cast<UniversalFieldGroup*>(  // NOLINT(cppcoreguidelines-pro-type-const-cast)
        static_cast<const UniversalFieldGroupList*>(m.getValueList("453"))->groupAt(n));
  };
  struct Case {
    const char* what;
    std::function<void(UniversalMessage&)> change;
  };
  const std::string long_text(100, 'x');
  const Case cases[] = {
      {"as built", [](UniversalMessage&) {}},
      {"other values",
       [&](UniversalMessage& m) {
         m.setValue("11", long_text.c_str());
         m.setValue("56", "Y");
       }},
      // Texts about the sizes the plans copy in one or two loads, or measure first.
      {"values at the copy's sizes",
       [&](UniversalMessage& m) {
         m.setValue("11", std::string(15, 'a').c_str());
         m.setValue("49", std::string(16, 'b').c_str());
         m.setValue("55", std::string(31, 'c').c_str());
         m.setValue("56", std::string(32, 'd').c_str());
         entry(m, 1)->setValue("448", std::string(33, 'e').c_str());
       }},
      {"long values everywhere",
       [&](UniversalMessage& m) {
         for (const char* tag : {"11", "49", "55", "56"}) m.setValue(tag, long_text.c_str());
         entry(m, 0)->setValue("448", std::string(70, 'p').c_str());
       }},
      {"SOH after 31 bytes",
       [&](UniversalMessage& m) { m.setValue("55", (std::string(31, 'c') + "\x01").c_str()); }},
      // A message longer than the sum's short way takes, with and without an SOH in a value.
      {"a text of 5000 bytes",
       [&](UniversalMessage& m) { m.setValue("58", std::string(5000, 't').c_str()); }},
      {"SOH ending 5000 bytes",
       [&](UniversalMessage& m) { m.setValue("58", (std::string(4999, 't') + "\x01").c_str()); }},
      {"a message type of nine bytes", [](UniversalMessage& m) { m.setMsgType("XYZ123456"); }},
      {"SOH in a body text", [](UniversalMessage& m) { m.setValue("55", "I\x01M"); }},
      {"SOH in an entry's text",
       [&](UniversalMessage& m) { entry(m, 1)->setValue("448", "\x01"); }},
      {"an empty text", [](UniversalMessage& m) { m.setValue("56", ""); }},
      {"an empty message type", [](UniversalMessage& m) { m.setMsgType(""); }},
      {"another message type", [](UniversalMessage& m) { m.setMsgType("W"); }},
      {"a number", [](UniversalMessage& m) { m.setValueInt("38", 100); }},
      {"a null field",
       [&](UniversalMessage& m) {
         entry(m, 0)->setValue("452", static_cast<const char*>(nullptr));
       }},
      {"a begin string", [](UniversalMessage& m) { m.setValue("8", "FIX.4.2"); }},
      {"a begin string with SOH", [](UniversalMessage& m) { m.setValue("8", "FIX\x01"); }},
      {"an entry more",
       [](UniversalMessage& m) {
         UniversalFieldGroupList parties;
         for (const char* id : {"A", "B", "C"}) {
           UniversalFieldGroup p;
           p.setValue("448", id);
           parties.put(&p);
         }
         m.setValue("453", &parties);  // a list setter adds, so the field goes first
       }},
      {"a data field", [](UniversalMessage& m) { m.setValue("96", "a\x01z"); }},
      // Tags alike in their first eight bytes.
      {"a long tag", [](UniversalMessage& m) { m.setValue("123456789", "t"); }},
      {"another long tag", [](UniversalMessage& m) { m.setValue("123456788", "t"); }},
  };
  const Dictionary other = testing::small_dictionary();  // the same tables, a plan of its own
  const auto build = [&](const Case& c, UniversalMessage& m) {
    if (std::string(c.what) == "an entry more") c.change(m);  // a list setter only adds
    base(m);
    c.change(m);
  };
  struct Encoded {
    Result result;
    std::string out;
  };
  const auto check = [](const Encoded& got, const Encoded& want, const std::string& what) {
    EXPECT_EQ(got.result.error, want.result.error) << what;
    EXPECT_EQ(got.result.tag, want.result.tag) << what;
    EXPECT_EQ(bars(got.out), bars(want.out)) << what;
  };
  std::vector<Encoded> wants;
  for (const Case& c : cases) {
    for (const Dictionary* d : {&dict_, &other}) {
      UniversalMessage m;
      build(c, m);
      Encoded want{{}, "kept"};
      want.result = encode(Passing(m), *d, want.out);
      for (int time = 0; time < 3; ++time) {
        Encoded got{{}, "kept"};
        got.result = encode(m, *d, got.out);
        check(got, want, std::string(c.what) + ", time " + std::to_string(time));
      }
      wants.push_back(want);
    }
  }
  EXPECT_NE(bars(wants[2 * 17].out).find("453=3|448=A|448=B|448=C|"), std::string::npos);
  EXPECT_NE(bars(wants[2 * 20].out).find("123456788=t|"), std::string::npos);
  // Shapes taking turns, more of them than a thread keeps plans for.
  for (int round = 0; round < 3; ++round) {
    std::size_t at = 0;
    for (const Case& c : cases) {
      for (const Dictionary* d : {&dict_, &other}) {
        UniversalMessage m;
        build(c, m);
        Encoded got{{}, "kept"};
        got.result = encode(m, *d, got.out);
        check(got, wants[at++], std::string(c.what) + " in turn");
      }
    }
  }
}

TEST_F(Codec, MessagesPastTheEncodersOwnRoomGoBothWays) {
  // More fields, entries and number texts than the encoder keeps room for without allocating.
  UniversalMessage m(nullptr, "W");
  m.setValue("8", "FIX.4.4");
  std::string body = "35=W|";
  for (int tag = 6000; tag < 6100; ++tag) m.setValueDouble(std::to_string(tag).c_str(), tag + 0.5);
  UniversalFieldGroupList entries;
  std::string group = "268=150|";
  for (int i = 0; i < 150; ++i) {
    UniversalFieldGroup e;
    e.setValueInt("269", i % 2);
    e.setValue("270", std::to_string(i).c_str());
    entries.put(&e);
    group += "269=" + std::to_string(i % 2) + "|270=" + std::to_string(i) + "|";
  }
  m.setValue("268", &entries);
  body += group;
  for (int tag = 6000; tag < 6100; ++tag)
    body += std::to_string(tag) + "=" + std::to_string(tag) + ".5|";
  const std::string wire = encoded(m);
  EXPECT_EQ(wire, bars(framed(body)));
  UniversalMessage back;
  ASSERT_TRUE(decode(testing::soh(wire), dict_, back));
  EXPECT_EQ(encoded(back), wire);
}

TEST(CodecLayouts, TagsBeyondTheUsualRangeKeepTheirPlacesAndPairs) {
  // Tables by tag stay small however large a venue's tags are.
  constexpr int kTop = 999999999;  // the largest tag of nine digits
  DictionaryBuilder b("FIX.4.4");
  b.field(kTop, "VenueHeader", FieldType::string).data_pair(kTop - 2, kTop - 1);
  b.header().member(kTop).end();
  b.message("U2", "Custom").member(55).member(kTop - 1).end();
  const DictionaryResult made = b.build();
  ASSERT_TRUE(made) << made.error;
  const Dictionary& d = made.dictionary;
  EXPECT_TRUE(d.is_header_tag(kTop));
  EXPECT_EQ(d.length_tag_of(kTop - 1), kTop - 2);
  UniversalMessage m(nullptr, "U2");
  m.setValue("55", "X");
  m.setValueBinary("999999998", "a\x01", 2);
  m.setValue("999999999", "H");
  std::string out;
  ASSERT_TRUE(encode(m, d, out));
  const std::string wire = framed("35=U2|999999999=H|55=X|999999997=2|999999998=a||");
  EXPECT_EQ(bars(out), bars(wire));
  UniversalMessage back;
  ASSERT_TRUE(decode(wire, d, back));
  int size = 0;
  EXPECT_EQ(std::string(static_cast<const char*>(back.getValueBinary("999999998", size)), 2),
            "a\x01");
}

// A message past the decoder's room on the stack (2 KiB, 128 fields), decoded three times: the
// third from its kept shape.
TEST_F(Codec, LargeMessagesDecodeWholeAndAlike) {
  std::string body = "35=W|55=EUR/USD|268=150|";
  for (int i = 0; i < 150; ++i)
    body += "269=" + std::to_string(i % 2) + "|270=1.0" + std::to_string(i) + "|";
  const std::string wire = framed(body);
  ASSERT_GT(wire.size(), 2048u);
  std::string first;
  for (int round = 0; round < 3; ++round) {
    UniversalMessage m;
    const Result r = decode(wire, dict_, m);
    ASSERT_TRUE(r) << r.reason() << " at " << r.offset;
    ASSERT_NE(m.getValueList("268"), nullptr);
    EXPECT_EQ(m.getValueList("268")->size(), 150);
    EXPECT_EQ(encoded(m), bars(wire));
    if (round == 0) first = dump(m);
    EXPECT_EQ(dump(m), first);
  }
}

TEST(CodecLayouts, AGroupThatOpensWithAGroupGoesBothWays) {
  DictionaryBuilder b("FIX.4.4");
  b.message("U1", "Custom")
      .group(5000)
      .group(5010)
      .member(5011)
      .end_group()
      .member(5001)
      .end_group()
      .end();
  const Dictionary d = b.build().dictionary;
  const std::string wire = framed("35=U1|5000=2|5010=1|5011=a|5001=x|5010=2|5011=b|5011=c|");
  UniversalMessage m;
  const Result r = decode(wire, d, m);
  ASSERT_TRUE(r) << r.reason() << " at " << r.offset;
  EXPECT_EQ(dump(m),
            "{35=U1;5000=[{5001=x;5010=[{5011=a;}];}{5010=[{5011=b;}{5011=c;}];}];"
            "8=FIX.4.4;}");
  std::string again;
  ASSERT_TRUE(encode(m, d, again));
  EXPECT_EQ(bars(again), bars(wire));
}

TEST(BuiltInDictionaries, ExistForEachBeginStringWithTheirHeaders) {
  for (const char* bs : {"FIX.4.2", "FIX.4.4", "FIXT.1.1"}) {
    const Dictionary* d = Dictionary::builtin(bs);
    ASSERT_NE(d, nullptr) << bs;
    EXPECT_EQ(d->begin_string(), bs);
    EXPECT_NE(d->message("A"), nullptr) << bs;
    EXPECT_EQ(d->length_tag_of(96), 95) << bs;
    EXPECT_EQ(d->header().members().at(2).tag, 35) << bs;
    EXPECT_EQ(d->is_header_tag(1128), std::string(bs) == "FIXT.1.1") << bs;
  }
  EXPECT_EQ(Dictionary::builtin("FIX.4.3"), nullptr);
  EXPECT_NE(Dictionary::fixt11().message("A")->find(1137), nullptr);
}

}  // namespace
}  // namespace orvo::fix
