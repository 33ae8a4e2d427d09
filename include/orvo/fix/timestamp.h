/// @file
/// FIX UTCTimestamp texts: "YYYYMMDD-HH:MM:SS" with no fraction or a fraction of 3, 6 or 9
/// digits (milliseconds, microseconds, nanoseconds), to and from a nanosecond time point, and to
/// and from the core's CUTCTimestamp, which keeps milliseconds.
///
/// Time points count nanoseconds since 1970-01-01 00:00:00 UTC without leap seconds, so they
/// reach from the year 1678 to 2261; texts outside that span do not read. A leap second (":60")
/// reads as the first instant of the next minute.
/// Threads: every function is safe on any thread. Nothing throws but std::bad_alloc.
///
/// Example:
/// @code
///   orvo::fix::UtcTime t;
///   if (orvo::fix::parse_timestamp("20240229-23:59:58.123456", t))
///     std::string text = orvo::fix::format_timestamp(t, orvo::fix::TimePrecision::milliseconds);
///     // "20240229-23:59:58.123"
/// @endcode
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "orvo/fix/export.h"

class CUTCTimestamp;

namespace orvo::fix {

using UtcTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

/// Digits after the seconds' point.
enum class TimePrecision { seconds = 0, milliseconds = 3, microseconds = 6, nanoseconds = 9 };

/// Enough for the longest text, "YYYYMMDD-HH:MM:SS.nnnnnnnnn", and a NUL.
inline constexpr std::size_t kTimestampBufferSize = 28;

/// Writes time's text, cut (not rounded) to precision, and a NUL into out. Returns the length
/// without the NUL; 0 (out untouched) when size is too small for text and NUL.
ORVO_FIX_API std::size_t format_timestamp(UtcTime time, TimePrecision precision, char* out,
                                          std::size_t size) noexcept;
ORVO_FIX_API std::string format_timestamp(UtcTime time,
                                          TimePrecision precision = TimePrecision::milliseconds);

/// Reads a whole UTCTimestamp text. False, time untouched, for any other text (a wrong date,
/// a fraction of other than 3, 6 or 9 digits, bytes after it). precision, when not null, gets
/// the text's own precision.
ORVO_FIX_API bool parse_timestamp(std::string_view text, UtcTime& time,
                                  TimePrecision* precision = nullptr) noexcept;

/// The current time (the system clock) at the given precision.
ORVO_FIX_API UtcTime now(TimePrecision precision = TimePrecision::milliseconds) noexcept;

/// A CUTCTimestamp's instant, to its millisecond. False, time untouched, when the value is not
/// a date of the span above.
ORVO_FIX_API bool from_cutc_timestamp(CUTCTimestamp& value, UtcTime& time) noexcept;
/// Sets value to time cut to the millisecond. False, value untouched, outside the years 1 to
/// 9999.
ORVO_FIX_API bool to_cutc_timestamp(UtcTime time, CUTCTimestamp& value) noexcept;

}  // namespace orvo::fix
