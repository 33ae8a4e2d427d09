// The one reader of decimal integers in text, for every parser of the library: C white space,
// an optional sign, the longest run of digits, the value saturating at the caller's limits (the
// way strtol reads base 10, without locale or errno). Inline: number reads are hot.
#pragma once

namespace orvo::detail {

inline bool isCSpace(char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

struct DecimalScan {
  long long value;  // 0 when no digit was found
  const char* end;  // just after the last digit, or where the reading stopped without one
  bool found;       // a digit was found
};

// Reads from p up to end (exclusive); end may be null for a NUL-terminated text. Requires:
// min <= 0 <= max.
inline DecimalScan scanDecimal(const char* p, const char* end, long long min,
                               long long max) noexcept {
  while (p != end && isCSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The magnitude stops at the limit of its sign, so no digit run can overflow.
  const unsigned long long limit =
      negative ? 0ULL - static_cast<unsigned long long>(min) : static_cast<unsigned long long>(max);
  const char* const digits = p;
  unsigned long long magnitude = 0;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    const auto digit = static_cast<unsigned long long>(*p - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (p == digits) return DecimalScan{0, p, false};
  if (!negative) return DecimalScan{static_cast<long long>(magnitude), p, true};
  return DecimalScan{magnitude == limit ? min : -static_cast<long long>(magnitude), p, true};
}

}  // namespace orvo::detail
