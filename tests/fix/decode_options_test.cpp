// The decoding choices for what a venue sends beyond the dictionary, on messages that QuickFIX
// (with jspurefix's FIX 4.4 file) writes: an unknown field inside a party entry, an unknown
// non-user-defined field, and a message type FIX 4.4 does not have, under each choice. Each
// message is first decoded with the defaults a few times, so that a shape the thread keeps for
// one choice is seen not to answer for another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fix/jspurefix_files.h"
#include "fix/quickfix_peer.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/decode_options.h"
#include "orvo/fix/dictionary.h"
#include "orvo/message.h"

namespace orvo_test {
namespace {

using orvo::fix::DecodeOptions;
using orvo::fix::Error;
using orvo::fix::Unknown;
using orvo::fix::UnknownInGroup;

PeerFields party(const std::string& id, bool custom) {
  PeerFields entry{{448, id, {}}, {447, "D", {}}, {452, "1", {}}};
  if (custom) entry.push_back({5001, "DESK-" + id, {}});
  return entry;
}

// A NewOrderSingle with the parties given, an unknown 3000 when asked, or a message of type U9
// with the user-defined 5001 and the unknown 3000.
std::string order(const QuickFixPeer& peer, std::vector<PeerFields> parties, bool with_3000,
                  const char* type = "D") {
  PeerMessage m;
  m.header = {{8, "FIX.4.4", {}}, {35, type, {}}, {49, "VENUE", {}},
              {56, "CLIENT", {}}, {34, "2", {}},  {52, "20270104-19:30:00.000", {}}};
  m.body = {{11, "ORD-1", {}},
            {21, "1", {}},
            {38, "100", {}},
            {40, "1", {}},
            {54, "1", {}},
            {55, "ABC", {}},
            {60, "20270104-19:30:00.000", {}}};
  if (!parties.empty()) {
    m.body.push_back({453, std::to_string(parties.size()), std::move(parties)});
  }
  if (with_3000) m.body.push_back({3000, "X", {}});
  if (std::string(type) != "D") m.body.push_back({5001, "DESK", {}});
  return peer.serialise(m);
}

// Where the decoded message holds 5001: "message", "entry 1", "entry 2", or "" for nowhere.
std::string where_5001(const UniversalMessage& m) {
  if (m.getField("5001") != nullptr) return "message";
  const IFieldGroupList* parties = m.getValueList("453");
  int n = 1;
  for (const IFieldGroup* e = parties ? parties->getFirst() : nullptr; e != nullptr;
       e = parties->getNext(), ++n) {
    if (e->getField("5001") != nullptr) return "entry " + std::to_string(n);
  }
  return "";
}

TEST(DecodeOptions, EachChoiceOnQuickFixEncodedMessages) {
  const std::string file = jspurefix_file("FIX44.xml");
  if (file.empty()) GTEST_SKIP() << jspurefix_missing();
  const QuickFixPeer peer(file);
  ASSERT_EQ(peer.error(), "");

  DecodeOptions stay;
  stay.unknown_in_group = UnknownInGroup::stay_in_entry;
  DecodeOptions no_user;
  no_user.user_defined_fields = Unknown::refuse;
  DecodeOptions no_unknown;
  no_unknown.unknown_fields = Unknown::refuse;
  DecodeOptions no_messages;
  no_messages.unknown_messages = Unknown::refuse;
  DecodeOptions stay_no_user = stay;
  stay_no_user.user_defined_fields = Unknown::refuse;

  const std::string one_custom = order(peer, {party("A", true)}, false);
  const std::string first_custom = order(peer, {party("A", true), party("B", false)}, false);
  const std::string last_custom = order(peer, {party("A", false), party("B", true)}, false);
  const std::string plain_3000 = order(peer, {party("A", false)}, true);
  const std::string unknown_type = order(peer, {}, true, "U9");

  struct Case {
    const char* name;
    const std::string& wire;
    DecodeOptions options;
    Error error;
    int tag;              // of the fault
    const char* at_5001;  // where 5001 lands when decoded
  };
  const Case cases[] = {
      {"defaults: the last entry's custom field ends the group",
       one_custom,
       {},
       Error::none,
       0,
       "message"},
      {"defaults: an inner entry's custom field cuts the count short",
       first_custom,
       {},
       Error::group_count_mismatch,
       453,
       ""},
      {"stay: it is the first entry's", first_custom, stay, Error::none, 0, "entry 1"},
      {"stay: it is the last entry's", last_custom, stay, Error::none, 0, "entry 2"},
      {"user-defined refused inside an entry", one_custom, no_user, Error::unknown_field, 5001, ""},
      {"user-defined refused: the fault, not the count it cuts short", first_custom, no_user,
       Error::unknown_field, 5001, ""},
      {"user-defined refused, staying in the entry too", first_custom, stay_no_user,
       Error::unknown_field, 5001, ""},
      {"unknown refused, user-defined still kept", one_custom, no_unknown, Error::none, 0,
       "message"},
      {"3000 kept by default", plain_3000, {}, Error::none, 0, ""},
      {"3000 refused as unknown", plain_3000, no_unknown, Error::unknown_field, 3000, ""},
      {"3000 kept when only user-defined are refused", plain_3000, no_user, Error::none, 0, ""},
      {"unknown type decoded by default", unknown_type, {}, Error::none, 0, "message"},
      {"unknown type refused", unknown_type, no_messages, Error::unknown_msg_type, 35, ""},
      {"unknown type with its unknown field refused", unknown_type, no_unknown,
       Error::unknown_field, 3000, ""},
  };
  const auto& fix44 = orvo::fix::Dictionary::fix44();
  for (const Case& c : cases) {
    ASSERT_FALSE(c.wire.empty()) << c.name;
    UniversalMessage out;
    for (int i = 0; i < 3; ++i) (void)orvo::fix::decode(c.wire, fix44, out);
    for (int i = 0; i < 3; ++i) {
      const orvo::fix::Result r = orvo::fix::decode(c.wire, fix44, c.options, out);
      EXPECT_EQ(r.error, c.error) << c.name << ": " << r.reason() << " (tag " << r.tag << ")";
      EXPECT_EQ(r.tag, c.tag) << c.name;
      if (r.error == Error::unknown_field || r.error == Error::unknown_msg_type) {
        EXPECT_EQ(
            c.wire.compare(r.offset, std::to_string(c.tag).size() + 1, std::to_string(c.tag) + "="),
            0)
            << c.name << ": byte " << r.offset;
      }
      if (r) {
        EXPECT_EQ(where_5001(out), c.at_5001) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace orvo_test
