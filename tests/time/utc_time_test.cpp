// CUTCTimestamp, CUTCDate and CUTCTimeOnly: text forms both ways, the current time, comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "orvo/platform/clock.h"
#include "orvo/platform/win32_names.h"
#include "orvo/utctime.h"

namespace {

// Opens the protected parse and format of each class to the tests.
template <class Base>
struct Probe : Base {
  using Base::Base;
  using Base::format;
  using Base::parse;
};
using TimestampProbe = Probe<CUTCTimestamp>;
using DateProbe = Probe<CUTCDate>;
using TimeOnlyProbe = Probe<CUTCTimeOnly>;

std::string text(CUTCTimestamp& t) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  t.toString(buffer, sizeof buffer);
  return buffer;
}

double nowValue() {
  SYSTEMTIME st{};
  GetSystemTime(&st);
  double value = 0.0;
  plinth::date::WindowsTimeToOleTime(&st, &value);
  return value;
}

// True when t was taken from the clock between the two readings around its making.
::testing::AssertionResult isBetween(double before, double value, double after) {
  const double oneMs = 1.0 / 86400000.0;
  if (value >= before - oneMs && value <= after + oneMs) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << value << " is not between " << before << " and " << after;
}

SYSTEMTIME dateOf(double value) {
  SYSTEMTIME st{};
  plinth::date::OleTimeToWindowsTime(value, &st);
  return st;
}

TEST(UtcTimestamp, ReadsAndWritesTheTextForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"20230505-12:34:56.789", "20230505-12:34:56.789"},
      {"20230505-12:34:56", "20230505-12:34:56.000"},
      {"20230505-12:34:56.7", "20230505-12:34:56.007"},  // digits read as a plain integer
      {"20230505-12:34:56.75", "20230505-12:34:56.075"},
      {"20230505-12:34:56.", "20230505-12:34:56.000"},
      {"20230505x12/34|56,789", "20230505-12:34:56.789"},  // separators are not examined
      {"20230505-12:34:56.789 and more", "20230505-12:34:56.789"},
      {"20230505-12:34:56.1000", "20230505-12:34:56.100"},  // three digits at most
      {"18991230-00:00:00.000", "18991230-00:00:00.000"},   // exactly 0.0 is a valid reading
      {"00010101-00:00:00.000", "00010101-00:00:00.000"},
      {"99991231-23:59:59.999", "99991231-23:59:59.999"},
      {"20000229-00:00:00.000", "20000229-00:00:00.000"},
      {"2023 5 5-12:34:56.789", "20230505-12:34:56.789"},  // as scanf reads " 5"
      {"20230505-12:34:56.78:", "20230505-12:34:56.078"},  // ':' and '/' border the digits
      {"20230505-12:34:5/.789", "20230505-12:34:05.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CUTCTimestamp t(c.in);
    EXPECT_EQ(text(t), c.out);
    EXPECT_NE(TimestampProbe::parse(c.in) == 0.0, std::strncmp(c.in, "18991230", 8) != 0);
  }
}

TEST(UtcTimestamp, TextThatDoesNotReadGivesZeroAndTheConstructorTakesTheClock) {
  const char* const cases[] = {
      nullptr,
      "",
      "20230505",               // shorter than 17
      "20230505-12:34:5",       // 16
      "abcdefgh-ij:kl:mn.opq",  // no numbers
      "20230505-12:34:xx.789",  // five numbers
      "20230505-24:00:00.000",  // no such hour
      "20230229-00:00:00.000",  // no leap day in 2023
      "20231305-00:00:00.000",  // month 13
      "00000101-00:00:00.000",  // year 0
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c ? c : "(null)");
    EXPECT_EQ(TimestampProbe::parse(c), 0.0);
    const double before = nowValue();
    CUTCTimestamp t(c);
    EXPECT_TRUE(isBetween(before, t.toVariantTime(), nowValue()));
  }
}

TEST(UtcTimestamp, ScanReadsSignedNumbersAndKeepsTheirLow16Bits) {
  // "-001" reads as -1, whose low 16 bits (65535) are no valid millisecond.
  EXPECT_EQ(TimestampProbe::parse("20230505-12:34:56.-01"), 0.0);
  CUTCTimestamp plus("+023+5+5-+1:+3:+5.+78");
  EXPECT_EQ(text(plus), "00230505-01:03:05.078");
}

// The value of a text of digits in the timestamp's places, converted field by field: 0.0 where
// the fields are no calendar record.
double fieldByField(const std::string& text) {
  auto field = [&](std::size_t at, std::size_t digits) {
    return static_cast<WORD>(std::stoi(text.substr(at, digits)));
  };
  SYSTEMTIME st{};
  st.wYear = field(0, 4);
  st.wMonth = field(4, 2);
  st.wDay = field(6, 2);
  st.wHour = field(9, 2);
  st.wMinute = field(12, 2);
  st.wSecond = field(15, 2);
  st.wMilliseconds = text.size() > 18 ? field(18, 3) : 0;
  double value = 0.0;
  return plinth::date::WindowsTimeToOleTime(&st, &value) != 0 ? value : 0.0;
}

// Every pair of digits in the month and day places over years that test the leap rules and the
// ends of the range, and every value of each time field, with and without milliseconds: the
// reading agrees with the field-by-field conversion, bit for bit, invalid fields included.
TEST(UtcTimestamp, DigitTextsReadAsTheirFieldsConvert) {
  int failures = 0;
  auto check = [&](const std::string& text) {
    const double value = TimestampProbe::parse(text.c_str());
    const double expected = fieldByField(text);
    if (value != expected && ++failures <= 10) {
      ADD_FAILURE() << text << " reads as " << value << ", fields give " << expected;
    }
  };
  auto two = [](int n) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", n);
    return std::string(digits);
  };
  const char* const years[] = {"0000", "0001", "0099", "0100", "0400", "1600", "1899", "1900",
                               "1999", "2000", "2023", "2024", "2100", "2400", "9999"};
  for (const char* year : years) {
    for (int month = 0; month < 100; ++month) {
      for (int day = 0; day < 100; ++day) {
        check(year + two(month) + two(day) + "-23:59:59.999");
        check(year + two(month) + two(day) + "-00:00:00");
      }
    }
  }
  for (int n = 0; n < 100; ++n) {
    const std::string v = two(n);
    for (const std::string& date : {std::string("18991229"), std::string("20240229")}) {
      check(date + "-" + v + ":30:30.500");
      check(date + "-12:" + v + ":30");
      check(date + "-12:30:" + v + ".001");
    }
  }
  for (int ms = 0; ms < 1000; ++ms) {
    check("18991230-00:00:00." + two(ms / 10) + std::to_string(ms % 10));
    check("99991231-23:59:59." + two(ms / 10) + std::to_string(ms % 10) + "99");
  }
  // The separators' places may hold digits.
  check("20240229012345678");
  check("202402290123456789012");
  EXPECT_EQ(failures, 0);
}

TEST(UtcDate, ReadsAndWritesTheTextForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"20230505", "20230505"},
      {"20230505-12:34:56.789", "20230505"},  // characters after the date are ignored
      {"abc", "18991230"},                    // unreadable: 0.0
      {nullptr, "18991230"},
      {"2023050", "18991230"},   // shorter than 8
      {"20231305", "18991230"},  // no month 13
      {"20230231", "18991230"},
      {"16000229", "16000229"},
      {"17000229", "18991230"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in ? c.in : "(null)");
    CUTCDate d(c.in);
    EXPECT_EQ(text(d), c.out);
  }
  CUTCDate d("20230505-12:34:56.789");
  EXPECT_EQ(d.toVariantTime(), 45051.0);  // the time of day is not read
}

TEST(UtcTimeOnly, ReadsTheTimeOnTheCurrentDate) {
  const SYSTEMTIME before = dateOf(nowValue());
  TimeOnlyProbe t("12:34:56");
  const SYSTEMTIME after = dateOf(nowValue());
  EXPECT_EQ(text(t), "12:34:56");
  const SYSTEMTIME st = dateOf(t.toVariantTime());
  const bool onToday =
      (st.wYear == before.wYear && st.wMonth == before.wMonth && st.wDay == before.wDay) ||
      (st.wYear == after.wYear && st.wMonth == after.wMonth && st.wDay == after.wDay);
  EXPECT_TRUE(onToday) << st.wYear << "-" << st.wMonth << "-" << st.wDay;

  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"12:34:56", "12:34:56"}, {"12.34.56xyz", "12:34:56"}, {"23:59:59", "23:59:59"},
      {"", "00:00:00"},         {nullptr, "00:00:00"},       {"12:34:5", "00:00:00"},
      {"24:00:00", "00:00:00"}, {"12:60:00", "00:00:00"},    {"aa:bb:cc", "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in ? c.in : "(null)");
    CUTCTimeOnly only(c.in);
    EXPECT_EQ(text(only), c.out);
    EXPECT_EQ(only.toVariantTime() == 0.0, std::strcmp(c.out, "00:00:00") == 0);
  }
}

TEST(UtcTime, ToStringNeedsRoomForTheWholeTextAndItsNul) {
  struct Case {
    CUTCTimestamp* value;
    int size;
    const char* expected;
  };
  CUTCTimestamp stamp("20230505-12:34:56.789");
  CUTCDate date(stamp.toVariantTime());
  CUTCTimeOnly time(stamp.toVariantTime());
  const Case cases[] = {
      {&stamp, 22, "20230505-12:34:56.789"},
      {&stamp, 21, ""},
      {&stamp, 1, ""},
      {&date, 9, "20230505"},
      {&date, 8, ""},
      {&time, 9, "12:34:56"},
      {&time, 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    c.value->toString(buffer, c.size);
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(buffer[c.size], 'x');  // nothing written past the given size
  }
  char untouched[4] = {'x', 'x', 'x', '\0'};
  stamp.toString(untouched, 0);
  stamp.toString(untouched, -5);
  stamp.toString(nullptr, 22);
  EXPECT_STREQ(untouched, "xxx");
}

TEST(UtcTime, ValuesWithoutACalendarDateFormatAsNothing) {
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(), 1e12, -1e12};
  for (double value : cases) {
    SCOPED_TRACE(value);
    TimestampProbe stamp(value);
    DateProbe date(value);
    TimeOnlyProbe time(value);
    EXPECT_EQ(stamp.format(value), nullptr);
    EXPECT_EQ(date.format(value), nullptr);
    EXPECT_EQ(time.format(value), nullptr);
    EXPECT_EQ(text(stamp), "");
    EXPECT_EQ(text(date), "");
    EXPECT_EQ(text(time), "");
  }
}

TEST(UtcTime, FormatHandsOutAMallocTextOfTheClassForm) {
  TimestampProbe stamp(45051.5);
  DateProbe date(45051.5);
  TimeOnlyProbe time(45051.5);
  struct Case {
    CUTCTimestamp* through;  // reached through the base, as toString reaches it
    char* text;
    const char* expected;
  };
  const Case cases[] = {{&stamp, stamp.format(45051.5), "20230505-12:00:00.000"},
                        {&date, date.format(45051.5), "20230505"},
                        {&time, time.format(45051.5), "12:00:00"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.text, c.expected);
    EXPECT_EQ(text(*c.through), c.expected);
    std::free(c.text);
  }
}

// toString of the library's own classes writes the text without calling format; both must
// write the printf form of the calendar fields at every date and time of day, and a caller's
// override of format must still be what toString writes.
TEST(UtcTime, TextFormsMatchPrintfAndHonourAnOverride) {
  struct Own : CUTCTimestamp {
    using CUTCTimestamp::CUTCTimestamp;
    char* format(double) override {
      char* t = static_cast<char*>(std::calloc(64, 1));
      std::memcpy(t, "own form", sizeof "own form");
      return t;
    }
  };
  Own own(45051.5);
  EXPECT_EQ(text(own), "own form");

  // Days across the whole range, each with a time of day that moves through the milliseconds.
  constexpr double kFirstDay = -657434.0, kDayStep = 997.3;
  for (int step = 0; kFirstDay + step * kDayStep < 2958466.0; ++step) {
    const double day = kFirstDay + step * kDayStep;
    const double value = std::trunc(day) + (day < 0 ? -1 : 1) * std::fmod(day * 0.618, 1.0);
    SCOPED_TRACE(value);
    const SYSTEMTIME st = dateOf(value);
    char expected[3][64];
    std::snprintf(expected[0], 64, "%04i%02i%02i-%02i:%02i:%02i.%03i", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    std::snprintf(expected[1], 64, "%04i%02i%02i", st.wYear, st.wMonth, st.wDay);
    std::snprintf(expected[2], 64, "%02i:%02i:%02i", st.wHour, st.wMinute, st.wSecond);
    CUTCTimestamp stamp(value);
    CUTCDate date(value);
    CUTCTimeOnly time(value);
    TimestampProbe stampProbe(value);
    DateProbe dateProbe(value);
    TimeOnlyProbe timeProbe(value);
    CUTCTimestamp* const plain[] = {&stamp, &date, &time};
    char* const formatted[] = {stampProbe.format(value), dateProbe.format(value),
                               timeProbe.format(value)};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(text(*plain[i]), expected[i]);
      ASSERT_NE(formatted[i], nullptr);
      EXPECT_STREQ(formatted[i], expected[i]);
      std::free(formatted[i]);
    }
  }
}

TEST(UtcTime, CompareToOrdersWholeValues) {
  struct Case {
    double a;
    double b;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{45051.0, 45051.0, 0}, {45051.0, 45051.5, -1}, {45051.5, 45051.0, 1},
                        {-1.25, -1.5, 1},      {nan, 1.0, 0},          {1.0, nan, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    CUTCTimestamp a(c.a);
    CUTCTimestamp b(c.b);
    EXPECT_EQ(a.compareTo(b), c.expected);
  }
  // Two dates that print the same but differ in the time of day are unequal.
  CUTCDate morning(45051.25);
  CUTCDate evening(45051.75);
  EXPECT_EQ(text(morning), text(evening));
  EXPECT_EQ(morning.compareTo(evening), -1);
}

TEST(UtcTime, SystemTimeConstructionAndConversion) {
  SYSTEMTIME st{};
  st.wYear = 2023;
  st.wMonth = 5;
  st.wDay = 5;
  st.wHour = 12;
  st.wMinute = 34;
  st.wSecond = 56;
  st.wMilliseconds = 789;
  CUTCTimestamp t(&st);
  EXPECT_EQ(text(t), "20230505-12:34:56.789");
  SYSTEMTIME back{};
  t.toSystemTime(&back);
  EXPECT_EQ(back.wMilliseconds, 789);
  EXPECT_EQ(back.wDayOfWeek, 5);  // a Friday
  t.toSystemTime(nullptr);

  // An impossible record leaves the value as it was.
  SYSTEMTIME bad = st;
  bad.wMonth = 13;
  t.setDate(&bad);
  EXPECT_EQ(text(t), "20230505-12:34:56.789");

  double before = nowValue();
  t.setDate(nullptr);
  EXPECT_TRUE(isBetween(before, t.toVariantTime(), nowValue()));
  before = nowValue();
  const SYSTEMTIME* none = nullptr;
  CUTCTimeOnly fromNull(none);
  EXPECT_TRUE(isBetween(before, fromNull.toVariantTime(), nowValue()));
  before = nowValue();
  CUTCDate now;
  EXPECT_TRUE(isBetween(before, now.toVariantTime(), nowValue()));
}

TEST(UtcTime, CopiesKeepTheValue) {
  CUTCTimestamp a(45051.25);
  CUTCTimestamp b(a);
  EXPECT_EQ(b.toVariantTime(), 45051.25);
  CUTCTimestamp c(1.0);
  c = a;
  EXPECT_EQ(c.toVariantTime(), 45051.25);
  CUTCDate d(2.0);
  CUTCDate e(d);
  EXPECT_EQ(text(e), "19000101");
  CUTCTimeOnly f(0.5);
  CUTCTimeOnly g(f);
  EXPECT_EQ(text(g), "12:00:00");
}

TEST(UtcTime, CreateAndRelease) {
  SYSTEMTIME st{};
  st.wYear = 2000;
  st.wMonth = 2;
  st.wDay = 29;
  CUTCTimestamp* p = CUTCTimestamp::create(&st);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->toVariantTime(), 36585.0);
  CUTCTimestamp::release(p);
  const double before = nowValue();
  CUTCTimestamp* now = CUTCTimestamp::create(nullptr);
  EXPECT_TRUE(isBetween(before, now->toVariantTime(), nowValue()));
  CUTCTimestamp::release(now);
  CUTCTimestamp::release(nullptr);
}

}  // namespace
