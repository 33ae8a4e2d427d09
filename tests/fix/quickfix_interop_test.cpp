// orvo's codec against QuickFIX with jspurefix's FIX 4.4 dictionary (not ours): random messages of
// every covered type, with nested repeating groups, data fields holding any byte and typed values,
// encoded by orvo must parse and pass QuickFIX's full validation and read back as the same fields;
// messages serialised by QuickFIX must decode into the same fields and groups. Seeded, so every run
// tries the same messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fix/jspurefix_files.h"
#include "fix/quickfix_peer.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/dictionary.h"
#include "orvo/message.h"

namespace orvo_test {
namespace {

using orvo::fix::Dictionary;
using orvo::fix::FieldType;
using orvo::fix::Layout;
using orvo::fix::Member;

// The FIX 4.4 types the codec was first written for, tried the most.
const char* const kMsgTypes[] = {"A", "0", "1", "2", "3", "4", "5", "D", "8", "F", "G",
                                 "9", "V", "W", "X", "Y", "g", "h", "x", "y", "j"};
constexpr int kMessagesPerType = 25;
// Every other type of every version.
constexpr int kMessagesPerOtherType = 4;

// One version as both sides have it: orvo's built-ins, and QuickFIX with jspurefix's file (for
// FIXT.1.1 also as the transport dictionary).
struct Version {
  const char* begin_string;
  const Dictionary& (*application)();
  const Dictionary& (*session)();
  std::string (*file)(const std::string& dir);
  std::string (*transport)(const std::string& dir);
};

const Version kVersions[] = {
    {"FIX.4.2", Dictionary::fix42, Dictionary::fix42,
     [](const std::string&) { return jspurefix_file("FIX42.xml"); }, nullptr},
    {"FIX.4.4", Dictionary::fix44, Dictionary::fix44,
     [](const std::string&) { return jspurefix_file("FIX44.xml"); }, nullptr},
    {"FIXT.1.1", Dictionary::fix50sp2, Dictionary::fixt11, jspurefix_fix50sp2, jspurefix_fixt11},
};

// QuickFIX with the version's files, or null when the package is absent.
const QuickFixPeer* peer_of(const Version& v) {
  static std::map<std::string, std::unique_ptr<QuickFixPeer>> peers;
  auto found = peers.find(v.begin_string);
  if (found == peers.end()) {
    const std::string dir = ::testing::TempDir();
    const std::string file = v.file(dir);
    const std::string transport = v.transport != nullptr ? v.transport(dir) : std::string();
    std::unique_ptr<QuickFixPeer> peer;
    if (!file.empty() && (v.transport == nullptr || !transport.empty())) {
      peer = std::make_unique<QuickFixPeer>(file, transport);
    }
    found = peers.emplace(v.begin_string, std::move(peer)).first;
  }
  return found->second.get();
}

// A generated field as both sides see it: its text on the wire, and how orvo is given it.
enum class Given { text, integer, real, binary };

struct Field {
  int tag = 0;
  std::string value;  // the value's bytes on the wire
  Given given = Given::text;
  long long integer = 0;
  double real = 0;
  std::vector<std::vector<Field>> entries;  // for a group's count field
};
using Fields = std::vector<Field>;

// Makes random messages from the layouts of a dictionary, with values QuickFIX accepts.
class MessageMaker {
 public:
  MessageMaker(const Dictionary& dictionary, const QuickFixPeer& peer, unsigned seed)
      : dictionary_(dictionary), peer_(peer), random_(seed) {}

  void use(const Dictionary& dictionary) { dictionary_ = std::cref(dictionary); }

  // How deep the groups went, and how many data fields were made: the tests see that the
  // messages reach what they are meant to.
  int deepest() const { return deepest_; }
  int data_fields() const { return data_fields_; }

  // Header (8 and 35 first), body and trailer fields of one message of msg_type.
  Fields make(const std::string& msg_type) {
    Fields fields;
    fields.push_back(text(8, dictionary().begin_string()));
    fields.push_back(text(35, msg_type));
    // QuickFIX reads no component in a header, and jspurefix's files give the hops (627) as
    // one: the messages carry none. Nor has jspurefix's FIXT.1.1 header ApplVerID and its kin.
    std::vector<int> path;
    fill(dictionary().header(), "_header_", path, fields, {8, 9, 35, 627, 1128, 1129, 1156});
    fill(*dictionary().message(msg_type), msg_type, path, fields, {});
    // What QuickFIX's reading requires and orvo's does not have there at all.
    for (int tag : required_elsewhere(msg_type)) fields.push_back(value(tag));
    fill(dictionary().trailer(), "_trailer_", path, fields, {10});
    return fields;
  }

 private:
  static Field text(int tag, std::string value) {
    Field f;
    f.tag = tag;
    f.value = std::move(value);
    return f;
  }

  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Fills out with members of layout, which is msg_type's or the group at the end of path.
  // Members that QuickFIX's dictionary has elsewhere or not at all are left out: the two
  // dictionaries are two readings of FIX, of different extension packs.
  void fill(const Layout& layout, const std::string& msg_type, std::vector<int>& path, Fields& out,
            const std::vector<int>& skip) {
    const int depth = static_cast<int>(path.size());
    bool first = true;
    for (const Member& m : layout.members()) {
      const bool delimiter = first && layout.count_tag() != 0;
      first = false;
      if (std::find(skip.begin(), skip.end(), m.tag) != skip.end()) continue;
      const int data_tag = dictionary().data_tag_of(m.tag);
      if (!peer_.has(msg_type, path, data_tag != 0 ? data_tag : m.tag,
                     m.group != nullptr ? m.group->delimiter() : 0)) {
        if (delimiter) return;  // an entry without its first field: none of this group
        continue;
      }
      if (dictionary().length_tag_of(m.tag) != 0) continue;  // written with its length field
      const bool required = m.required || peer_.requires(msg_type, path, m.tag);
      if (!(required || delimiter || chance(depth == 0 ? 30 : 40))) continue;
      if (m.group) {
        if (depth >= 3 && !required) continue;
        deepest_ = std::max(deepest_, depth + 1);
        Field count;
        count.tag = m.tag;
        // A count with an enumeration (NoSides: one or both) takes one of its values.
        const std::vector<std::string>& counts = enum_values(m.tag);
        const int entries = counts.empty() ? between(1, 3)
                                           : std::stoi(counts[static_cast<std::size_t>(
                                                 between(0, static_cast<int>(counts.size()) - 1))]);
        count.value = std::to_string(entries);
        path.push_back(m.tag);
        for (int i = 0; i < entries; ++i) {
          count.entries.emplace_back();
          fill(*m.group, msg_type, path, count.entries.back(), {});
        }
        path.pop_back();
        out.push_back(std::move(count));
      } else if (data_tag != 0) {
        ++data_fields_;
        Field data;
        data.tag = data_tag;
        data.given = Given::binary;
        const int size = between(1, 12);
        for (int i = 0; i < size; ++i) data.value.push_back(static_cast<char>(between(0, 255)));
        // SOH and '=' inside the value. QuickFIX reads a data field inside a repeating group,
        // and one it does not type DATA (XMLDATA) anywhere, only up to the first SOH: those
        // keep none.
        const bool soh = depth == 0 && peer_.reads_soh_in(data_tag);
        if (!soh) std::replace(data.value.begin(), data.value.end(), '\x01', 'S');
        data.value[0] = soh ? '\x01' : '=';
        if (size > 2) data.value[2] = '=';
        out.push_back(text(m.tag, std::to_string(data.value.size())));
        out.push_back(std::move(data));
      } else {
        out.push_back(value(m.tag));
      }
    }
  }

  Field value(int tag) {
    Field f;
    f.tag = tag;
    const std::vector<std::string>& choices = enum_values(tag);
    if (!choices.empty()) {
      f.value = choices[static_cast<std::size_t>(between(0, static_cast<int>(choices.size()) - 1))];
      return f;
    }
    char buffer[64];
    // Where the two readings type a field apart, QuickFIX's type decides: it validates.
    FieldType type = dictionary().type_of(tag);
    const std::string theirs = peer_.type_of(tag);
    if (theirs == "CHAR") type = FieldType::character;
    if (theirs == "INT" && type != FieldType::seq_num && type != FieldType::length) {
      type = FieldType::integer;
    }
    if (theirs == "BOOLEAN") type = FieldType::boolean;
    switch (type) {
      case FieldType::integer:
      case FieldType::seq_num:
      case FieldType::length:
        f.integer = between(0, 2000000);
        f.value = std::to_string(f.integer);
        if (chance(50)) f.given = Given::integer;
        return f;
      case FieldType::price:
      case FieldType::quantity:
      case FieldType::amount:
      case FieldType::floating:
      case FieldType::percentage:
      case FieldType::price_offset: {
        // Quarters and hundredths: doubles whose shortest decimal text has no exponent.
        f.real = between(0, 5000000) / (chance(50) ? 100.0 : 4.0);
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, f.real, std::chars_format::fixed).ptr;
        f.value.assign(buffer, end);
        if (chance(70)) f.given = Given::real;
        return f;
      }
      case FieldType::boolean:
        f.value = chance(50) ? "Y" : "N";
        return f;
      case FieldType::character:
        f.value = std::string(1, static_cast<char>('A' + between(0, 25)));
        return f;
      case FieldType::utc_timestamp:
        std::snprintf(buffer, sizeof buffer, "2024%02d%02d-%02d:%02d:%02d.%03d", between(1, 12),
                      between(1, 28), between(0, 23), between(0, 59), between(0, 59),
                      between(0, 999));
        f.value = chance(70) ? buffer : std::string(buffer, 17);
        return f;
      case FieldType::utc_time_only:
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", between(0, 23), between(0, 59),
                      between(0, 59), between(0, 999));
        f.value = buffer;
        return f;
      case FieldType::utc_date_only:
      case FieldType::local_mkt_date:
        std::snprintf(buffer, sizeof buffer, "20%02d%02d%02d", between(0, 40), between(1, 12),
                      between(1, 28));
        f.value = buffer;
        return f;
      case FieldType::month_year:
        std::snprintf(buffer, sizeof buffer, "20%02d%02d", between(0, 40), between(1, 12));
        f.value = buffer;
        return f;
      case FieldType::currency:
        f.value = chance(50) ? "USD" : "EUR";
        return f;
      case FieldType::exchange:
        f.value = "XNYS";
        return f;
      case FieldType::country:
        f.value = "US";
        return f;
      default: {
        // Text of any printable byte but SOH: '=' and '|' included.
        static const char kAlphabet[] = "ABCXYZabcxyz0189 =|-_.:/#%";
        const int size = between(1, 10);
        for (int i = 0; i < size; ++i)
          f.value.push_back(kAlphabet[between(0, static_cast<int>(sizeof kAlphabet) - 2)]);
        if (f.value.front() == ' ') f.value.front() = 'Q';
        return f;
      }
    }
  }

  const std::vector<int>& required_elsewhere(const std::string& msg_type) {
    auto found = required_.find(msg_type);
    if (found != required_.end()) return found->second;
    std::vector<int> tags;
    const Layout& layout = *dictionary().message(msg_type);
    for (int tag = 1; tag < 10000; ++tag) {
      if (dictionary().field(tag) != nullptr && layout.find(tag) == nullptr &&
          !layout.is_nested_only(tag) && peer_.requires(msg_type, {}, tag)) {
        tags.push_back(tag);
      }
    }
    return required_.emplace(msg_type, std::move(tags)).first->second;
  }

  const std::vector<std::string>& enum_values(int tag) {
    auto found = enums_.find(tag);
    if (found == enums_.end()) {
      std::vector<std::string> ours;
      for (const orvo::fix::FieldValue& v : dictionary().values(tag)) ours.emplace_back(v.value);
      found = enums_.emplace(tag, peer_.enum_values(tag, std::move(ours))).first;
    }
    return found->second;
  }

  const Dictionary& dictionary() const { return dictionary_.get(); }

  std::reference_wrapper<const Dictionary> dictionary_;
  const QuickFixPeer& peer_;
  std::mt19937 random_;
  std::map<int, std::vector<std::string>> enums_;
  std::map<std::string, std::vector<int>> required_;
  int deepest_ = 0;
  int data_fields_ = 0;
};

// ---------------------------------------------------------------- the three forms of a message

void put(const Fields& fields, IFieldGroup& group) {
  for (const Field& f : fields) {
    const std::string name = std::to_string(f.tag);
    if (!f.entries.empty()) {
      UniversalFieldGroupList list;
      for (const Fields& entry : f.entries) {
        UniversalFieldGroup g;
        put(entry, g);
        list.put(&g);
      }
      group.setValue(name.c_str(), &list);
      continue;
    }
    switch (f.given) {
      case Given::text:
        group.setValue(name.c_str(), f.value.c_str());
        break;
      case Given::integer:
        group.setValueLong(name.c_str(), f.integer);
        break;
      case Given::real:
        group.setValueDouble(name.c_str(), f.real);
        break;
      case Given::binary:
        group.setValueBinary(name.c_str(), f.value.data(), static_cast<int>(f.value.size()));
        break;
    }
  }
}

// Each side's fields as the same sorted text: tag=value (data as hex), groups bracketed. The
// computed fields (9, 10) and the length fields of data fields are left out: orvo keeps a data
// field's bytes and writes its length from them.
class Canon {
 public:
  explicit Canon(const Dictionary& dictionary) : dictionary_(dictionary) {}

  // Generated fields and QuickFIX's alike: both have tag, value and entries.
  template <class F>
  std::string of(const std::vector<F>& fields) const {
    std::multimap<int, std::string> sorted;
    for (const F& f : fields) {
      if (skipped(f.tag)) continue;
      std::string text = field(f.tag, f.value);
      if (!f.entries.empty()) {
        text += " [";
        for (const std::vector<F>& entry : f.entries) text += " {" + of(entry) + "}";
        text += " ]";
      }
      sorted.emplace(f.tag, text);
    }
    return join(sorted);
  }

  std::string of(const PeerMessage& m) const {
    PeerFields all = m.header;
    all.insert(all.end(), m.body.begin(), m.body.end());
    all.insert(all.end(), m.trailer.begin(), m.trailer.end());
    return of(all);
  }

  std::string of(const IFieldGroup& group) const {
    std::multimap<int, std::string> sorted;
    for (const IField* f = group.getFirst(); f; f = group.getNext()) {
      const std::string name = f->getName();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const int tag = std::stoi(name);
      if (skipped(tag)) continue;
      std::string text;
      if (f->getDataType() == IField::TYPE_LIST) {
        const IFieldGroupList* list = f->getValueList();
        text = field(tag, std::to_string(list->size())) + " [";
        for (const IFieldGroup* g = list->getFirst(); g; g = list->getNext())
          text += " {" + of(*g) + "}";
        text += " ]";
      } else if (f->getDataType() == IField::TYPE_BINARY) {
        int size = 0;
        const void* bytes = f->getValueBinary(size);
        text = field(tag,
                     std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
      } else {
        text = field(tag, f->getValueString());
      }
      sorted.emplace(tag, text);
    }
    return join(sorted);
  }

 private:
  bool skipped(int tag) const { return tag == 9 || tag == 10 || dictionary_.data_tag_of(tag) != 0; }

  std::string field(int tag, const std::string& value) const {
    std::string text = std::to_string(tag) + "=";
    if (dictionary_.length_tag_of(tag) == 0) return text + value;
    static const char kDigits[] = "0123456789abcdef";
    text += "hex:";
    for (unsigned char c : value) {
      text.push_back(kDigits[c >> 4]);
      text.push_back(kDigits[c & 15]);
    }
    return text;
  }

  static std::string join(const std::multimap<int, std::string>& sorted) {
    std::string out;
    for (const auto& entry : sorted) out += (out.empty() ? "" : " ") + entry.second;
    return out;
  }

  const Dictionary& dictionary_;
};

PeerFields to_peer(const Fields& fields) {
  PeerFields out;
  for (const Field& f : fields) {
    PeerField p;
    p.tag = f.tag;
    p.value = f.value;
    for (const Fields& entry : f.entries) p.entries.push_back(to_peer(entry));
    out.push_back(std::move(p));
  }
  return out;
}

// Splits generated fields into the parts QuickFIX builds a message from.
PeerMessage to_peer_message(const Fields& fields, const Dictionary& dictionary) {
  PeerMessage m;
  for (const PeerField& f : to_peer(fields)) {
    if (dictionary.is_header_tag(f.tag)) {
      m.header.push_back(f);
    } else if (dictionary.is_trailer_tag(f.tag)) {
      m.trailer.push_back(f);
    } else {
      m.body.push_back(f);
    }
  }
  return m;
}

// Each message type of the version, with its dictionary and how many messages of it to try.
struct Trial {
  std::string msg_type;
  const Dictionary* dictionary;
  int messages;
};

std::vector<Trial> trials(const Version& v, const QuickFixPeer& peer) {
  std::vector<Trial> out;
  for (const Dictionary* d : {&v.session(), &v.application()}) {
    for (const Layout* m : d->messages()) {
      if (d == &v.application() && d != &v.session() && m->admin()) continue;
      const bool usual = std::find(std::begin(kMsgTypes), std::end(kMsgTypes), m->msg_type()) !=
                         std::end(kMsgTypes);
      if (peer.knows(m->msg_type()) && (d == &v.session() || !m->admin())) {
        out.push_back({m->msg_type(), d, usual ? kMessagesPerType : kMessagesPerOtherType});
      }
    }
    if (d == &v.application()) break;
  }
  return out;
}

// Makes the messages of every version's every type with a maker seeded with seed, and hands each
// to check with what it needs; stops at the first fatal failure.
using Check = std::function<void(const Version&, const QuickFixPeer&, const Trial&, const Fields&,
                                 const Canon&, int)>;

void each_message(unsigned seed, const Check& check) {
  for (const Version& v : kVersions) {
    const QuickFixPeer* peer = peer_of(v);
    if (peer == nullptr) GTEST_SKIP() << jspurefix_missing();
    ASSERT_EQ(peer->error(), "") << v.begin_string;
    MessageMaker maker(v.application(), *peer, seed);
    const std::vector<Trial> all = trials(v, *peer);
    EXPECT_GE(all.size(), v.application().messages().size()) << v.begin_string;
    for (const Trial& t : all) {
      maker.use(*t.dictionary);
      const Canon canon(*t.dictionary);
      for (int i = 0; i < t.messages; ++i) {
        check(v, *peer, t, maker.make(t.msg_type), canon, i);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    EXPECT_GE(maker.deepest(), 2) << v.begin_string;
    EXPECT_GE(maker.data_fields(), 50) << v.begin_string;
  }
}

TEST(QuickFixInterop, OrvoEncodedMessagesValidateInQuickFixAndReadTheSame) {
  each_message(20240301, [](const Version& v, const QuickFixPeer& peer, const Trial& t,
                            const Fields& fields, const Canon& canon, int i) {
    UniversalMessage message;
    put(fields, message);
    std::string wire;
    const orvo::fix::Result encoded = orvo::fix::encode(message, *t.dictionary, wire);
    ASSERT_TRUE(encoded) << v.begin_string << ' ' << t.msg_type << " #" << i << ": "
                         << encoded.reason() << " (tag " << encoded.tag << ")";
    PeerMessage read;
    const std::string fault = peer.parse(wire, read);
    ASSERT_EQ(fault, "") << v.begin_string << ' ' << t.msg_type << " #" << i << ": " << wire;
    ASSERT_EQ(canon.of(read), canon.of(fields)) << v.begin_string << ' ' << t.msg_type;
  });
}

TEST(QuickFixInterop, QuickFixSerialisedMessagesDecodeIntoTheSameFieldsAndGroups) {
  each_message(20240302, [](const Version& v, const QuickFixPeer& peer, const Trial& t,
                            const Fields& fields, const Canon& canon, int i) {
    const std::string wire = peer.serialise(to_peer_message(fields, *t.dictionary));
    UniversalMessage decoded;
    // Without a dictionary: the BeginString, and over FIXT.1.1 the message type, pick it.
    const orvo::fix::Result r = orvo::fix::decode(wire, decoded);
    ASSERT_TRUE(r) << v.begin_string << ' ' << t.msg_type << " #" << i << ": " << r.reason()
                   << " at byte " << r.offset << " (tag " << r.tag << "): " << wire;
    ASSERT_EQ(canon.of(decoded), canon.of(fields))
        << v.begin_string << ' ' << t.msg_type << " #" << i << ": " << wire;
  });
}

}  // namespace
}  // namespace orvo_test
