/// @file
/// Owners for what the library hands to callers to release: malloc texts
/// (CLocalWrapper::loadString, and the time values' format() in their subclasses) and the
/// timestamps of CUTCTimestamp::create.
///
/// Ownership: orvo::Text frees its text with free(); orvo::TimestampPtr destroys its timestamp
/// with CUTCTimestamp::release. Both are std::unique_ptr: moved, never copied.
///
/// Example:
/// @code
///   orvo::Text text = orvo::adoptText(CLocalWrapper::loadString(7012, nullptr));
///   std::puts(text.get());
///   std::string copy = orvo::takeText(CLocalWrapper::loadString(7013, nullptr));  // freed
///   orvo::TimestampPtr now = orvo::makeTimestamp(&systemTime);
/// @endcode
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "orvo/utctime.h"

namespace orvo {

struct FreeText {
  void operator()(const char* text) const noexcept {
    std::free(const_cast<char*>(text));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  }
};
/// A malloc text, freed with free().
using Text = std::unique_ptr<const char, FreeText>;

/// Takes over a malloc text the library handed out (null gives an empty owner).
inline Text adoptText(const char* text) noexcept {
  return Text(text);
}
/// Copies a malloc text into a std::string and frees it; null gives "".
inline std::string takeText(const char* text) {
  const Text owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

struct ReleaseTimestamp {
  void operator()(CUTCTimestamp* timestamp) const noexcept { CUTCTimestamp::release(timestamp); }
};
/// A timestamp from CUTCTimestamp::create, destroyed with CUTCTimestamp::release.
using TimestampPtr = std::unique_ptr<CUTCTimestamp, ReleaseTimestamp>;

/// CUTCTimestamp::create(systemTime), owned.
inline TimestampPtr makeTimestamp(const orvo::win32::SYSTEMTIME* systemTime) {
  return TimestampPtr(CUTCTimestamp::create(systemTime));
}

}  // namespace orvo
