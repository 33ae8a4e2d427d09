// Comparing field values that may be absent (null).
#pragma once

#include <cstring>

namespace orvo::fix::transport {

// True when both are null, or both are set and equal.
inline bool sameText(const char* a, const char* b) {
  return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

}  // namespace orvo::fix::transport
