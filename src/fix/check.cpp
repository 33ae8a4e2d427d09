#include "orvo/fix/check.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace orvo::fix {
namespace {

class Checker {
 public:
  Checker(const Dictionary& dictionary, std::vector<FieldProblem>& out)
      : dictionary_(dictionary), out_(out) {}

  void required(const IFieldGroup& group, const Layout& layout, const std::string& where) {
    for (const Member& member : layout.members()) {
      // BodyLength and CheckSum belong to the framing, which decoding checked and drops.
      if (member.tag == 9 || member.tag == 10) continue;
      const IField* field = fieldOf(group, member.tag);
      const bool present = field != nullptr && !field->isNullValue();
      if (!present) {
        if (member.required) {
          add(FieldProblem::Kind::missing, member.tag, where + " lacks " + named(member.tag));
        }
        continue;
      }
      if (member.group == nullptr) continue;
      const IFieldGroupList* entries = field->getValueList();
      if (entries == nullptr) continue;
      int index = 1;
      for (const IFieldGroup* entry = entries->getFirst(); entry != nullptr;
           entry = entries->getNext(), ++index) {
        required(*entry, *member.group,
                 where + " entry " + std::to_string(index) + " of " + named(member.tag));
      }
    }
  }

  // Every field with a value, in groups too, against its field's enumeration.
  void values(const IFieldGroup& group) {
    for (const IField* field = group.getFirst(); field != nullptr; field = group.getNext()) {
      if (field->getDataType() == IField::TYPE_LIST) {
        const IFieldGroupList* entries = field->getValueList();
        // The walk below moves the group's cursor only through its entries, not the group's own.
        std::vector<const IFieldGroup*> nested;
        for (const IFieldGroup* e = entries->getFirst(); e != nullptr; e = entries->getNext()) {
          nested.push_back(e);
        }
        for (const IFieldGroup* e : nested) values(*e);
        continue;
      }
      const int tag = tagOf(field->getName());
      // MsgType is the message's layout, checked apart.
      if (tag <= 0 || tag == 35 || field->isNullValue() ||
          field->getDataType() == IField::TYPE_BINARY) {
        continue;
      }
      const char* text = field->getValueString();
      if (text == nullptr) continue;
      enumerated(tag, text);
    }
  }

 private:
  static int tagOf(const char* name) {
    int tag = 0;
    const char* end = name + std::strlen(name);
    const std::from_chars_result r = std::from_chars(name, end, tag);
    return r.ec == std::errc() && r.ptr == end ? tag : 0;
  }

  static const IField* fieldOf(const IFieldGroup& group, int tag) {
    char name[12];
    const std::to_chars_result r = std::to_chars(name, name + sizeof name - 1, tag);
    *r.ptr = '\0';
    return group.getField(name);
  }

  void enumerated(int tag, std::string_view value) {
    const FieldType type = dictionary_.type_of(tag);
    const bool multiple =
        type == FieldType::multiple_value_string || type == FieldType::multiple_char_value;
    if (!multiple) {
      if (!dictionary_.value_name(tag, value).empty()) return;
      if (dictionary_.values(tag).empty()) return;  // a field of any value
      refuseValue(tag, value);
      return;
    }
    while (!value.empty()) {
      const std::size_t space = value.find(' ');
      const std::string_view part = value.substr(0, space);
      if (!part.empty() && dictionary_.value_name(tag, part).empty() &&
          !dictionary_.values(tag).empty()) {
        refuseValue(tag, part);
      }
      value.remove_prefix(space == std::string_view::npos ? value.size() : space + 1);
    }
  }

  void refuseValue(int tag, std::string_view value) {
    add(FieldProblem::Kind::not_in_enumeration, tag,
        named(tag) + " is " + std::string(value) + ", none of its values");
  }

  std::string named(int tag) const {
    const FieldInfo* info = dictionary_.field(tag);
    const std::string number = std::to_string(tag);
    return info != nullptr && !info->name.empty() ? info->name + " (" + number + ")" : number;
  }

  void add(FieldProblem::Kind kind, int tag, std::string text) {
    out_.push_back(FieldProblem{kind, tag, std::move(text)});
  }

  const Dictionary& dictionary_;
  std::vector<FieldProblem>& out_;
};

}  // namespace

std::vector<FieldProblem> check_message(const IFieldGroup& message, const Dictionary& dictionary,
                                        CheckOptions options) {
  std::vector<FieldProblem> problems;
  Checker checker(dictionary, problems);
  const char* type = message.getValueString("35");
  const Layout* layout = type != nullptr ? dictionary.message(type) : nullptr;
  if (layout == nullptr) {
    problems.push_back(FieldProblem{FieldProblem::Kind::unknown_message, 35,
                                    std::string(dictionary.begin_string()) +
                                        " has no message of type " +
                                        (type != nullptr ? type : "")});
  } else {
    const std::string& name = layout->name().empty() ? layout->msg_type() : layout->name();
    if (options.header) {
      checker.required(message, dictionary.header(), name + "'s header");
    }
    checker.required(message, *layout, name);
    if (options.header) {
      checker.required(message, dictionary.trailer(), name + "'s trailer");
    }
  }
  checker.values(message);
  return problems;
}

}  // namespace orvo::fix
