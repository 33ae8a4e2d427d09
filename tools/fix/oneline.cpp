#include "fix/oneline.h"

#include <cstddef>
#include <vector>

#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"
#include "orvo/fix/wire_writer.h"

namespace orvo_fix_tool {

using orvo::fix::Error;
using orvo::fix::Result;

namespace {

constexpr std::string_view kHex = "hex:";
// Takes upper case as well, though write_oneline emits lower case only; -1 marks any other
// character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of "hex:..." when all after the prefix is pairs of hex digits (at least one).
bool decode_hex(std::string_view value, std::string& bytes) {
  if (value.compare(0, kHex.size(), kHex) != 0) return false;
  const std::string_view digits = value.substr(kHex.size());
  if (digits.empty() || digits.size() % 2 != 0) return false;
  bytes.clear();
  // Two digits make a byte: "7c" gives 7 * 16 + 12 = 124, the "|" character. On a bad digit bytes
  // is left partly filled, so callers use it only after true.
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_digit(digits[i]);
    const int low = hex_digit(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// The bytes value stands for: its "hex:" digits decoded, or the value itself.
std::string_view value_bytes(std::string_view value, std::string& scratch) {
  return decode_hex(value, scratch) ? std::string_view(scratch) : value;
}

// Whether text is the decimal number count, leading zeros allowed.
bool says_count(std::string_view text, std::size_t count) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  return text == std::to_string(count);
}

// A tag as the wire wants it: a positive decimal number without leading zeros, else 0.
int parse_tag(std::string_view text) {
  // Nine digits at most keep the sum within an int: 999999999 still fits.
  if (text.empty() || text.size() > 9 || text[0] == '0') return 0;
  int tag = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    tag = tag * 10 + (c - '0');
  }
  return tag;
}

}  // namespace

Result encode_oneline(std::string_view line, const orvo::fix::Dictionary* dictionary,
                      std::string& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.back() == '|') line.remove_suffix(1);
  struct Field {
    int tag;
    std::string_view value;
    std::size_t offset;
  };
  std::vector<Field> fields;
  for (std::size_t position = 0; position <= line.size();) {
    std::size_t end = line.find('|', position);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(position, end - position);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos)
      return Result{field.empty() ? Error::bad_tag : Error::missing_equals, position, 0};
    const int tag = parse_tag(field.substr(0, equals));
    if (tag == 0) return Result{Error::bad_tag, position, 0};
    fields.push_back({tag, field.substr(equals + 1), position});
    position = end + 1;
  }
  if (fields.front().tag != 8 || fields.front().value.empty())
    return Result{Error::bad_begin_string, 0, 0};
  // BodyLength where it stands, second, and CheckSum where it stands, last, are computed afresh;
  // anything else, even a stray 9 or 10, stays as given.
  std::size_t last = fields.size();
  if (last > 1 && fields[last - 1].tag == 10) --last;
  const std::size_t first = fields.size() > 1 && fields[1].tag == 9 ? 2 : 1;

  const std::size_t start = out.size();
  orvo::fix::WireWriter writer(out);
  std::string bytes;
  std::string next_bytes;
  const std::string_view begin_string = value_bytes(fields.front().value, bytes);
  if (dictionary == nullptr) dictionary = orvo::fix::Dictionary::builtin(begin_string);
  const orvo::fix::Dictionary& dict =
      dictionary != nullptr ? *dictionary : orvo::fix::Dictionary::fix44();
  writer.begin(begin_string);
  for (std::size_t i = first; i < last; ++i) {
    const Field& f = fields[i];
    const bool hex = decode_hex(f.value, bytes);
    const std::string_view value = hex ? std::string_view(bytes) : f.value;
    const int length_tag = dict.length_tag_of(f.tag);
    bool added = false;
    if (i + 1 < last && dict.length_tag_of(fields[i + 1].tag) == f.tag) {
      // A data field's length is what its data holds, whatever the line says (a length that
      // says so with leading zeros stays as given).
      const std::size_t size = value_bytes(fields[i + 1].value, next_bytes).size();
      added = says_count(value, size) ? writer.add(f.tag, value)
                                      : writer.add_int(f.tag, static_cast<long long>(size));
    } else if (length_tag != 0 && (i == first || fields[i - 1].tag != length_tag)) {
      added = writer.add_data(length_tag, f.tag, value);  // its length field was left out
    } else {
      added = hex || length_tag != 0 ? writer.add_raw(f.tag, value) : writer.add(f.tag, value);
    }
    if (!added) {
      out.resize(start);
      return Result{writer.result().error, f.offset, f.tag};
    }
  }
  const Result finished = writer.finish();
  if (!finished) {
    out.resize(start);
    return Result{finished.error, 0, finished.tag};
  }
  return Result{};
}

}  // namespace orvo_fix_tool
