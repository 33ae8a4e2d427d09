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

// Appends "10=ddd<SOH>" for the byte sum of everything before it.
inline void append_checksum(std::string& out, unsigned sum) {
  sum &= 0xFFu;
  const char tail[] = {'1',
                       '0',
                       '=',
                       static_cast<char>('0' + sum / 100),
                       static_cast<char>('0' + sum / 10 % 10),
                       static_cast<char>('0' + sum % 10),
                       '\x01'};
  out.append(tail, sizeof tail);
}

// The message body, gathered before its length is known: in a buffer of its own, spilling into a
// string only for large messages, so that 9 can go in front without moving the body.
class BodyBuffer {
 public:
  void add(std::string_view tag, std::string_view value) {
    const std::size_t n = tag.size() + value.size() + 2;
    if (used_ + n > sizeof buffer_) spill();
    if (n > sizeof buffer_) {
      append_field(spilled_, tag, value);
      return;
    }
    char* p = buffer_ + used_;
    std::memcpy(p, tag.data(), tag.size());
    p[tag.size()] = '=';
    std::memcpy(p + tag.size() + 1, value.data(), value.size());
    p[n - 1] = '\x01';
    used_ += n;
  }
  std::size_t size() const noexcept { return spilled_.size() + used_; }
  // Appends the body to out.
  void append_to(std::string& out) const {
    out.append(spilled_);
    out.append(buffer_, used_);
  }

 private:
  void spill() {
    spilled_.append(buffer_, used_);
    used_ = 0;
  }

  char buffer_[4096];
  std::size_t used_ = 0;
  std::string spilled_;
};

}  // namespace orvo::fix::detail
