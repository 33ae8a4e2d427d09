/// @file
/// The system clock: GetSystemTime.
///
/// On Windows this is the system's own, from <windows.h>. Elsewhere the library supplies a
/// stand-in with the same signature in namespace orvo::win32 that reads the real-time clock; a
/// client's own global GetSystemTime is a different function and changes nothing the library
/// reads. Threads: safe to call from any thread.
///
/// Example:
/// @code
///   orvo::win32::SYSTEMTIME now;
///   orvo::win32::GetSystemTime(&now);  // UTC, milliseconds included; wDayOfWeek 0 is Sunday
/// @endcode
#pragma once

#include "orvo/platform/types.h"

#ifndef _WIN32
#include "orvo/export.h"
#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {
/// Fills st with the current UTC date and time. A null st is ignored.
ORVO_API void GetSystemTime(LPSYSTEMTIME st);
}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
