// Decimal texts of numbers for the wire (internal).
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

namespace orvo::fix::detail {

// Appends value in decimal.
inline void append_int(std::string& out, long long value) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

}  // namespace orvo::fix::detail
