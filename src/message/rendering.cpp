// The line-oriented text rendering of fields, groups and messages. Nothing is escaped: names and
// texts appear byte for byte as stored.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "message/number_text.h"
#include "message/text_sink.h"
#include "orvo/message.h"

namespace {

constexpr std::string_view kGroupStart = "<group>\n";
constexpr std::string_view kGroupEnd = "</group>\n";
constexpr std::string_view kListStart = "<list>\n";
constexpr std::string_view kListEnd = "</list>\n";
constexpr std::string_view kMessageStart = "<message>\n";
constexpr std::string_view kMessageEnd = "</message>\n";

}  // namespace

void UniversalField::appendLine(orvo::detail::TextSink& out) const {
  out.put("field: ");
  const std::size_t nameSize = name_.size();
  name_.copyTo(out.room(std::max(nameSize, orvo::detail::FieldName::kSize)), nameSize);
  out.advance(nameSize);
  out.put(" = ");
  // The value text is what getValueString gives, written straight into the text.
  constexpr std::size_t kNumberRoom = 72;  // any int and long long; most doubles
  switch (type_) {
    case TYPE_STRING:
      out.put(text_);
      break;
    case TYPE_INT:
      out.advance(orvo::detail::formatInt(intValue_, out.room(kNumberRoom), kNumberRoom));
      break;
    case TYPE_LONG:
      out.advance(orvo::detail::formatInt(longValue_, out.room(kNumberRoom), kNumberRoom));
      break;
    case TYPE_DOUBLE: {
      std::size_t length =
          orvo::detail::formatDouble(doubleValue_, out.room(kNumberRoom), kNumberRoom);
      if (length >= kNumberRoom) {
        length = orvo::detail::formatDouble(doubleValue_, out.room(length + 1), length + 1);
      }
      out.advance(length);
      break;
    }
    case TYPE_LIST:
      out.put("list");
      break;
    case TYPE_NULL:
    case TYPE_BINARY:
      break;
  }
  out.put("\n");
}

std::string UniversalField::toString() const {
  std::string out;
  orvo::detail::TextSink sink(out, kBufferSize + name_.size() + 16);
  appendLine(sink);
  sink.finish();
  return out;
}

void UniversalFieldGroup::appendTo(orvo::detail::TextSink& out) const {
  out.put(kGroupStart);
  // The fields are walked directly, so this group's cursor stays where it is.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const UniversalField* field = fields_.at(i);
    switch (field->type_) {
      case IField::TYPE_INT:
      case IField::TYPE_STRING:
      case IField::TYPE_DOUBLE:
      case IField::TYPE_LONG:
        field->appendLine(out);
        break;
      case IField::TYPE_LIST: {
        field->appendLine(out);
        out.put(kListStart);
        // Walked with the list's own cursor, which ends at the end position. The list holds
        // nothing but UniversalFieldGroup copies.
        const UniversalFieldGroupList& list = *field->list_;
        for (const IFieldGroup* g = list.UniversalFieldGroupList::getFirst(); g != nullptr;
             g = list.UniversalFieldGroupList::getNext()) {
          static_cast<const UniversalFieldGroup*>(g)->appendTo(out);
        }
        out.put(kListEnd);
        break;
      }
      case IField::TYPE_NULL:
      case IField::TYPE_BINARY:
        break;
    }
  }
  out.put(kGroupEnd);
}

namespace {
// Room for a typical rendering, so that it seldom grows: a short line per field.
std::size_t expectedSize(const UniversalFieldGroup& group) {
  return 48 * (static_cast<std::size_t>(group.size()) + 1);
}
}  // namespace

std::string UniversalFieldGroup::toString() const {
  std::string out;
  orvo::detail::TextSink sink(out, expectedSize(*this));
  appendTo(sink);
  sink.finish();
  return out;
}

std::string UniversalMessage::toString() const {
  std::string out;
  orvo::detail::TextSink sink(out,
                              expectedSize(group_) + kMessageStart.size() + kMessageEnd.size());
  sink.put(kMessageStart);
  group_.appendTo(sink);
  sink.put(kMessageEnd);
  sink.finish();
  return out;
}
