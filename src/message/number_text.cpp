// Number texts of the message model: locale-free formatting and atoi-style parsing that saturates
// rather than overflowing.
#include "message/number_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/decimal.h"

namespace orvo::detail {
namespace {

constexpr int kDoubleDigits = 60;  // digits after the point in a double's text

template <class Int>
Int clampTo(long long value) noexcept {
  if (value < static_cast<long long>(std::numeric_limits<Int>::min())) {
    return std::numeric_limits<Int>::min();
  }
  if (value > static_cast<long long>(std::numeric_limits<Int>::max())) {
    return std::numeric_limits<Int>::max();
  }
  return static_cast<Int>(value);
}

// Truncates toward zero; the bounds are powers of two, so the comparisons are exact.
template <class Int>
Int truncateSaturating(double value) noexcept {
  constexpr double kUpper = -static_cast<double>(std::numeric_limits<Int>::min());  // 2^(bits-1)
  if (std::isnan(value)) return 0;
  if (value >= kUpper) return std::numeric_limits<Int>::max();
  if (value <= -kUpper) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

}  // namespace

long long parseLongLong(const char* text) noexcept {
  return scanDecimal(text, nullptr, LLONG_MIN, LLONG_MAX).value;
}

int parseInt(const char* text) noexcept {
  return clampTo<int>(parseLongLong(text));
}

double parseDouble(const char* text) noexcept {
  return std::strtod(text, nullptr);
}

int doubleToInt(double value) noexcept {
  return truncateSaturating<int>(value);
}

long long doubleToLongLong(double value) noexcept {
  return truncateSaturating<long long>(value);
}

std::size_t formatInt(long long value, char* buffer, std::size_t size) noexcept {
  const std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, value);
  *r.ptr = '\0';
  return static_cast<std::size_t>(r.ptr - buffer);
}

namespace {

// Most prices have few binary digits after the point (101.25, 0.5, even 0.1 with its 56), and
// then their decimal expansion ends within the 60 digits: it is written digit by digit with
// nothing to round. Returns false for values outside that (beyond 2^63 or finer than 2^-59).
bool formatDoubleExactly(double value, char* buffer, std::size_t size,
                         std::size_t& length) noexcept {
  constexpr int kFractionBits = 59;  // so that ten times a fraction still fits 63 bits
  constexpr double kScale = static_cast<double>(1ULL << kFractionBits);
  const double magnitude = std::fabs(value);
  if (!(magnitude < 9223372036854775808.0)) return false;  // 2^63; NaN fails too
  const auto whole = static_cast<unsigned long long>(magnitude);
  const double scaled = (magnitude - static_cast<double>(whole)) * kScale;  // both steps exact
  if (scaled != std::floor(scaled)) return false;
  auto fraction = static_cast<unsigned long long>(scaled);

  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, whole);
  const auto wholeDigits = static_cast<std::size_t>(r.ptr - digits);
  const bool negative = std::signbit(value);
  length = (negative ? 1 : 0) + wholeDigits + 1 + kDoubleDigits;
  if (length >= size) return true;  // too long for buffer: only the length is asked for

  char* out = buffer;
  if (negative) *out++ = '-';
  std::memcpy(out, digits, wholeDigits);
  out += wholeDigits;
  *out++ = '.';
  constexpr unsigned long long kMask = (1ULL << kFractionBits) - 1;
  int written = 0;
  for (; fraction != 0; ++written) {
    fraction *= 10;
    *out++ = static_cast<char>('0' + (fraction >> kFractionBits));
    fraction &= kMask;
  }
  std::memset(out, '0', static_cast<std::size_t>(kDoubleDigits - written));
  out[kDoubleDigits - written] = '\0';
  return true;
}

}  // namespace

std::size_t formatDouble(double value, char* buffer, std::size_t size) noexcept {
  std::size_t exact = 0;
  if (formatDoubleExactly(value, buffer, size, exact)) return exact;
  if (size > 0) {
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + size - 1, value, std::chars_format::fixed, kDoubleDigits);
    if (r.ec == std::errc()) {
      *r.ptr = '\0';
      return static_cast<std::size_t>(r.ptr - buffer);
    }
  }
  // Too long for buffer: at most 309 integer digits, a sign, the point and the 60 digits.
  char whole[400];
  const std::to_chars_result r =
      std::to_chars(whole, whole + sizeof whole, value, std::chars_format::fixed, kDoubleDigits);
  return static_cast<std::size_t>(r.ptr - whole);
}

}  // namespace orvo::detail
