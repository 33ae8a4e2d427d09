// The generated tables of the built-in dictionaries (internal): scripts/fix-dictionaries writes
// them from the FIX Repository, one file per FIX version, as plain arrays with every name an
// offset into one character array, so that the library carries no relocations for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "orvo/fix/dictionary.h"

namespace orvo::fix::detail {

struct FieldRow {
  std::int32_t tag;
  FieldType type;
  std::uint32_t name;        // offset into text
  std::int32_t length_tag;   // of a data field
  std::uint32_t first_enum;  // into enums
  std::uint32_t enum_count;
};

struct EnumRow {
  std::uint32_t value;  // offsets into text
  std::uint32_t name;
};

struct MessageRow {
  std::uint32_t msg_type;  // offsets into text
  std::uint32_t name;
  bool admin;
};

// The operations of a program, in its words' top eight bits; the low 24 bits hold a tag, a
// component's index or a message's index.
enum class Op : std::uint8_t {
  header,
  trailer,
  component,
  message,
  end,
  member,
  required_member,
  group,
  required_group,
  end_group,
  use,
};

struct BuiltinTables {
  const char* begin_string;
  const char* text;
  const FieldRow* fields;
  std::size_t field_count;
  const EnumRow* enums;
  std::size_t enum_count;
  const std::uint32_t* components;  // names, offsets into text
  std::size_t component_count;
  const MessageRow* messages;
  std::size_t message_count;
  const std::uint32_t* program;
  std::size_t program_size;
};

extern const BuiltinTables kFix42Tables;
extern const BuiltinTables kFix44Tables;
extern const BuiltinTables kFix50sp2Tables;  // with the FIXT.1.1 session messages

}  // namespace orvo::fix::detail
