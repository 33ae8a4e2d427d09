// Copying a few bytes without a call (internal), for names and short texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvo::detail {

// The most copySmall takes.
inline constexpr std::size_t kSmallCopy = 32;

// Copies n bytes, at most kSmallCopy, from source to target in a few overlapping moves, every
// byte read before any is written: source may overlap target.
inline void copySmall(char* target, const char* source, std::size_t n) noexcept {
  if (n > 16) {
    std::uint64_t words[4];
    std::memcpy(&words[0], source, 16);
    std::memcpy(&words[2], source + n - 16, 16);
    std::memcpy(target, &words[0], 16);
    std::memcpy(target + n - 16, &words[2], 16);
  } else if (n >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, source, 8);
    std::memcpy(&tail, source + n - 8, 8);
    std::memcpy(target, &head, 8);
    std::memcpy(target + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, source, 4);
    std::memcpy(&tail, source + n - 4, 4);
    std::memcpy(target, &head, 4);
    std::memcpy(target + n - 4, &tail, 4);
  } else if (n != 0) {
    const char first = source[0];
    const char middle = source[n / 2];
    const char last = source[n - 1];
    target[0] = first;
    target[n / 2] = middle;
    target[n - 1] = last;
  }
}

}  // namespace orvo::detail
