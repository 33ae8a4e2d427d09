// UTCTimestamp texts and the civil calendar, counted in days since 1970-01-01.
#include "orvo/fix/timestamp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "orvo/utctime.h"

namespace orvo::fix {

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;
constexpr std::int64_t kNanosPerDay = 86400 * kNanosPerSecond;
constexpr int kFirstYear = 1678;  // the span of 64-bit nanoseconds around 1970, whole years
constexpr int kLastYear = 2261;
constexpr std::int64_t kOleEpochDays = 25569;  // 1970-01-01 as days since 1899-12-30

struct Civil {
  int year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 of a proleptic Gregorian date (eras of 400 years from 0000-03-01).
std::int64_t days_from_civil(int y, unsigned m, unsigned d) noexcept {
  // The year is taken to start in March, which puts the leap day at its end; January and February
  // therefore count to the year before.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The division gives the days before the month, counted from March: 0 for March, 31 for April,
  // 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01
  // itself, era 4 and day 135080 of the era give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil(), with the same eras and March years.
Civil civil_from_days(std::int64_t z) noexcept {
  z += 719468;
  // Rounds down for days before the first era too, so that doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term holds the era's final day,
  // 146096, in year 399; without it the result would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return Civil{static_cast<int>(y), m, d};
}

// m must be 1 to 12, since it indexes the table; parse_timestamp() tests the month first.
unsigned days_in_month(int y, unsigned m) noexcept {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Rounds down where plain division rounds toward zero, so times before 1970 fall in the right day:
// -1 ns belongs to day -1, not day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Writes exactly that many digits with leading zeros, 7 as "07" for two, and no NUL.
void put(char* p, unsigned value, int digits) noexcept {
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The caller must have checked that text reaches at + count. value is left alone on failure.
bool digits(std::string_view text, std::size_t at, int count, unsigned& value) noexcept {
  unsigned v = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[at + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  value = v;
  return true;
}

}  // namespace

// Returns the length without the NUL, or 0 with nothing written when out is null or too small.
// Whole seconds take 17 characters and milliseconds 21, so size must be at least 18 or 22.
std::size_t format_timestamp(UtcTime time, TimePrecision precision, char* out,
                             std::size_t size) noexcept {
  const int fraction = static_cast<int>(precision);
  const std::size_t length = 17 + (fraction > 0 ? 1 + static_cast<std::size_t>(fraction) : 0);
  if (out == nullptr || size < length + 1) return 0;
  const std::int64_t ns = time.time_since_epoch().count();
  const std::int64_t days = floor_div(ns, kNanosPerDay);
  const std::int64_t of_day = ns - days * kNanosPerDay;
  const Civil c = civil_from_days(days);
  const auto seconds = static_cast<unsigned>(of_day / kNanosPerSecond);
  put(out, static_cast<unsigned>(c.year), 4);
  put(out + 4, c.month, 2);
  put(out + 6, c.day, 2);
  out[8] = '-';
  put(out + 9, seconds / 3600, 2);
  out[11] = ':';
  put(out + 12, seconds / 60 % 60, 2);
  out[14] = ':';
  put(out + 15, seconds % 60, 2);
  if (fraction > 0) {
    out[17] = '.';
    auto nanos = static_cast<unsigned>(of_day % kNanosPerSecond);
    // Cuts digits off without rounding: 123456789 ns at three digits becomes 123.
    for (int i = fraction; i < 9; ++i) nanos /= 10;
    put(out + 18, nanos, fraction);
  }
  out[length] = '\0';
  return length;
}

std::string format_timestamp(UtcTime time, TimePrecision precision) {
  char buffer[kTimestampBufferSize];
  return std::string(buffer, format_timestamp(time, precision, buffer, sizeof buffer));
}

// On failure neither time nor precision is touched.
bool parse_timestamp(std::string_view text, UtcTime& time, TimePrecision* precision) noexcept {
  if (text.size() < 17 || text[8] != '-' || text[11] != ':' || text[14] != ':') return false;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0;
  if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day) ||
      !digits(text, 9, 2, hour) || !digits(text, 12, 2, minute) || !digits(text, 15, 2, second)) {
    return false;
  }
  int fraction = 0;
  if (text.size() > 17) {
    // A text of 18 characters, a bare point at its end, gives 0 here and is refused below.
    fraction = static_cast<int>(text.size()) - 18;
    if (text[17] != '.' || (fraction != 3 && fraction != 6 && fraction != 9) ||
        !digits(text, 18, fraction, nanos)) {
      return false;
    }
    // Scales the fraction to nanoseconds: ".123" becomes 123000000.
    for (int i = fraction; i < 9; ++i) nanos *= 10;
  }
  const int y = static_cast<int>(year);
  // Second 60 is let through for leap seconds and runs on into the next minute, so 23:59:60 gives
  // 00:00:00 of the next day. The year limits keep the nanosecond product below within 64 bits.
  if (y < kFirstYear || y > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(y, month) || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  const std::int64_t days = days_from_civil(y, month, day);
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  time = UtcTime(std::chrono::nanoseconds(seconds * kNanosPerSecond + nanos));
  if (precision != nullptr) *precision = static_cast<TimePrecision>(fraction);
  return true;
}

UtcTime now(TimePrecision precision) noexcept {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The number of nanoseconds in the last digit kept, 1000000 for milliseconds; the time is
  // rounded down to a multiple of it.
  std::int64_t unit = 1;
  for (int i = static_cast<int>(precision); i < 9; ++i) unit *= 10;
  return UtcTime(std::chrono::nanoseconds(floor_div(ns, unit) * unit));
}

bool from_cutc_timestamp(CUTCTimestamp& value, UtcTime& time) noexcept {
  const double v = value.toVariantTime();
  // Keeps the conversions to integers in range; the exact year limits are tested further down.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e6) return false;
  // The whole part counts days, backward for a negative value; the fraction always forward.
  const double whole = std::trunc(v);
  // For -1.25 the whole part is -1 and the rest 21600000 ms, which means 06:00 on 1899-12-29.
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(v - whole) * 86400000.0));
  const std::int64_t days = static_cast<std::int64_t>(whole) - kOleEpochDays;
  const std::int64_t first = days_from_civil(kFirstYear, 1, 1);
  const std::int64_t last = days_from_civil(kLastYear, 12, 31);
  if (days < first || days > last) return false;
  time = UtcTime(std::chrono::nanoseconds((days * 86400000 + ms) * 1000000));
  return true;
}

bool to_cutc_timestamp(UtcTime time, CUTCTimestamp& value) noexcept {
  // Anything finer than a millisecond is dropped, rounding down.
  const std::int64_t ms = floor_div(time.time_since_epoch().count(), 1000000);
  const std::int64_t days = floor_div(ms, 86400000);
  const double fraction = static_cast<double>(ms - days * 86400000) / 86400000.0;
  const auto ole_days = static_cast<double>(days + kOleEpochDays);
  // Before day 0 the time of day is subtracted, as from_cutc_timestamp() expects: 06:00 on day -1
  // becomes -1.25, not -0.75.
  value = CUTCTimestamp(ole_days >= 0 ? ole_days + fraction : ole_days - fraction);
  return true;
}

}  // namespace orvo::fix
