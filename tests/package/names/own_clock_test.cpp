// A program with a GetSystemTime of its own, spelled as a porting shim would write it, exported
// from the executable. The library's clock must stay the library's: the program's function is
// another name, not a replacement.
#include <orvo/utctime.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

struct _SYSTEMTIME {  // NOLINT(bugprone-reserved-identifier): as the client's shim spells it
  unsigned short wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

int ownClockCalls = 0;

void GetSystemTime(_SYSTEMTIME* st) {  // 1999-01-02 00:00:00, a clock nobody has
  ++ownClockCalls;
  *st = _SYSTEMTIME{1999, 1, 6, 2, 0, 0, 0, 0};
}

TEST(OwnClock, LibraryReadsItsOwnClockNotTheProgramsFunction) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);

  CUTCDate today;  // the current UTC date, from the library's clock
  char text[9] = {};
  today.toString(text, sizeof text);
  char expected[9] = {};
  std::strftime(expected, sizeof expected, "%Y%m%d", &utc);
  // A run across midnight could see two dates; the year is what the program's clock would change.
  EXPECT_EQ(std::string(text, 4), std::string(expected, 4));
  EXPECT_EQ(ownClockCalls, 0);

  _SYSTEMTIME mine{};
  GetSystemTime(&mine);
  EXPECT_EQ(mine.wYear, 1999);
}
