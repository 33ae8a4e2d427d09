// The decoder's first step: the body's fields read into tokens in place, in a scratch copy of
// the body whose tags' '=' and texts' SOH become NULs, so that names and values are C strings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fix/dictionary_data.h"
#include "fix/small_vector.h"
#include "orvo/fix/error.h"

namespace orvo::fix::detail {

// Bytes after the copied body that a word-wide scan and a tag's look at ten bytes may read.
constexpr std::size_t kPad = 16;

// One field of the body: where its name (the tag's digits, NUL-terminated) and value are in the
// scratch buffer. Left uninitialised by default: the scratch lists hold dozens of them unused.
struct Token {
  int tag;
  std::uint32_t at;     // the tag's first byte, and the field's offset in the wire
  std::uint32_t value;  // a text's value is NUL-terminated, a data field's is size bytes
  std::uint32_t size;
  bool binary;
};

// Room for the fields of usual messages on the stack (2.5 KiB), so that the decoder itself
// allocates nothing for them.
using Tokens = SmallVector<Token, 128>;

// Reads the fields of text[pos, end) into tokens. Returns the first malformed field's fault (the
// fields before it are read), or none. text holds kPad zero bytes after end.
Result tokenize(char* text, std::size_t pos, std::size_t end, const DictionaryData& d,
                Tokens& tokens);

}  // namespace orvo::fix::detail
