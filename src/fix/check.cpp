#include "orvo/fix/check.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace orvo::fix {

namespace {

struct Checker {
  Checker(const Dictionary& dictionary, std::vector<FieldProblem>& out)
      : dictionary_(dictionary), out_(out) {}

  // The tags of required that group lacks.
  void required(const IFieldGroup& group, const std::vector<int>& tags, const std::string& where) {
    for (const int tag : tags) {
      const IField* field = fieldOf(group, tag);
      if (field == nullptr || field->isNullValue()) {
        add(FieldProblem::Kind::missing, tag, where + " lacks " + named(tag));
      }
    }
  }

  const Dictionary& dictionary_;
  std::vector<FieldProblem>& out_;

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

  // value is one of the tag's values, each part of it for a field of several values.
  void enumerated(int tag, std::string_view value) {
    const FieldType type = dictionary_.type_of(tag);
    if (type != FieldType::multiple_value_string && type != FieldType::multiple_char_value) {
      if (dictionary_.value_name(tag, value).empty()) refuseValue(tag, value);
      return;
    }
    while (!value.empty()) {
      const std::size_t space = value.find(' ');
      const std::string_view part = value.substr(0, space);
      if (!part.empty() && dictionary_.value_name(tag, part).empty()) refuseValue(tag, part);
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
};

}  // namespace

// What the checks need of the dictionary, worked out once: the required tags of every layout a
// message may meet (message types, header, trailer, group entries) and which tags have values.
struct MessageChecker::Plan {
  Dictionary dictionary;
  struct Needs {
    std::vector<int> tags;  // the required ones
    bool groups = false;    // the layout has repeating groups
  };
  std::unordered_map<const Layout*, Needs> required;
  std::vector<bool> enumerated;  // by tag

  explicit Plan(const Dictionary& d) : dictionary(d) {
    add(dictionary.header());
    add(dictionary.trailer());
    for (const Layout* message : dictionary.messages()) add(*message);
  }

  void add(const Layout& layout) {
    if (required.count(&layout) != 0) return;
    Needs needs;
    for (const Member& member : layout.members()) {
      // BodyLength and CheckSum belong to the framing, which decoding checked and drops.
      if (member.required && member.tag != 9 && member.tag != 10) needs.tags.push_back(member.tag);
      if (member.group != nullptr) {
        needs.groups = true;
        add(*member.group);
      }
      mark(member.tag);
    }
    required[&layout] = std::move(needs);
  }

  void mark(int tag) {
    if (tag <= 0 || dictionary.values(tag).empty()) return;
    if (enumerated.size() <= static_cast<std::size_t>(tag)) enumerated.resize(tag + 1, false);
    enumerated[tag] = true;
  }

  bool isEnumerated(int tag) const {
    return tag > 0 && static_cast<std::size_t>(tag) < enumerated.size() && enumerated[tag];
  }

  // The required fields of layout in group, then each field of group: a group entry against its
  // own layout, a value against its field's enumeration.
  void walk(Checker& checker, const IFieldGroup& group, const Layout* layout,
            const std::string& where, bool values) const {
    const auto needs = layout != nullptr ? required.find(layout) : required.end();
    if (needs != required.end()) checker.required(group, needs->second.tags, where);
    // Without the values, only group entries are left to look at, and only where the layout
    // has groups.
    if (!values && (needs == required.end() || !needs->second.groups)) return;
    for (const IField* field = group.getFirst(); field != nullptr; field = group.getNext()) {
      const bool list = field->getDataType() == IField::TYPE_LIST;
      if (!values && !list) continue;
      const int tag = Checker::tagOf(field->getName());
      if (list) {
        const Member* member = layout != nullptr ? layout->find(tag) : nullptr;
        const Layout* entries = member != nullptr ? member->group : nullptr;
        const IFieldGroupList* list = field->getValueList();
        int index = 1;
        for (const IFieldGroup* entry = list->getFirst(); entry != nullptr;
             entry = list->getNext(), ++index) {
          walk(checker, *entry, entries,
               where + " entry " + std::to_string(index) + " of " + checker.named(tag), values);
        }
        continue;
      }
      // MsgType is the message's layout, checked apart.
      if (tag == 35 || !isEnumerated(tag) || field->isNullValue() ||
          field->getDataType() == IField::TYPE_BINARY) {
        continue;
      }
      const char* text = field->getValueString();
      if (text != nullptr) checker.enumerated(tag, text);
    }
  }
};

MessageChecker::MessageChecker(const Dictionary& dictionary)
    : plan_(std::make_shared<const Plan>(dictionary)) {}
MessageChecker::~MessageChecker() = default;
MessageChecker::MessageChecker(const MessageChecker&) noexcept = default;
MessageChecker& MessageChecker::operator=(const MessageChecker&) noexcept = default;

std::vector<FieldProblem> MessageChecker::check(const IFieldGroup& message,
                                                CheckOptions options) const {
  const Plan& plan = *plan_;
  const Dictionary& dictionary = plan.dictionary;
  std::vector<FieldProblem> problems;
  Checker checker(dictionary, problems);
  const char* type = message.getValueString("35");
  const Layout* layout = type != nullptr ? dictionary.message(type) : nullptr;
  if (layout == nullptr) {
    problems.push_back(FieldProblem{FieldProblem::Kind::unknown_message, 35,
                                    std::string(dictionary.begin_string()) +
                                        " has no message of type " +
                                        (type != nullptr ? type : "")});
    plan.walk(checker, message, nullptr, "", options.values);
    return problems;
  }
  const std::string& name = layout->name().empty() ? layout->msg_type() : layout->name();
  if (options.header) {
    // Their values are checked with the body's.
    checker.required(message, plan.required.at(&dictionary.header()).tags, name + "'s header");
    checker.required(message, plan.required.at(&dictionary.trailer()).tags, name + "'s trailer");
  }
  plan.walk(checker, message, layout, name, options.values);
  return problems;
}

std::vector<FieldProblem> check_message(const IFieldGroup& message, const Dictionary& dictionary,
                                        CheckOptions options) {
  return MessageChecker(dictionary).check(message, options);
}

}  // namespace orvo::fix
