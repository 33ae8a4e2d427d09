// Writing a field's tag and the checksum field into wire bytes (internal), for the writer and
// the encoder.
#pragma once

#include <cstring>

namespace orvo::fix::detail {

// Writes tag's decimal digits and '=' to p (room for 11 bytes); returns the end. Tags of up to
// four digits, nearly all of them, without a loop.
inline char* put_tag(char* p, unsigned tag) noexcept {
  auto digit = [](unsigned v) { return static_cast<char>('0' + v); };
  if (tag < 100) {
    if (tag < 10) {
      p[0] = digit(tag);
      p[1] = '=';
      return p + 2;
    }
    p[0] = digit(tag / 10);
    p[1] = digit(tag % 10);
    p[2] = '=';
    return p + 3;
  }
  if (tag < 10000) {
    const unsigned high = tag / 100;
    const unsigned low = tag % 100;
    const bool four = tag >= 1000;
    if (four) *p++ = digit(high / 10);
    p[0] = digit(high % 10);
    p[1] = digit(low / 10);
    p[2] = digit(low % 10);
    p[3] = '=';
    return p + 4;
  }
  unsigned n = 1;
  for (unsigned v = tag; v >= 10; v /= 10) ++n;
  char* end = p + n;
  for (char* q = end; q != p; tag /= 10) *--q = digit(tag % 10);
  *end = '=';
  return end + 1;
}

inline constexpr std::size_t kChecksumField = 7;  // "10=ddd<SOH>"

// Writes "10=ddd<SOH>" for the byte sum of everything before it to p; returns the end.
inline char* put_checksum(char* p, unsigned sum) noexcept {
  sum &= 0xFFu;
  const char tail[kChecksumField] = {'1',
                                     '0',
                                     '=',
                                     static_cast<char>('0' + sum / 100),
                                     static_cast<char>('0' + sum / 10 % 10),
                                     static_cast<char>('0' + sum % 10),
                                     '\x01'};
  std::memcpy(p, tail, sizeof tail);
  return p + sizeof tail;
}

}  // namespace orvo::fix::detail
