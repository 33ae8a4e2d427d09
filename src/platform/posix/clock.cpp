// GetSystemTime over the POSIX real-time clock.
#include "orvo/platform/clock.h"
#include "orvo/platform/win32_names.h"

#include <ctime>

#include "common/calendar.h"

namespace orvo::win32 {

void GetSystemTime(LPSYSTEMTIME st) {
  if (st == nullptr) {
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr long long kSecondsPerDay = 86400;
  long long days = now.tv_sec / kSecondsPerDay;
  long long seconds = now.tv_sec % kSecondsPerDay;
  if (seconds < 0) {  // a clock set before 1970
    seconds += kSecondsPerDay;
    --days;
  }
  // A clock set before year 1 reads as its first day.
  const long long sinceYearOne = days + orvo::detail::kUnixEpochSinceYearOne;
  const auto day = static_cast<unsigned>(sinceYearOne < 0 ? 0 : sinceYearOne);
  const orvo::detail::CivilDate date = orvo::detail::civilFromDaysSinceYearOne(day);
  st->wYear = static_cast<WORD>(date.year);
  st->wMonth = static_cast<WORD>(date.month);
  st->wDayOfWeek = static_cast<WORD>(orvo::detail::weekdaySinceYearOne(day));
  st->wDay = static_cast<WORD>(date.day);
  st->wHour = static_cast<WORD>(seconds / 3600);
  st->wMinute = static_cast<WORD>(seconds / 60 % 60);
  st->wSecond = static_cast<WORD>(seconds % 60);
  st->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

}  // namespace orvo::win32
