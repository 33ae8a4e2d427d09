// plinth::date: OLE Automation dates on the proleptic Gregorian calendar.
#include "time/ole_date.h"
#include "common/calendar.h"
#include "orvo/platform/clock.h"
#include "orvo/platform/win32_names.h"
#include "orvo/utctime.h"

namespace plinth::date {

int WindowsTimeToOleTime(SYSTEMTIME* st, double* value) {
  if (st == nullptr || value == nullptr) {
    return 0;
  }
  return orvo::detail::oleDateOf(*st, value) ? 1 : 0;
}

int OleTimeToWindowsTime(double value, SYSTEMTIME* st) {
  if (st == nullptr) {
    return 0;
  }
  return orvo::detail::recordOf(value, st) ? 1 : 0;
}

void GetSystemWindowsTime(SYSTEMTIME* st) {
  if (st != nullptr) {
    GetSystemTime(st);
  }
}

}  // namespace plinth::date
