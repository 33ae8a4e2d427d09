// OLE Automation dates from calendar records and back, shared by the date conversions and the
// text readers and writers so that they convert without a call (internal).
//
// Both directions are exact, so that every build gives the same results: a record becomes the
// double nearest to its day count plus milliseconds over a day's, and a double becomes the
// millisecond nearest to its exact binary value (a tie goes up).
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "common/calendar.h"
#include "orvo/platform/types.h"
#include "orvo/platform/win32_names.h"

namespace orvo::detail {

// The one division of a record's conversion rounds exactly only where a double operation rounds
// to double at once (on 32-bit x86 that takes SSE2 arithmetic, not the x87's wider registers).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double at each step");

constexpr long long kMsPerDay = 86400000;
// A day's milliseconds are 84375 * 2^10: the odd factor is what a product needs to carry.
constexpr std::uint64_t kMsPerDayOdd = 84375;
constexpr int kMsPerDayTwos = 10;
static_assert(kMsPerDayOdd << kMsPerDayTwos == kMsPerDay);

// The OLE dates of 1 January of year 1 and of 31 December 9999, the ends of the range; day 0
// is 30 December 1899.
constexpr long long kFirstDay = -static_cast<long long>(daysSinceYearOne(1899, 12, 30));
constexpr long long kLastDay = kFirstDay + daysSinceYearOne(9999, 12, 31);

// The fields of a calendar record, read from a SYSTEMTIME or straight from a text.
struct CalendarFields {
  unsigned year, month, day, hour, minute, second, ms;
};

inline bool isValidRecord(const CalendarFields& f) {
  return f.year >= 1 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1 &&
         f.day <= daysInMonth(f.year, f.month) && f.hour < 24 && f.minute < 60 && f.second < 60 &&
         f.ms < 1000;
}

// The OLE date of the given day (counted from 1 January of year 1, within the range) and
// millisecond of that day (below a day's). Inlined into the text readers, whose time it mostly
// is.
[[gnu::always_inline]] inline double oleDateOfDay(unsigned sinceYearOne, long long millisecond) {
  const long long day = kFirstDay + sinceYearOne;
  // Before day 0 the whole part counts backward but the fraction still runs forward in the day.
  // The count of milliseconds (below 2^49) and a day's are exact doubles, and their quotient is
  // rounded once, to the nearest.
  const long long count = day >= 0 ? day * kMsPerDay + millisecond : day * kMsPerDay - millisecond;
  return static_cast<double>(count) / static_cast<double>(kMsPerDay);
}

// The millisecond of the day of a time of day.
constexpr long long msOfDay(unsigned hour, unsigned minute, unsigned second, unsigned ms) {
  return hour * 3600000LL + minute * 60000LL + second * 1000LL + ms;
}

// The OLE date of valid fields into *value; false, leaving *value alone, for invalid ones.
[[gnu::always_inline]] inline bool oleDateOf(const CalendarFields& f, double* value) {
  if (!isValidRecord(f)) {
    return false;
  }
  *value = oleDateOfDay(daysSinceYearOne(f.year, f.month, f.day),
                        msOfDay(f.hour, f.minute, f.second, f.ms));
  return true;
}

inline bool oleDateOf(const SYSTEMTIME& st, double* value) {
  return oleDateOf(CalendarFields{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                  st.wMilliseconds},
                   value);
}

// floor(fraction * 2^-bits * kMsPerDay + 1/2): the milliseconds nearest to a binary fraction,
// a tie going up, in integer arithmetic. fraction < 2^53; bits > 30.
constexpr std::uint64_t nearestMilliseconds(std::uint64_t fraction, int bits) noexcept {
  const int shift = bits - kMsPerDayTwos;  // the result is fraction * 84375 / 2^shift, rounded
  if (shift >= 90) {
    return 0;  // the product is below 2^70: far less than half a millisecond
  }
  // The 70-bit product fraction * 84375 as high:low words, from 32-bit halves of fraction.
  const std::uint64_t lowPart = (fraction & 0xFFFFFFFFU) * kMsPerDayOdd;  // < 2^49
  const std::uint64_t highPart = (fraction >> 32) * kMsPerDayOdd;         // < 2^38
  std::uint64_t low = lowPart + (highPart << 32);
  std::uint64_t high = (highPart >> 32) + (low < lowPart ? 1 : 0);
  // Half of the result's unit, then the shift.
  if (shift <= 64) {
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    low += half;
    high += low < half ? 1 : 0;
  } else {
    high += std::uint64_t{1} << (shift - 65);
  }
  return shift < 64 ? (high << (64 - shift)) | (low >> shift) : high >> (shift - 64);
}

// The calendar record of value into *st: zeros and false for a value outside 1 January of year
// 1 to 31 December 9999 (NaN and infinities included), read to the nearest millisecond.
inline bool recordOf(double value, SYSTEMTIME* st) {
  *st = SYSTEMTIME{};
  // Written so that NaN fails too; checked before any conversion to an integer.
  if (!(value > static_cast<double>(kFirstDay - 1) && value < static_cast<double>(kLastDay + 1))) {
    return false;
  }
  // The magnitude is significand * 2^-bits exactly; below 2^22, bits is more than 30.
  std::uint64_t raw = 0;
  std::memcpy(&raw, &value, sizeof raw);
  const bool negative = (raw >> 63) != 0;
  const auto biased = static_cast<int>((raw >> 52) & 0x7FF);
  std::uint64_t whole = 0;
  std::uint64_t ms = 0;
  if (biased != 0) {  // zero and subnormals are day 0 at midnight
    const std::uint64_t significand = (raw & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1}
                                                                                   << 52;
    const int bits = 1075 - biased;
    std::uint64_t fraction = significand;
    if (bits < 53) {
      whole = significand >> bits;
      fraction = significand & ((std::uint64_t{1} << bits) - 1);
    }
    ms = nearestMilliseconds(fraction, bits);
  }
  long long day = negative ? -static_cast<long long>(whole) : static_cast<long long>(whole);
  if (ms == static_cast<std::uint64_t>(kMsPerDay)) {  // rounded up to midnight: the next day
    ms = 0;
    ++day;
  }
  if (day < kFirstDay || day > kLastDay) {
    return false;
  }
  const auto sinceYearOne = static_cast<unsigned>(day - kFirstDay);
  const CivilDate date = civilFromDaysSinceYearOne(sinceYearOne);
  const auto msOfDay = static_cast<unsigned>(ms);
  st->wYear = static_cast<WORD>(date.year);
  st->wMonth = static_cast<WORD>(date.month);
  st->wDayOfWeek = static_cast<WORD>(weekdaySinceYearOne(sinceYearOne));
  st->wDay = static_cast<WORD>(date.day);
  st->wHour = static_cast<WORD>(msOfDay / 3600000);
  st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return true;
}

}  // namespace orvo::detail
