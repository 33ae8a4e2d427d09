/// @file
/// UTC time values: CUTCTimestamp, CUTCDate, CUTCTimeOnly, and the plinth::date conversions.
///
/// All three classes hold one number, an OLE Automation date: days since midnight of
/// 30 December 1899, the time of day as the fraction (for a negative value the whole part counts
/// days backward while the fraction still counts forward within the day). They differ only in
/// their text forms:
/// @code
///   CUTCTimestamp  YYYYMMDD-HH:MM:SS.mmm  (21 characters)
///   CUTCDate       YYYYMMDD               (8)
///   CUTCTimeOnly   HH:MM:SS               (8)
/// @endcode
/// A CUTCDate still carries a time of day and a CUTCTimeOnly a date; they are only not shown.
///
/// Ownership: format() hands out a malloc block that the caller frees with free(). Objects made
/// by CUTCTimestamp::create are destroyed with CUTCTimestamp::release.
/// Parsing never throws: a text that cannot be read gives 0.0 (CUTCTimestamp's text constructor
/// then takes the current time instead). A CUTCTimeOnly read from text lies on the current date.
/// Threads: a value is used by one thread at a time; the conversions are safe on any thread.
///
/// Example:
/// @code
///   CUTCTimestamp sent("20230505-12:34:56.789");
///   char text[22];
///   sent.toString(text, sizeof text);  // "20230505-12:34:56.789"
///   SYSTEMTIME st;
///   sent.toSystemTime(&st);            // st.wMilliseconds == 789
/// @endcode
#pragma once

#include "orvo/export.h"
#include "orvo/platform/types.h"

namespace plinth::date {

/// Converts a UTC calendar record, milliseconds included, to an OLE Automation date. Returns
/// nonzero on success. Accepts years 1 to 9999 with a real month, day, hour (0-23), minute,
/// second (0-59) and millisecond (0-999); wDayOfWeek is not examined. On failure *value is left
/// as it was. Null arguments fail.
ORVO_API int WindowsTimeToOleTime(orvo::win32::SYSTEMTIME* st, double* value);

/// Converts an OLE Automation date to a UTC calendar record, rounded to the nearest millisecond
/// (a rounding that reaches midnight moves on to the next day), wDayOfWeek included. Returns
/// nonzero on success; fails for a value that is not a number or lies outside the years 1 to
/// 9999, and then fills *st with zeros. A null st fails.
ORVO_API int OleTimeToWindowsTime(double value, orvo::win32::SYSTEMTIME* st);

/// Fills st with the current UTC date and time (through GetSystemTime). A null st is ignored.
ORVO_API void GetSystemWindowsTime(orvo::win32::SYSTEMTIME* st);

}  // namespace plinth::date

class ORVO_API CUTCTimestamp {
 public:
  /// The current UTC date and time.
  CUTCTimestamp();
  CUTCTimestamp(CUTCTimestamp& other);
  /// As setDate(st); a null st gives the current UTC date and time.
  CUTCTimestamp(const orvo::win32::SYSTEMTIME* st);
  CUTCTimestamp(double value);
  /// Reads YYYYMMDD-HH:MM:SS[.mmm]; a text that does not read gives the current UTC time.
  CUTCTimestamp(const char* text);
  virtual ~CUTCTimestamp();

  CUTCTimestamp& operator=(const CUTCTimestamp& other);

  /// -1 when other's value is greater, 1 when this one is, 0 otherwise (NaN included).
  virtual int compareTo(CUTCTimestamp& other);

  /// With st, the value becomes its conversion (unchanged if the record is invalid); with
  /// null, the current UTC date and time.
  void setDate(const orvo::win32::SYSTEMTIME* st);
  /// Fills a non-null st from the value (zeros when the value cannot be converted).
  void toSystemTime(orvo::win32::SYSTEMTIME* st);
  double toVariantTime();
  /// Writes the class's text form with its NUL. A buffer too small (22 bytes for a timestamp,
  /// 9 for a date or time of day) or a value that cannot be converted gives ""; a null buffer
  /// or a size of 0 or less is left alone.
  void toString(char* buffer, int size);

  /// A heap timestamp built as CUTCTimestamp(st); destroy it with release().
  static CUTCTimestamp* create(const orvo::win32::SYSTEMTIME* st);
  /// Destroys an object from create(); null is ignored.
  static void release(CUTCTimestamp* p);

 protected:
  /// The text form of value in a zero-filled 64-byte malloc block, or null when value cannot be
  /// converted. Throws std::bad_alloc when memory runs out.
  virtual char* format(double value);
  /// The value a text denotes, or 0.0 when it does not read.
  static double parse(const char* text);

 private:
  double m_value;
};

class ORVO_API CUTCDate : public CUTCTimestamp {
 public:
  CUTCDate();
  CUTCDate(CUTCDate& other);
  CUTCDate(const orvo::win32::SYSTEMTIME* st);
  CUTCDate(double value);
  /// Reads YYYYMMDD (later characters are ignored); a text that does not read gives 0.0.
  CUTCDate(const char* text);
  ~CUTCDate() override;

  CUTCDate& operator=(const CUTCDate& other) = default;

 protected:
  char* format(double value) override;
  static double parse(const char* text);
};

class ORVO_API CUTCTimeOnly : public CUTCTimestamp {
 public:
  CUTCTimeOnly();
  CUTCTimeOnly(CUTCTimeOnly& other);
  CUTCTimeOnly(const orvo::win32::SYSTEMTIME* st);
  CUTCTimeOnly(double value);
  /// Reads HH:MM:SS on the current UTC date; a text that does not read gives 0.0.
  CUTCTimeOnly(const char* text);
  ~CUTCTimeOnly() override;

  CUTCTimeOnly& operator=(const CUTCTimeOnly& other) = default;

 protected:
  char* format(double value) override;
  static double parse(const char* text);
};
