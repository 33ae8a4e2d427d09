// Helpers of the codec's tests and fuzz targets: wire texts written with '|' for SOH, messages
// framed with their 9 and 10 computed, a small dictionary, and a canonical dump of a message
// (binary values in hex, lists nested) to compare decoded messages by.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/stub_message.h"
#include "orvo/fix/dictionary.h"
#include "orvo/message.h"

namespace orvo::fix::testing {

// text with each '|' made SOH.
inline std::string soh(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '|') c = '\x01';
  }
  return s;
}

// wire with each SOH shown as '|'.
inline std::string bars(std::string_view wire) {
  std::string s(wire);
  for (char& c : s) {
    if (c == '\x01') c = '|';
  }
  return s;
}

// head (fields up to the checksum, '|' for SOH) followed by its right "10=ddd|".
inline std::string with_checksum(std::string_view head) {
  std::string s = soh(head);
  unsigned sum = 0;
  for (const char c : s) sum += static_cast<unsigned char>(c);
  char tail[16];
  std::snprintf(tail, sizeof tail, "10=%03u\x01", sum % 256);
  return s + tail;
}

// A whole message: 8, 9 computed from body ("35=0|..."), the body, 10 computed.
inline std::string framed(std::string_view body, std::string_view begin_string = "FIX.4.4") {
  const std::string b = soh(body);
  return with_checksum("8=" + std::string(begin_string) + "|9=" + std::to_string(b.size()) + "|" +
                       b);
}

// Every field by name in name order, types told apart, lists nested, binary in hex.
inline void dump(const IFieldGroup& group, std::string& out) {
  out += '{';
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    out += f->getName();
    switch (f->getDataType()) {
      case IField::TYPE_LIST: {
        const IFieldGroupList* list = f->getValueList();
        out += "=[";
        const IFieldGroup* g = list->getFirst();
        for (int i = 0; i < list->size() && g != nullptr; ++i, g = list->getNext()) dump(*g, out);
        out += ']';
        break;
      }
      case IField::TYPE_BINARY: {
        int size = 0;
        const auto* p = static_cast<const unsigned char*>(f->getValueBinary(size));
        out += "=hex:";
        for (int i = 0; i < size; ++i) {
          char h[3];
          std::snprintf(h, sizeof h, "%02x", p[i]);
          out += h;
        }
        break;
      }
      case IField::TYPE_NULL:
        out += "=null";
        break;
      default:
        out += '=';
        out += f->getValueString();
        break;
    }
    out += ';';
  }
  out += '}';
}

inline std::string dump(const IFieldGroup& group) {
  std::string out;
  dump(group, out);
  return out;
}

// A small FIX 4.4 dictionary: a nested group in a component, a group with a data member, a
// message type with two groups, data fields in header, body and trailer.
inline Dictionary small_dictionary() {
  DictionaryBuilder b("FIX.4.4");
  b.field(95, "RawDataLength", FieldType::length)
      .field(96, "RawData", FieldType::data)
      .field(93, "SignatureLength", FieldType::length)
      .field(89, "Signature", FieldType::data)
      .field(90, "SecureDataLen", FieldType::length)
      .field(91, "SecureData", FieldType::data)
      .field(354, "EncodedTextLen", FieldType::length)
      .field(355, "EncodedText", FieldType::data)
      .field(453, "NoPartyIDs", FieldType::num_in_group)
      .field(802, "NoPartySubIDs", FieldType::num_in_group)
      .field(268, "NoMDEntries", FieldType::num_in_group)
      .field(627, "NoHops", FieldType::num_in_group);
  b.header()
      .member(8, true)
      .member(9, true)
      .member(35, true)
      .member(49, true)
      .member(56, true)
      .member(90)
      .member(91)
      .member(34, true)
      .member(52, true)
      .group(627)
      .member(628)
      .member(629)
      .end_group()
      .end();
  b.trailer().member(93).member(89).member(10, true).end();
  b.component("Parties")
      .group(453)
      .member(448)
      .member(447)
      .member(452)
      .group(802)
      .member(523)
      .member(803)
      .end_group()
      .end_group()
      .end();
  b.message("0", "Heartbeat", true).member(112).end();
  b.message("D", "NewOrderSingle")
      .member(11, true)
      .use("Parties")
      .member(55)
      .member(54)
      .member(38)
      .member(44)
      .member(58)
      .member(354)
      .member(355)
      .member(95)
      .member(96)
      .end();
  b.message("W", "MarketDataSnapshotFullRefresh")
      .member(262)
      .member(55)
      .group(268, true)
      .member(269, true)
      .member(270)
      .member(271)
      .member(58)
      .member(355)
      .end_group()
      .use("Parties")
      .end();
  return b.build().dictionary;
}

// A group of another implementation: the fields it is given (the caller keeps them), walked in
// the order given rather than by name.
class FieldsInOrder : public orvo_test::StubGroup {
 public:
  void add(const IField& field) { fields_.push_back(&field); }

  const IField* getFirst() const override {
    at_ = 0;
    return getNext();
  }
  const IField* getNext() const override { return at_ < fields_.size() ? fields_[at_++] : nullptr; }
  unsigned int size() const override { return static_cast<unsigned>(fields_.size()); }

 private:
  std::vector<const IField*> fields_;
  mutable std::size_t at_ = 0;
};

using orvo_test::StubField;

// A list field of another implementation: it refers to its list (the caller keeps it) where a
// UniversalField would copy it.
class ListField : public StubField {
 public:
  ListField(std::string name, const IFieldGroupList& list) : name_(std::move(name)), list_(list) {}
  ValueType getDataType() const override { return TYPE_LIST; }
  const char* getName() const override { return name_.c_str(); }
  const IFieldGroupList* getValueList() const override { return &list_; }

 private:
  std::string name_;
  const IFieldGroupList& list_;
};

// A list of another implementation over the groups it is given (the caller keeps them); size()
// says claimed, when set, whatever it holds.
class GroupsInOrder : public IFieldGroupList {
 public:
  explicit GroupsInOrder(int claimed = -1) : claimed_(claimed) {}
  void add(const IFieldGroup& group) { groups_.push_back(&group); }

  void put(const IFieldGroup*) override {}
  const IFieldGroup* getFirst() const override {
    at_ = 0;
    return getNext();
  }
  const IFieldGroup* getNext() const override {
    return at_ < groups_.size() ? groups_[at_++] : nullptr;
  }
  int size() const override { return claimed_ >= 0 ? claimed_ : static_cast<int>(groups_.size()); }

 private:
  std::vector<const IFieldGroup*> groups_;
  int claimed_;
  mutable std::size_t at_ = 0;
};

}  // namespace orvo::fix::testing
