// Appending one tag=value<SOH> field to wire bytes (internal), for the writer and the encoder.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace orvo::fix::detail {

inline void append_field(std::string& out, std::string_view tag, std::string_view value) {
  const std::size_t n = tag.size() + value.size() + 2;
  char buffer[256];
  if (n > sizeof buffer) {
    out.append(tag.data(), tag.size());
    out.push_back('=');
    out.append(value.data(), value.size());
    out.push_back('\x01');
    return;
  }
  // One append of the composed field costs less than four of its parts.
  std::memcpy(buffer, tag.data(), tag.size());
  buffer[tag.size()] = '=';
  std::memcpy(buffer + tag.size() + 1, value.data(), value.size());
  buffer[n - 1] = '\x01';
  out.append(buffer, n);
}

}  // namespace orvo::fix::detail
