/// @file
/// Base Win32 types used by the exported interface.
///
/// On Windows these are the system's own, from <windows.h>, which is included with
/// WIN32_LEAN_AND_MEAN and NOMINMAX; both macros are left as the includer had them. Elsewhere
/// they are stand-ins of the same names and widths in namespace orvo::win32, so that a client's
/// global namespace stays its own. <orvo/platform/win32_names.h> brings the global spellings
/// back for code ported from Windows.
#pragma once

#ifdef _WIN32
#pragma push_macro("WIN32_LEAN_AND_MEAN")
#pragma push_macro("NOMINMAX")
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#pragma pop_macro("NOMINMAX")
#pragma pop_macro("WIN32_LEAN_AND_MEAN")

// The interface's signatures name the types as orvo::win32::X on every platform.
namespace orvo::win32 {
using ::BOOL;
using ::BYTE;
using ::DWORD;
using ::HANDLE;
using ::HMODULE;
using ::LPCSTR;
using ::LPCWSTR;
using ::LPSTR;
using ::LPSYSTEMTIME;
using ::LPVOID;
using ::PSYSTEMTIME;
using ::SYSTEMTIME;
using ::WORD;
}  // namespace orvo::win32
#else
#include <cstdint>

#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {

using BOOL = int;
using BYTE = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;  ///< 32 bits, as on Windows, although long is 64 bits on LP64
using HANDLE = void*;
using HMODULE = void*;
using LPVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;  ///< so that L"..." literals work everywhere

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

/// A calendar date and time of day, milliseconds included.
typedef struct _SYSTEMTIME {  // NOLINT(bugprone-reserved-identifier): the platform's own tag
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  ///< 0 is Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
