// plinth::date: OLE Automation dates on the proleptic Gregorian calendar.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "orvo/platform/win32_names.h"
#include "orvo/utctime.h"
#include "time/calendar_record.h"

namespace {

using orvo_test::makeTime;
using plinth::date::OleTimeToWindowsTime;
using plinth::date::WindowsTimeToOleTime;

// The weekday is part of the text, so a comparison of two texts also catches a wrong day of the
// week.
std::string show(const SYSTEMTIME& st) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d dow %d", st.wYear, st.wMonth,
                st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
  return text;
}

// Compares without building any text, which suits the walk over millions of days: there show runs
// only for a day that fails.
bool sameFields(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek &&
         a.wDay == b.wDay && a.wHour == b.wHour && a.wMinute == b.wMinute &&
         a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// Comparing the texts covers all eight fields at once and makes a failure print both records in
// full.
void expectSameFields(const SYSTEMTIME& expected, const SYSTEMTIME& actual) {
  EXPECT_EQ(show(expected), show(actual));
}

TEST(OleDate, KnownValuesBothWays) {
  struct Case {
    SYSTEMTIME st;
    int dayOfWeek;
    double value;
  };
  // 12:34:56.789 is 45296789 ms into the day, or about 0.524268 of it.
  const double t = ((12 * 3600 + 34 * 60 + 56) * 1000 + 789) / 86400000.0;
  const Case cases[] = {
      {makeTime(1899, 12, 30), 6, 0.0},  // day 0, a Saturday
      {makeTime(1899, 12, 31), 0, 1.0},
      {makeTime(1900, 1, 1), 1, 2.0},
      {makeTime(1900, 3, 1), 4, 61.0},  // 1900 is no leap year
      {makeTime(1970, 1, 1), 4, 25569.0},
      {makeTime(2000, 2, 29), 2, 36585.0},  // 2000 is one
      {makeTime(2023, 5, 5, 12, 34, 56, 789), 5, 45051.0 + t},
      {makeTime(9999, 12, 31, 23, 59, 59, 999), 5, 2958465.0 + 86399999 / 86400000.0},
      {makeTime(1899, 12, 30, 12), 6, 0.5},
      // Before day 0 the whole part counts backward and the fraction forward.
      {makeTime(1899, 12, 29, 6), 5, -1.25},
      {makeTime(1899, 12, 29, 18), 5, -1.75},
      {makeTime(1600, 2, 29), 2, -109512.0},
      {makeTime(100, 1, 1), 5, -657434.0},
      {makeTime(1, 1, 1, 12), 1, -693593.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.st));
    SYSTEMTIME in = c.st;
    // The starting value matches no case, so a conversion that reports success without storing a
    // result fails the check below.
    double value = 12345.0;
    ASSERT_NE(WindowsTimeToOleTime(&in, &value), 0);
    // 1e-9 of a day is about 0.09 ms, so a result that is one millisecond off still fails.
    EXPECT_NEAR(value, c.value, 1e-9);

    SYSTEMTIME out;
    // Starts from the listed value and not from the one just computed, so an error in one
    // direction can't cancel out in the other.
    ASSERT_NE(OleTimeToWindowsTime(c.value, &out), 0);
    SYSTEMTIME expected = c.st;
    expected.wDayOfWeek = static_cast<WORD>(c.dayOfWeek);
    expectSameFields(expected, out);
  }
}

TEST(OleDate, RejectsImpossibleRecordsAndKeepsTheValue) {
  // The lists cover fields outside their plain range as well as days such as 31 April that only
  // the month's length, or the leap rule, rules out.
  const SYSTEMTIME cases[] = {
      makeTime(2023, 0, 1),
      makeTime(2023, 13, 1),
      makeTime(2023, 1, 0),
      makeTime(2023, 1, 32),
      makeTime(2023, 4, 31),
      makeTime(1900, 2, 29),
      makeTime(2023, 2, 29),
      makeTime(2000, 2, 30),
      makeTime(2023, 1, 1, 24),
      makeTime(2023, 1, 1, 0, 60),
      makeTime(2023, 1, 1, 0, 0, 60),
      makeTime(2023, 1, 1, 0, 0, 0, 1000),
      makeTime(0, 1, 1),
      makeTime(10000, 1, 1),
      makeTime(65535, 65535, 65535),
  };
  for (const SYSTEMTIME& c : cases) {
    SCOPED_TRACE(show(c));
    SYSTEMTIME in = c;
    // An arbitrary marker: a rejected record has to leave the caller's double untouched.
    double value = 42.5;
    EXPECT_EQ(WindowsTimeToOleTime(&in, &value), 0);
    EXPECT_EQ(value, 42.5);
  }
  double value = 0.0;
  EXPECT_EQ(WindowsTimeToOleTime(nullptr, &value), 0);
  SYSTEMTIME st = makeTime(2023, 1, 1);
  EXPECT_EQ(WindowsTimeToOleTime(&st, nullptr), 0);
}

TEST(OleDate, RejectsValuesWithoutACalendarDateAndZeroesTheRecord) {
  // The two finite values near the range lie exactly one day outside it, while 1e300 fits no
  // integer type, so the range has to be tested before the day is converted to an integer.
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          2958466.0,  // 10000-01-01
                          -693594.0,  // 31 December of year 0
                          1e300,
                          -1e300};
  for (double value : cases) {
    SCOPED_TRACE(value);
    // Every field but the weekday starts non-zero here, so the zeros expected afterwards prove
    // that the failing call cleared the record.
    SYSTEMTIME out = makeTime(2023, 5, 5, 1, 2, 3, 4);
    EXPECT_EQ(OleTimeToWindowsTime(value, &out), 0);
    expectSameFields(SYSTEMTIME{}, out);
  }
  EXPECT_EQ(OleTimeToWindowsTime(1.0, nullptr), 0);
}

TEST(OleDate, ReadsValuesToTheNearestMillisecondNeverSecondSixty) {
  struct Case {
    double value;
    SYSTEMTIME expected;
  };
  // Offsets in days. A quarter millisecond below a boundary has to round up and carry through
  // seconds, minutes, hours and the date: 59.9996 s is 59999.6 ms, which becomes 60000 ms and so
  // 00:01:00.000. Before day 0 the carry still moves forward in time: -1.99999... is the end of 29
  // December and becomes 30 December, although the nearest whole number, -2, stands for 28
  // December.
  const double halfMs = 0.5 / 86400000.0;
  const double quarterMs = 0.25 / 86400000.0;
  const Case cases[] = {
      {-0.25, makeTime(1899, 12, 30, 6)},  // between -1 and 0 the time still runs forward
      {-0.5, makeTime(1899, 12, 30, 12)},
      {1.0 - quarterMs, makeTime(1899, 12, 31)},  // rounds up into the next day
      {45051.0 - quarterMs, makeTime(2023, 5, 5)},
      {-1.0 - (1.0 - quarterMs), makeTime(1899, 12, 30)},  // 29 Dec, 23:59:59.99975
      {45051.0 + 59.9996 / 86400.0, makeTime(2023, 5, 5, 0, 1, 0, 0)},
      {45051.0 + 1.0 / 86400.0 - halfMs / 2, makeTime(2023, 5, 5, 0, 0, 1, 0)},
      {2958465.0 + 1.0 - quarterMs, SYSTEMTIME{}},  // past 9999-12-31 after rounding: rejected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SYSTEMTIME out;
    const int ok = OleTimeToWindowsTime(c.value, &out);
    // Valid years start at 1, so an expected record with year 0 marks a value that must be
    // rejected.
    EXPECT_EQ(ok != 0, c.expected.wYear != 0);
    // The expected records carry no weekday, so it is cleared before the comparison.
    out.wDayOfWeek = 0;
    expectSameFields(c.expected, out);
  }
}

// Every day from 1 January of year 1 to 31 December 9999, walked with a plain field-by-field
// calendar: each converts to the OLE value one more than the day before, and back to the same
// fields and the next weekday. The time of day changes from day to day.
TEST(OleDate, EveryDayOfTheRangeRoundTrips) {
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long day = -693593;  // 0001-01-01
  int weekday = 1;          // a Monday
  // The limit is tested once a year, so a broken conversion can report more than ten days before
  // the walk stops.
  int failures = 0;
  for (int y = 1; y <= 9999 && failures < 10; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const int last = monthDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
      for (int d = 1; d <= last; ++d, ++day, weekday = (weekday + 1) % 7) {
        // Each day moves the time on by 7919 ms. The large constant keeps the sum positive for
        // negative days, since % would otherwise give a negative remainder. Day 0 gets 85400000
        // ms, which is 23:43:20.000, and day 1 gets 23:43:27.919.
        const long long msOfDay = (day * 7919 + 86399999LL * 1000000) % 86400000;
        SYSTEMTIME in = makeTime(
            y, m, d, static_cast<int>(msOfDay / 3600000), static_cast<int>(msOfDay / 60000 % 60),
            static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000));
        double value = 0.0;
        SYSTEMTIME out{};
        const double fraction = static_cast<double>(msOfDay) / 86400000.0;
        // The fraction grows away from zero on both sides: 06:00 on day -1 is -1.25, not -0.75.
        const double expected = day >= 0 ? day + fraction : day - fraction;
        in.wDayOfWeek = static_cast<WORD>(weekday);
        // The checks stop at the first failure, so an all-zero record in the message below can
        // mean that the conversion back was not reached.
        const bool ok = WindowsTimeToOleTime(&in, &value) != 0 &&
                        std::fabs(value - expected) < 1e-9 &&
                        OleTimeToWindowsTime(value, &out) != 0 && sameFields(in, out);
        if (!ok) {
          ADD_FAILURE() << show(in) << " -> " << value << " (expected " << expected << ") -> "
                        << show(out);
          ++failures;
        }
      }
    }
  }
  // The counter has stepped once past 31 December 9999, day 2958465. A walk cut short by failures
  // misses this total too.
  EXPECT_EQ(day, 2958466);
}

// Millisecond resolution survives at the far ends of the range, where the fraction has the
// fewest bits.
TEST(OleDate, EveryMillisecondOfASecondRoundTripsAtBothEnds) {
  // The bases are the last second of the first and last days, and the two seconds that meet at day
  // 0. Near 2958465 neighbouring doubles are about 0.04 ms apart, still fine enough to tell
  // milliseconds apart.
  const SYSTEMTIME bases[] = {makeTime(1, 1, 1, 23, 59, 59), makeTime(1899, 12, 29, 23, 59, 59),
                              makeTime(1899, 12, 30, 0, 0, 0), makeTime(9999, 12, 31, 23, 59, 59)};
  for (const SYSTEMTIME& base : bases) {
    SCOPED_TRACE(show(base));
    for (int ms = 0; ms < 1000; ++ms) {
      SYSTEMTIME in = base;
      in.wMilliseconds = static_cast<WORD>(ms);
      double value = 0.0;
      SYSTEMTIME out{};
      ASSERT_NE(WindowsTimeToOleTime(&in, &value), 0);
      ASSERT_NE(OleTimeToWindowsTime(value, &out), 0);
      ASSERT_EQ(out.wMilliseconds, ms);
      // At .999 an upward rounding error would carry into the next second and, from 23:59:59, into
      // the next day, so both are checked along with the millisecond.
      ASSERT_EQ(out.wSecond, base.wSecond);
      ASSERT_EQ(out.wDay, base.wDay);
    }
  }
}

TEST(OleDate, SystemTimeIsAPlausibleCurrentUtcTime) {
  SYSTEMTIME now{};
  plinth::date::GetSystemWindowsTime(&now);
  double value = 0.0;
  // The conversion rejects impossible fields, so its success shows that the clock filled in a real
  // calendar date and time.
  ASSERT_NE(WindowsTimeToOleTime(&now, &value), 0) << show(now);
  EXPECT_GT(now.wYear, 2020);
  SYSTEMTIME back{};
  ASSERT_NE(OleTimeToWindowsTime(value, &back), 0);
  EXPECT_EQ(back.wDayOfWeek, now.wDayOfWeek);   // the clock's weekday agrees with the calendar
  plinth::date::GetSystemWindowsTime(nullptr);  // ignored
}

}  // namespace
