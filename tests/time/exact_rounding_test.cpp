// The date conversions round exactly, so every build prints and stores the same: a double's
// millisecond is the one nearest to its exact binary value, and a calendar record's double the
// one nearest to its exact count of days. Checked against rational arithmetic on big integers,
// which shares nothing with the library's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orvo/platform/win32_names.h"
#include "orvo/utctime.h"
#include "time/calendar_record.h"

namespace {

using orvo_test::makeTime;
using plinth::date::OleTimeToWindowsTime;
using plinth::date::WindowsTimeToOleTime;

constexpr std::uint64_t kMsPerDay = 86400000;

// An unsigned integer of any size, 32 bits to a limb, lowest first: just enough to compare
// products and powers of two exactly.
class Big {
 public:
  explicit Big(std::uint64_t value) {
    limbs_ = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
  }
  Big& times(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    return *this;
  }
  Big& shiftedLeft(int bits) {
    for (; bits > 0; --bits) times(2);
    return *this;
  }
  friend int compare(Big a, Big b) {
    a.trim();
    b.trim();
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// |value| = significand * 2^exponent with a 53-bit significand; value is not zero.
struct Binary {
  std::uint64_t significand;
  int exponent;
};
Binary binaryOf(double value) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// True when count (of milliseconds) is |value| * 86400000 rounded to the nearest, a tie up:
// count - 1/2 <= |value| * 86400000 < count + 1/2, compared as integers times 2^-exponent.
bool isNearestCount(double value, std::uint64_t count) {
  const Binary b = binaryOf(value);
  const Big scaled = Big(2 * b.significand).times(kMsPerDay);
  const int shift = -b.exponent;
  return (count == 0 || compare(Big(2 * count - 1).shiftedLeft(shift), scaled) <= 0) &&
         compare(scaled, Big(2 * count + 1).shiftedLeft(shift)) < 0;
}

// True when value is the double nearest to count / 86400000 in magnitude, a tie to the even
// significand: count lies between the midpoints to value's neighbours, times 86400000.
bool isNearestDouble(double value, std::uint64_t count) {
  const Binary b = binaryOf(value);
  // The midpoints in units of 2^(exponent - 2); below a power of two the neighbour is nearer.
  const std::uint64_t below = 4 * b.significand - (b.significand == std::uint64_t{1} << 52 ? 1 : 2);
  const std::uint64_t above = 4 * b.significand + 2;
  const Big target = Big(count).shiftedLeft(2 - b.exponent);
  const int low = compare(Big(below).times(kMsPerDay), target);
  const int high = compare(target, Big(above).times(kMsPerDay));
  const bool even = b.significand % 2 == 0;
  return (low < 0 || (low == 0 && even)) && (high < 0 || (high == 0 && even));
}

unsigned msOfDay(const SYSTEMTIME& st) {
  return ((st.wHour * 60U + st.wMinute) * 60U + st.wSecond) * 1000U + st.wMilliseconds;
}

std::string show(const SYSTEMTIME& st) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", st.wYear, st.wMonth,
                st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  return text;
}

// Doubles a hair below a half millisecond: a product rounded to double reaches the half and
// rounds up, the exact value does not.
TEST(ExactRounding, ValuesJustBelowAHalfMillisecondPrintTheLowerOne) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.38028079282407407, "18991230-09:07:36.260"},
      {7009.678919369213, "19190310-16:17:38.633"},
      {14.922678038194444, "19000113-22:08:39.382"},
      {0.0076147858796296293, "18991230-00:10:57.917"},
      {0.33461823495370369, "18991230-08:01:51.015"},
      {45051.904225457176, "20230505-21:42:05.079"},
      {-1.46492828125, "18991229-11:09:29.803"},
      {36585.804616082176, "20000229-19:18:38.829"},
      {1.9297448321759259, "18991231-22:18:49.953"},
      {25569.482630306713, "19700101-11:34:59.258"},
      {-36522.848561394676, "18000101-20:21:55.704"},
      {3000.7992107349537, "19080318-19:10:51.807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[32] = {};
    CUTCTimestamp(c.value).toString(text, sizeof text);
    EXPECT_STREQ(text, c.text);
    SYSTEMTIME st;
    ASSERT_NE(OleTimeToWindowsTime(c.value, &st), 0);
    const double whole = std::trunc(std::fabs(c.value));
    EXPECT_TRUE(
        isNearestCount(c.value, static_cast<std::uint64_t>(whole) * kMsPerDay + msOfDay(st)));
  }
}

// Records whose day plus fraction, each rounded on its own, lands one unit off the nearest.
TEST(ExactRounding, RecordsBecomeTheNearestDouble) {
  struct Case {
    SYSTEMTIME st;
    double value;
  };
  const Case cases[] = {
      {makeTime(1899, 12, 9, 12, 40, 36, 211), -0x1.58737e941af47p+4},
      {makeTime(1905, 5, 22, 7, 43, 56, 564), 0x1.ec549ea327803p+10},
      {makeTime(1901, 3, 7, 6, 11, 55, 391), 0x1.b0421ea327803p+8},
      {makeTime(1904, 8, 25, 17, 36, 17, 376), 0x1.a8eef23a74583p+10},
      {makeTime(1919, 9, 27, 8, 48, 40, 435), 0x1.c2a5dfc89909fp+12},
      {makeTime(1898, 12, 22, 6, 41, 52, 122), -0x1.7547717db5f67p+8},
      {makeTime(1979, 4, 24, 16, 48, 46, 973), 0x1.c4a6cd5b51cedp+14},
      {makeTime(1786, 2, 6, 23, 3, 20, 821), -0x1.44ffebdb51cedp+15},
      {makeTime(2074, 9, 9, 15, 10, 14, 804), 0x1.f27d43a4ae313p+15},
      {makeTime(1948, 6, 26, 19, 34, 43, 223), 0x1.14bb435b51cedp+14},
      {makeTime(1900, 1, 9, 8, 5, 41, 570), 0x1.4acb0d74c42efp+3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.st));
    SYSTEMTIME in = c.st;
    double value = 0.0;
    ASSERT_NE(WindowsTimeToOleTime(&in, &value), 0);
    EXPECT_EQ(value, c.value) << std::hexfloat << value;
    SYSTEMTIME out;
    ASSERT_NE(OleTimeToWindowsTime(value, &out), 0);
    EXPECT_EQ(show(out), show(c.st));
  }
}

// Across days near both ends of the range and around day 0: every record becomes the nearest
// double, and the doubles nearest to each half-millisecond tie, with two neighbours on either
// side, print the millisecond that exact arithmetic gives.
TEST(ExactRounding, HalfMillisecondTiesAgreeWithRationalArithmetic) {
  struct Day {
    long long oleDay;
    SYSTEMTIME date;
  };
  const Day days[] = {
      {-693593, makeTime(1, 1, 1)},      {-657434, makeTime(100, 1, 1)},
      {-1, makeTime(1899, 12, 29)},      {0, makeTime(1899, 12, 30)},
      {1, makeTime(1899, 12, 31)},       {45051, makeTime(2023, 5, 5)},
      {2958465, makeTime(9999, 12, 31)},
  };
  int failures = 0;
  std::uint64_t seed = 12345;
  for (const Day& d : days) {
    const std::uint64_t whole = static_cast<std::uint64_t>(std::llabs(d.oleDay));
    for (int i = 0; i < 1500 && failures < 10; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      // The last millisecond of the day is left out: its tie rounds into the next day.
      const auto ms = static_cast<unsigned>(i == 0 ? 0 : (seed >> 20) % (kMsPerDay - 1));
      SYSTEMTIME in = d.date;
      in.wHour = static_cast<WORD>(ms / 3600000);
      in.wMinute = static_cast<WORD>(ms / 60000 % 60);
      in.wSecond = static_cast<WORD>(ms / 1000 % 60);
      in.wMilliseconds = static_cast<WORD>(ms % 1000);
      double value = 0.0;
      ASSERT_NE(WindowsTimeToOleTime(&in, &value), 0);
      const std::uint64_t count = whole * kMsPerDay + ms;
      if (count != 0 && !isNearestDouble(value, count)) {
        ADD_FAILURE() << show(in) << " -> " << std::hexfloat << value;
        ++failures;
      }

      // The tie itself, (2 * count + 1) / (2 * 86400000) days from 30 December 1899 in the
      // direction of the day, stored as a double, and its neighbours.
      const double sign = d.oleDay < 0 ? -1.0 : 1.0;
      const double tie = sign * static_cast<double>(2 * count + 1) / (2.0 * kMsPerDay);
      double probe = std::nextafter(std::nextafter(tie, -sign * 1e9), -sign * 1e9);
      for (int step = 0; step < 5; ++step, probe = std::nextafter(probe, sign * 1e9)) {
        SYSTEMTIME out;
        ASSERT_NE(OleTimeToWindowsTime(probe, &out), 0);
        const bool sameDay =
            out.wYear == d.date.wYear && out.wMonth == d.date.wMonth && out.wDay == d.date.wDay;
        if (!sameDay || !isNearestCount(probe, whole * kMsPerDay + msOfDay(out))) {
          ADD_FAILURE() << std::hexfloat << probe << " -> " << show(out);
          ++failures;
        }
      }
    }
  }
}

}  // namespace
