// CUTCTimestamp, CUTCDate and CUTCTimeOnly: one OLE date value, three fixed text forms.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <typeinfo>

#include "common/decimal.h"
#include "common/text.h"
#include "orvo/platform/clock.h"
#include "orvo/platform/win32_names.h"
#include "orvo/utctime.h"
#include "time/ole_date.h"

namespace {

using plinth::date::OleTimeToWindowsTime;
using plinth::date::WindowsTimeToOleTime;

// Reads whitespace-separated signed decimal integers the way the scanf conversions %d and %hu
// do. The scan texts hold runs of at most four digits.
class NumberScanner {
 public:
  explicit NumberScanner(const char* text) : m_p(text) {}

  // Reads up to max numbers into out; returns how many were read before the first non-number.
  int read(int* out, int max) {
    int count = 0;
    while (count < max && next(&out[count])) {
      ++count;
    }
    return count;
  }

 private:
  bool next(int* out) {
    const orvo::detail::DecimalScan number =
        orvo::detail::scanDecimal(m_p, nullptr, INT_MIN, INT_MAX);
    if (!number.found) return false;
    m_p = number.end;
    *out = static_cast<int>(number.value);
    return true;
  }

  const char* m_p;
};

// Builds a scan text from chosen byte ranges of a source text, a space between ranges. Bytes
// that the ranges skip (the separators of the text forms) are never looked at.
class ScanText {
 public:
  ScanText(const char* source, std::size_t length) : m_source(source), m_length(length) {}

  ScanText& take(std::size_t from, std::size_t to) {
    if (m_size > 0) {
      m_text[m_size++] = ' ';
    }
    for (std::size_t i = from; i < to && i < m_length; ++i) {
      m_text[m_size++] = m_source[i];
    }
    m_text[m_size] = '\0';
    return *this;
  }
  const char* text() const { return m_text; }

 private:
  const char* m_source;
  std::size_t m_length;
  char m_text[32] = {};
  std::size_t m_size = 0;
};

WORD low16(int value) {
  return static_cast<WORD>(value);
}

// Eight bytes from text as one word, the first byte lowest, whatever the machine's byte order
// (compilers make this one load where the order is already that).
std::uint64_t loadWord(const char* text) {
  unsigned char b[8];
  std::memcpy(b, text, sizeof b);
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
         std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
         std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101U;

constexpr std::uint64_t kZeros = '0' * kEachByte;

// For digits = word - kZeros (0 where a byte is not looked at): the high bit of each byte of
// word that is no decimal digit (and perhaps of bytes after it), zero when all are digits. A byte
// below '0' borrows from the next one, and a byte far above '9' carries into it, but only a byte
// that fails itself does either.
std::uint64_t nonDigitBits(std::uint64_t digits) {
  return (digits | (digits + 0x76 * kEachByte)) & 0x80 * kEachByte;
}

// For a word of eight digit values: byte i becomes the two-digit number of bytes i and i + 1
// (at most 99, so no byte carries into the next).
std::uint64_t digitPairs(std::uint64_t digits) {
  return digits * 10 + (digits >> 8);
}

unsigned byteAt(std::uint64_t word, int i) {
  return static_cast<unsigned>(word >> (8 * i)) & 0xFFU;
}

struct ByteLimit {
  int byte;
  unsigned limit;  // 1 to 128
};

// Addends for reached: 128 - limit in each byte that has a limit, 0 in the others.
constexpr std::uint64_t byteLimits(std::initializer_list<ByteLimit> limits) {
  std::uint64_t addends = 0;
  for (const ByteLimit& l : limits) {
    addends |= std::uint64_t{128 - l.limit} << (8 * l.byte);
  }
  return addends;
}

// The high bit of each byte of pairs (bytes up to 99) that reaches its limit, with addends from
// byteLimits. No byte of the sum passes 255, so none carries into the next.
constexpr std::uint64_t reached(std::uint64_t pairs, std::uint64_t addends) {
  return (pairs + addends) & 0x80 * kEachByte;
}

enum class PlainReading { kOther, kImpossible, kRead };

// The usual text, "YYYYMMDD-HH:MM:SS" with ".mmm" or nothing after it, every field in full
// digits, read a word at a time into *value: the value that the general reading below gives
// for it, or kImpossible where that reading fails too. kOther for any other text. length is the
// text's, up to 21.
[[gnu::always_inline]] inline PlainReading readPlainTimestamp(const char* text, std::size_t length,
                                                              double* value) {
  if (length != 21 && length != 17) {
    return PlainReading::kOther;
  }
  // The digit values of "YYYYMMDD", of "HH:MM:SS" with its separators (bytes 2 and 5) made 0,
  // since they are not looked at, and of "mmm", the top three bytes of the word at 13
  // ("M:SS.mmm"), with the others made 0; with no milliseconds, all 0.
  constexpr std::uint64_t kTimeDigits = ~(0xFFU << 16 | 0xFFULL << 40);
  constexpr std::uint64_t kMsDigits = 0xFFFFFFULL << 40;
  const std::uint64_t date = loadWord(text) - kZeros;
  const std::uint64_t time = (loadWord(text + 9) & kTimeDigits) - (kZeros & kTimeDigits);
  const std::uint64_t millis =
      length == 21 ? (loadWord(text + 13) & kMsDigits) - (kZeros & kMsDigits) : 0;
  if ((nonDigitBits(date) | nonDigitBits(time) | nonDigitBits(millis)) != 0) {
    return PlainReading::kOther;
  }
  const std::uint64_t datePairs = digitPairs(date);
  const std::uint64_t timePairs = digitPairs(time);
  const unsigned centuries = byteAt(datePairs, 0);
  const unsigned yearOfCentury = byteAt(datePairs, 2);
  const unsigned month = byteAt(datePairs, 4);
  const unsigned day = byteAt(datePairs, 6);
  const unsigned hour = byteAt(timePairs, 0);
  const unsigned minute = byteAt(timePairs, 3);
  const unsigned second = byteAt(timePairs, 6);
  const unsigned ms = byteAt(millis, 5) * 100 + byteAt(digitPairs(millis), 6);
  // Four digits give a year up to 9999 and three a millisecond below 1000. The high bit of a
  // byte of the sum is set where the hour, minute or second reaches its limit.
  constexpr std::uint64_t kTimeLimits = byteLimits({{0, 24}, {3, 60}, {6, 60}});
  if (reached(timePairs, kTimeLimits) != 0 || (centuries | yearOfCentury) == 0 || month - 1 >= 12 ||
      day - 1 >= orvo::detail::daysInMonth(centuries * 100 + yearOfCentury, month)) {
    return PlainReading::kImpossible;
  }
  *value = orvo::detail::oleDateOfDay(
      orvo::detail::daysSinceYearOne(centuries, yearOfCentury, month, day),
      orvo::detail::msOfDay(hour, minute, second, ms));
  return PlainReading::kRead;
}

// "YYYYMMDD-HH:MM:SS[.mmm]"; the separators at 8, 11, 14 and 17 are not examined.
// Any other text of at least 17 characters, read through a scan text; kept out of line so that
// the usual text's reading stays small.
[[gnu::noinline]] bool readScannedTimestamp(const char* text, std::size_t length, double* value) {
  ScanText scan(text, length);
  scan.take(0, 4).take(4, 6).take(6, 8).take(9, 11).take(12, 14).take(15, 17);
  if (length > 17) {
    scan.take(18, 21);
  }
  int f[7] = {};
  const int count = NumberScanner(scan.text()).read(f, 7);
  if (count < 6) {
    return false;
  }
  SYSTEMTIME st{};
  st.wYear = low16(f[0]);
  st.wMonth = low16(f[1]);
  st.wDay = low16(f[2]);
  st.wHour = low16(f[3]);
  st.wMinute = low16(f[4]);
  st.wSecond = low16(f[5]);
  st.wMilliseconds = count == 7 ? low16(f[6]) : 0;
  return WindowsTimeToOleTime(&st, value) != 0;
}

[[gnu::always_inline]] inline bool readTimestamp(const char* text, double* value) {
  if (text == nullptr) {
    return false;
  }
  const std::size_t length = strnlen(text, 21);
  const PlainReading plain = readPlainTimestamp(text, length, value);
  if (plain != PlainReading::kOther) {
    return plain == PlainReading::kRead;
  }
  return length >= 17 && readScannedTimestamp(text, length, value);
}

// "YYYYMMDD"; later characters are ignored.
bool readDate(const char* text, double* value) {
  if (text == nullptr || strnlen(text, 8) < 8) {
    return false;
  }
  ScanText scan(text, 8);
  scan.take(0, 4).take(4, 6).take(6, 8);
  int f[3] = {};
  if (NumberScanner(scan.text()).read(f, 3) != 3) {
    return false;
  }
  SYSTEMTIME st{};
  st.wYear = low16(f[0]);
  st.wMonth = low16(f[1]);
  st.wDay = low16(f[2]);
  return WindowsTimeToOleTime(&st, value) != 0;
}

// "HH:MM:SS" on the current UTC date, with the current millisecond.
bool readTimeOfDay(const char* text, double* value) {
  if (text == nullptr || strnlen(text, 8) < 8) {
    return false;
  }
  ScanText scan(text, 8);
  scan.take(0, 2).take(3, 5).take(6, 8);
  SYSTEMTIME st{};
  GetSystemTime(&st);
  int f[3] = {};
  if (NumberScanner(scan.text()).read(f, 3) != 3) {
    return false;
  }
  st.wHour = low16(f[0]);
  st.wMinute = low16(f[1]);
  st.wSecond = low16(f[2]);
  return WindowsTimeToOleTime(&st, value) != 0;
}

// Out of line, so that a text's reading needs no stack frame for the rare unreadable text.
[[gnu::noinline, gnu::cold]] void takeClock(CUTCTimestamp* stamp) {
  stamp->setDate(nullptr);
}

template <bool (*Read)(const char*, double*)>
double parseOrZero(const char* text) {
  double value = 0.0;
  return Read(text, &value) ? value : 0.0;
}

enum class TextForm { kTimestamp, kDate, kTimeOfDay };

constexpr std::size_t kFormatSize = 64;

// Two decimal digits of each value below 100, side by side.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* putTwo(char* out, unsigned value) {
  std::memcpy(out, kDigitPairs + 2 * value, 2);
  return out + 2;
}

// Writes the text form of st and its NUL into out, which has room for them; returns the
// length of the text. The fields of a converted record fit their widths (years 1 to 9999), so
// the digits go straight to their places as "%04i", "%02i" and "%03i" would put them.
std::size_t writeForm(const SYSTEMTIME& st, TextForm form, char* out) {
  char* const start = out;
  if (form != TextForm::kTimeOfDay) {
    out = putTwo(out, st.wYear / 100U);
    out = putTwo(out, st.wYear % 100U);
    out = putTwo(out, st.wMonth);
    out = putTwo(out, st.wDay);
  }
  if (form == TextForm::kTimestamp) {
    *out++ = '-';
  }
  if (form != TextForm::kDate) {
    out = putTwo(out, st.wHour);
    *out++ = ':';
    out = putTwo(out, st.wMinute);
    *out++ = ':';
    out = putTwo(out, st.wSecond);
  }
  if (form == TextForm::kTimestamp) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + st.wMilliseconds / 100U);
    out = putTwo(out, st.wMilliseconds % 100U);
  }
  *out = '\0';
  return static_cast<std::size_t>(out - start);
}

// The text form that the library's own format gives an object of exactly this class, or null
// for a class of the caller's, whose format may be its own.
const TextForm* ownForm(const std::type_info& type) {
  static constexpr TextForm kForms[] = {TextForm::kTimestamp, TextForm::kDate,
                                        TextForm::kTimeOfDay};
  if (type == typeid(CUTCTimestamp)) {
    return &kForms[0];
  }
  if (type == typeid(CUTCDate)) {
    return &kForms[1];
  }
  if (type == typeid(CUTCTimeOnly)) {
    return &kForms[2];
  }
  return nullptr;
}

char* formatAs(double value, TextForm form) {
  SYSTEMTIME st;
  if (!orvo::detail::recordOf(value, &st)) {
    return nullptr;
  }
  auto* text = static_cast<char*>(std::calloc(kFormatSize, 1));
  if (text == nullptr) {
    throw std::bad_alloc();
  }
  writeForm(st, form, text);
  return text;
}

}  // namespace

// ---------------------------------------------------------------- CUTCTimestamp

CUTCTimestamp::CUTCTimestamp() : m_value(0.0) {
  setDate(nullptr);
}

CUTCTimestamp::CUTCTimestamp(CUTCTimestamp& other) : m_value(other.m_value) {}

CUTCTimestamp::CUTCTimestamp(const SYSTEMTIME* st) : m_value(0.0) {
  setDate(st);
}

CUTCTimestamp::CUTCTimestamp(double value) : m_value(value) {}

CUTCTimestamp::CUTCTimestamp(const char* text) : m_value(0.0) {
  // Only a failed read takes the current time: a text may validly denote 0.0 itself.
  if (!readTimestamp(text, &m_value)) {
    takeClock(this);
  }
}

CUTCTimestamp::~CUTCTimestamp() = default;

CUTCTimestamp& CUTCTimestamp::operator=(const CUTCTimestamp& other) = default;

int CUTCTimestamp::compareTo(CUTCTimestamp& other) {
  if (m_value < other.m_value) {
    return -1;
  }
  if (m_value > other.m_value) {
    return 1;
  }
  return 0;
}

void CUTCTimestamp::setDate(const SYSTEMTIME* st) {
  SYSTEMTIME record{};
  if (st != nullptr) {
    record = *st;
  } else {
    plinth::date::GetSystemWindowsTime(&record);
  }
  WindowsTimeToOleTime(&record, &m_value);
}

void CUTCTimestamp::toSystemTime(SYSTEMTIME* st) {
  if (st != nullptr) {
    OleTimeToWindowsTime(m_value, st);
  }
}

double CUTCTimestamp::toVariantTime() {
  return m_value;
}

void CUTCTimestamp::toString(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return;
  }
  buffer[0] = '\0';
  // The library's own classes write the text without the heap block that format hands out.
  if (const TextForm* form = ownForm(typeid(*this))) {
    SYSTEMTIME st;
    if (!orvo::detail::recordOf(m_value, &st)) {
      return;
    }
    // A converted value's fields always fit their widths, so the length is the form's own.
    const std::size_t length = *form == TextForm::kTimestamp ? 21 : 8;
    if (length < static_cast<std::size_t>(size)) {
      writeForm(st, *form, buffer);
    }
    return;
  }
  const orvo::detail::MallocText text(format(m_value));
  if (text == nullptr) {
    return;
  }
  const std::size_t length = std::strlen(text.get());
  if (length < static_cast<std::size_t>(size)) {
    std::memcpy(buffer, text.get(), length + 1);
  }
}

CUTCTimestamp* CUTCTimestamp::create(const SYSTEMTIME* st) {
  return new CUTCTimestamp(st);
}

void CUTCTimestamp::release(CUTCTimestamp* p) {
  delete p;
}

char* CUTCTimestamp::format(double value) {
  return formatAs(value, TextForm::kTimestamp);
}

double CUTCTimestamp::parse(const char* text) {
  return parseOrZero<readTimestamp>(text);
}

// ---------------------------------------------------------------- CUTCDate

CUTCDate::CUTCDate() = default;

CUTCDate::CUTCDate(CUTCDate& other) = default;

CUTCDate::CUTCDate(const SYSTEMTIME* st) : CUTCTimestamp(st) {}

CUTCDate::CUTCDate(double value) : CUTCTimestamp(value) {}

CUTCDate::CUTCDate(const char* text) : CUTCTimestamp(parse(text)) {}

CUTCDate::~CUTCDate() = default;

char* CUTCDate::format(double value) {
  return formatAs(value, TextForm::kDate);
}

double CUTCDate::parse(const char* text) {
  return parseOrZero<readDate>(text);
}

// ---------------------------------------------------------------- CUTCTimeOnly

CUTCTimeOnly::CUTCTimeOnly() = default;

CUTCTimeOnly::CUTCTimeOnly(CUTCTimeOnly& other) = default;

CUTCTimeOnly::CUTCTimeOnly(const SYSTEMTIME* st) : CUTCTimestamp(st) {}

CUTCTimeOnly::CUTCTimeOnly(double value) : CUTCTimestamp(value) {}

CUTCTimeOnly::CUTCTimeOnly(const char* text) : CUTCTimestamp(parse(text)) {}

CUTCTimeOnly::~CUTCTimeOnly() = default;

char* CUTCTimeOnly::format(double value) {
  return formatAs(value, TextForm::kTimeOfDay);
}

double CUTCTimeOnly::parse(const char* text) {
  return parseOrZero<readTimeOfDay>(text);
}
