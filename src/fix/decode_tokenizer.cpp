#include "fix/decode_tokenizer.h"

#include <cstring>
#include <string_view>

#include "fix/field_scan.h"
#include "orvo/fix/field_reader.h"

namespace orvo::fix::detail {

namespace {

// The first SOH or NUL from p. The body ends with an SOH and kPad readable bytes follow it.
// Eight bytes at a time where the machine is little-endian: a byte below 2 sets its high bit in
// the mask, and the lowest mark is exact.
const char* find_soh_or_nul(const char* p) noexcept {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kTwos = 0x0202020202020202ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (;; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (const std::uint64_t mask = (word - kTwos) & ~word & kHigh; mask != 0) {
      return p + __builtin_ctzll(mask) / 8;
    }
  }
#else
  while (static_cast<unsigned char>(*p) >= 2) ++p;
  return p;
#endif
}

bool is_framing_tag(int tag) noexcept {
  constexpr std::uint64_t kFraming = std::uint64_t{1} << 8 | std::uint64_t{1} << 9 |
                                     std::uint64_t{1} << 10 | std::uint64_t{1} << 35;
  return static_cast<unsigned>(tag) < 64 && (kFraming >> tag & 1) != 0;
}

// The usual tag at text[pos], pos before end: up to nine digits without a leading zero, then
// '='. The kPad zeros after end make room for the look at ten bytes (and hold no '='); anything
// else is left to scan_tag, which tells the fault.
inline bool scan_usual_tag(const char* text, std::size_t& pos, std::size_t end, int& tag) noexcept {
  static_assert(kPad >= 10, "a tag's ten bytes can be read from any place before end");
  const char* const p = text + pos;
  unsigned value = static_cast<unsigned char>(*p) - static_cast<unsigned>('1');
  if (value > 8) return false;
  ++value;
  const char* q = p + 1;
  for (unsigned d; q != p + 9 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) {
    value = value * 10 + d;
  }
  if (*q != '=') return false;
  static_cast<void>(end);
  tag = static_cast<int>(value);
  pos = static_cast<std::size_t>(q + 1 - text);
  return true;
}

// Reads any one field at text[pos, end) into t, the data fields and every fault included: out
// the tokens read so far from first. On success pos is past the field.
[[gnu::noinline]] Error read_field(char* text, std::size_t& pos, std::size_t end,
                                   const DictionaryData& d, const Token* first, const Token* out,
                                   Token& t) {
  const std::string_view bytes(text, end);
  const std::size_t start = pos;
  int tag = 0;
  t.tag = 0;
  if (!scan_usual_tag(text, pos, end, tag)) {
    if (const Error e = scan_tag(bytes, pos, tag); e != Error::none) return e;
  }
  text[pos - 1] = '\0';  // the name ends here
  t = Token{tag, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos), 0, false};
  Error e = Error::none;
  bool check_nul = false;
  std::string_view value;
  if (const int length_tag = d.length_tag_of(tag); length_tag != 0) {
    t.binary = true;
    std::size_t length = 0;
    if (out == first || out[-1].tag != length_tag) {
      e = Error::missing_data_length;
    } else if (!parse_count(std::string_view(text + out[-1].value, out[-1].size), length)) {
      e = Error::bad_data_length;
    } else {
      e = scan_data(bytes, pos, length, value);
    }
  } else {
    // One pass finds the end and rules out a NUL; anything unusual takes the exact path.
    char* begin = text + pos;
    char* stop = const_cast<char*>(find_soh_or_nul(begin));
    if (*stop == kSoh && stop != begin) {
      value = std::string_view(begin, static_cast<std::size_t>(stop - begin));
      pos += value.size() + 1;
      *stop = '\0';
    } else {
      e = scan_value(bytes, pos, value);
      check_nul = true;
    }
  }
  if (e == Error::none && is_framing_tag(tag)) e = Error::misplaced_tag;
  // A text is held as a C string: a NUL inside would cut it short unseen.
  if (e == Error::none && check_nul && std::memchr(value.data(), '\0', value.size()) != nullptr) {
    e = Error::text_contains_nul;
  }
  t.size = static_cast<std::uint32_t>(value.size());
  return e;
}

}  // namespace

Result tokenize(char* text, std::size_t pos, std::size_t end, const DictionaryData& d,
                Tokens& tokens) {
  // Tokens are written through a local cursor, and the tables read once: the NULs written into
  // text could otherwise be the list's own size or the tables', for all the compiler knows.
  Token* out = tokens.end();
  Token* limit = tokens.begin() + tokens.capacity();
  const DictionaryData::TagFacts* const facts = d.facts.data();
  const std::size_t dense = d.facts.size();
  Result result;
  while (pos < end) {
    const std::size_t start = pos;
    int tag = 0;
    // The usual field here: a tag of the dense table that pairs with no data field and is no
    // framing tag, then a value up to an SOH with no NUL in it. Anything else out of line.
    if (out != limit && scan_usual_tag(text, pos, end, tag) &&
        static_cast<std::size_t>(tag) < dense && facts[tag].length_tag == 0 &&
        !is_framing_tag(tag)) {
      char* first = text + pos;
      char* stop = const_cast<char*>(find_soh_or_nul(first));
      if (*stop == kSoh && stop != first) {
        text[pos - 1] = '\0';
        *stop = '\0';
        *out++ = Token{tag, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pos),
                       static_cast<std::uint32_t>(stop - first), false};
        pos = static_cast<std::size_t>(stop + 1 - text);
        continue;
      }
    }
    if (out == limit) {
      const std::size_t n = static_cast<std::size_t>(out - tokens.begin());
      tokens.resize_uninitialized(n);
      tokens.reserve(2 * n);
      out = tokens.begin() + n;
      limit = tokens.begin() + tokens.capacity();
    }
    Token t;
    std::size_t at = start;  // apart from pos, which then stays in a register
    if (const Error e = read_field(text, at, end, d, tokens.begin(), out, t); e != Error::none) {
      result = Result{e, start, t.tag};
      break;
    }
    pos = at;
    *out++ = t;
  }
  tokens.resize_uninitialized(static_cast<std::size_t>(out - tokens.begin()));
  return result;
}

}  // namespace orvo::fix::detail
