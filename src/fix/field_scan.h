// Reading one tag=value<SOH> field (internal), shared by the field reader, the framing check and
// the decoder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "fix/text_scan.h"
#include "orvo/fix/error.h"
#include "orvo/fix/field_reader.h"

namespace orvo::fix::detail {

inline constexpr char kSoh = '\x01';

// Reads the tag at bytes[pos]: a positive decimal number without leading zeros, then '='. On
// success pos is just past the '='.
inline Error scan_tag(std::string_view bytes, std::size_t& pos, int& tag) noexcept {
  const char* p = bytes.data() + pos;
  const char* end = bytes.data() + bytes.size();
  if (p == end) return Error::missing_equals;
  if (*p < '1' || *p > '9') return Error::bad_tag;  // empty, a leading zero or a non-digit
  int value = 0;
  int digits = 0;
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '=') {
      tag = value;
      pos = static_cast<std::size_t>(p + 1 - bytes.data());
      return Error::none;
    }
    if (c < '0' || c > '9' || ++digits > 9) return Error::bad_tag;
    value = value * 10 + (c - '0');
  }
  return Error::missing_equals;
}

// Reads a value up to its SOH from bytes[pos]. On success value is set and pos is past the SOH.
inline Error scan_value(std::string_view bytes, std::size_t& pos,
                        std::string_view& value) noexcept {
  const char* p = bytes.data() + pos;
  const char* end = bytes.data() + bytes.size();
  const char* soh = find_soh(p, end);
  if (soh == end) return Error::missing_soh;
  const std::size_t n = static_cast<std::size_t>(soh - p);
  if (n == 0) return Error::empty_value;
  value = std::string_view(p, n);
  pos += n + 1;
  return Error::none;
}

// A decimal count without sign, of at most nine digits after any leading zeros: FIX's int and
// Length types allow them ("0000296").
inline bool parse_count(std::string_view text, std::size_t& count) noexcept {
  if (text.empty()) return false;
  while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
  if (text.size() > 9) return false;
  std::size_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::size_t>(c - '0');
  }
  count = v;
  return true;
}

// Reads a data field's value of exactly length bytes from bytes[pos], then its SOH.
inline Error scan_data(std::string_view bytes, std::size_t& pos, std::size_t length,
                       std::string_view& value) noexcept {
  if (length == 0) return Error::empty_value;
  if (length >= bytes.size() - pos || bytes[pos + length] != kSoh) return Error::truncated_data;
  value = bytes.substr(pos, length);
  pos += length + 1;
  return Error::none;
}

// The sum of the bytes modulo 256, as CheckSum (10) wants it. With SSE2 sixteen bytes at a time
// (each load's bytes summed in one instruction; the totals may wrap, as only their low byte
// counts); else eight at a time: the bytes at even and odd places add up in 16-bit lanes,
// emptied before they can overflow.
inline unsigned checksum(const char* data, std::size_t size) noexcept {
  std::uint64_t total = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
  }
  if (i < size && size >= 16) {
    // The last bytes in the 16 that end the data, those already summed masked out.
    static constexpr unsigned char kLast[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                0,    0,    0,    0,    0,    0,    0,    0,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLast + (size - i)));
    sums = _mm_add_epi32(sums, _mm_sad_epu8(_mm_and_si128(bytes, keep), zero));
    i = size;
  }
  total = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
  constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
  while (i + 8 <= size) {
    std::uint64_t lanes = 0;
    // 2 * 255 per lane and step: 128 steps stay below 65536.
    const std::size_t steps = std::min<std::size_t>((size - i) / 8, 128);
    for (std::size_t k = 0; k < steps; ++k, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      lanes += (word & kLow) + ((word >> 8) & kLow);
    }
    total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
  }
  for (; i < size; ++i) total += static_cast<unsigned char>(data[i]);
  return static_cast<unsigned>(total & 0xFFu);
}

}  // namespace orvo::fix::detail
