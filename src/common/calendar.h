// Calendar arithmetic on the proleptic Gregorian calendar, shared by the date conversions (time)
// and the clock stand-in (platform), which therefore need not include each other: one day
// count, from 1 January of year 1, in unsigned 32-bit arithmetic.
#pragma once

namespace orvo::detail {

constexpr bool isLeapYear(unsigned year) noexcept {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// At namespace scope, so that a lookup reads it in place rather than from a copy on the stack.
inline constexpr unsigned kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Month 1 to 12.
constexpr unsigned daysInMonth(unsigned year, unsigned month) noexcept {
  return month == 2 && isLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

// Days from 1 March to the first of each month (index 0 is January), in years that start on
// 1 March so that the leap day ends each year.
inline constexpr unsigned kDaysFromMarch[12] = {306, 337, 0,   31,  61,  92,
                                                122, 153, 184, 214, 245, 275};

// Days from 1 January of year 1 to the given date, the year given as its centuries and its year
// within them (0 to 99), together 1 or later; month 1 to 12.
constexpr unsigned daysSinceYearOne(unsigned centuries, unsigned yearOfCentury, unsigned month,
                                    unsigned day) noexcept {
  // Counted in years that start on 1 March, so that the leap day ends each year: January and
  // February belong to the year before, which may be in the century before.
  const bool borrow = month <= 2;
  const bool centuryBorrow = borrow && yearOfCentury == 0;
  const unsigned c = centuries - (centuryBorrow ? 1 : 0);
  const unsigned y = centuryBorrow ? 99 : yearOfCentury - (borrow ? 1 : 0);
  // Year 100c + y starts 365 (100c + y) + (25c + y/4) - c + c/4 days after 1 March of year 0,
  // which is 306 days before 1 January of year 1; and the day of the month counts from 1.
  return 36524 * c + c / 4 + 365 * y + y / 4 + kDaysFromMarch[month - 1] + day - 307;
}

// Days from 1 January of year 1 to the given date, for years 1 and later; month 1 to 12.
constexpr unsigned daysSinceYearOne(unsigned year, unsigned month, unsigned day) noexcept {
  return daysSinceYearOne(year / 100, year % 100, month, day);
}

struct CivilDate {
  unsigned year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// The date that lies days after 1 January of year 1 (the reverse of daysSinceYearOne).
constexpr CivilDate civilFromDaysSinceYearOne(unsigned days) noexcept {
  const unsigned z = days + 306;  // counted from 1 March of year 0
  const unsigned era = z / 146097;
  const unsigned doe = z - era * 146097;                                       // [0, 146096]
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;                                     // [0, 11]
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// 0 for Sunday, as SYSTEMTIME counts; 1 January of year 1 was a Monday.
constexpr unsigned weekdaySinceYearOne(unsigned days) noexcept {
  return (days + 1) % 7;
}

// 1 January 1970, where the system clock counts from.
inline constexpr unsigned kUnixEpochSinceYearOne = daysSinceYearOne(1970, 1, 1);

}  // namespace orvo::detail
