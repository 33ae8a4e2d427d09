// Appending one tag=value<SOH> field, and the checksum field, to wire bytes (internal), for the
// writer and the encoder.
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

inline constexpr std::size_t kChecksumField = 7;  // "10=ddd<SOH>"

// Writes "10=ddd<SOH>" for the byte sum of everything before it to p; returns the end.
inline char* put_checksum(char* p, unsigned sum) noexcept {
  sum &= 0xFFu;
  const char tail[kChecksumField] = {'1',
                                     '0',
                                     '=',
                                     static_cast<char>('0' + sum / 100),
                                     static_cast<char>('0' + sum / 10 % 10),
                                     static_cast<char>('0' + sum % 10),
                                     '\x01'};
  std::memcpy(p, tail, sizeof tail);
  return p + sizeof tail;
}

// Appends "10=ddd<SOH>" for the byte sum of everything before it.
inline void append_checksum(std::string& out, unsigned sum) {
  char tail[kChecksumField];
  put_checksum(tail, sum);
  out.append(tail, sizeof tail);
}

}  // namespace orvo::fix::detail
