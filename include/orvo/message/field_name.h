/// @file
/// A field's name (internal; not for direct use).
///
/// FieldName owns a NUL-terminated text in 12 bytes aligned to 4, which on 64-bit targets fills the
/// space before the field's type without padding. Names of up to 11 bytes, nearly every tag, are
/// held inline; a longer one lives in a block of its own whose address the first bytes keep, the
/// last byte flagging it (an inline name's last byte is always its terminating NUL or padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvo::detail {

/// The most copySmall takes.
inline constexpr std::size_t kSmallCopy = 32;

/// Copies n bytes, at most kSmallCopy, from source to target in a few overlapping moves, every
/// byte read before any is written: source may overlap target.
inline void copySmall(char* target, const char* source, std::size_t n) noexcept {
  // Both ends of the n bytes as one word each, for n from sizeof(Word) to twice that.
  const auto ends = [target, source, n](auto word) {
    decltype(word) tail;
    std::memcpy(&word, source, sizeof word);
    std::memcpy(&tail, source + n - sizeof word, sizeof word);
    std::memcpy(target, &word, sizeof word);
    std::memcpy(target + n - sizeof word, &tail, sizeof word);
  };
  if (n > 16) {
    std::uint64_t words[4];
    std::memcpy(&words[0], source, 16);
    std::memcpy(&words[2], source + n - 16, 16);
    std::memcpy(target, &words[0], 16);
    std::memcpy(target + n - 16, &words[2], 16);
  } else if (n >= 8) {
    ends(std::uint64_t{});
  } else if (n >= 4) {
    ends(std::uint32_t{});
  } else if (n != 0) {
    const char first = source[0];
    const char middle = source[n / 2];
    const char last = source[n - 1];
    target[0] = first;
    target[n / 2] = middle;
    target[n - 1] = last;
  }
}

class FieldName {
 public:
  static constexpr std::size_t kSize = 12;    ///< bytes of a FieldName
  static constexpr std::size_t kInline = 11;  ///< longest name held inline

  FieldName() noexcept : bytes_{} {}
  FieldName(const FieldName& other) {
    if (other.onHeap()) {
      copyLong(other.c_str());
    } else {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
  }
  FieldName& operator=(const FieldName& other) {
    if (this != &other) assign(other.c_str(), other.size());
    return *this;
  }
  ~FieldName() {
    if (onHeap()) releaseLong();
  }

  const char* c_str() const noexcept { return onHeap() ? heap() : bytes_; }
  std::size_t size() const noexcept { return onHeap() ? std::strlen(heap()) : inlineSize(); }

  /// Writes the name's size() bytes at out, which has room for at least kSize of them, and maybe
  /// some of the zero bytes after an inline name: a fixed-size copy is cheaper than an exact one.
  void copyTo(char* out, std::size_t size) const noexcept {
    if (onHeap()) {
      std::memcpy(out, heap(), size);
    } else {
      std::memcpy(out, bytes_, kSize);
    }
  }

  /// Replaces the name with the n bytes at text (no NUL among them), which may point into this
  /// name. Throws std::bad_alloc and then leaves the name as it was.
  void assign(const char* text, std::size_t n);
  /// The same for a name held inline (n up to kInline) over an inline one, without a call; text
  /// is not this name's own. False, changing nothing, for any other.
  bool assignInline(const char* text, std::size_t n) noexcept;
  /// The same for a name just made empty by the constructor: no bytes to clear first.
  bool assignToEmpty(const char* text, std::size_t n) noexcept {
    if (n > kInline) return false;
    copySmall(bytes_, text, n);
    return true;
  }
  void swap(FieldName& other) noexcept {
    char held[sizeof bytes_];
    std::memcpy(held, bytes_, sizeof bytes_);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memcpy(other.bytes_, held, sizeof bytes_);
  }

 private:
  static constexpr std::size_t kFlag = kSize - 1;
  static_assert(sizeof(char*) <= kFlag, "a long name's address fits before the flag");

  bool onHeap() const noexcept { return bytes_[kFlag] != '\0'; }
  char* heap() const noexcept {
    char* p = nullptr;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  // Where the first zero byte is: bytes 0 to 7 as one word, then the rest (byte 11 is zero).
  std::size_t inlineSize() const noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t word = 0;
    std::memcpy(&word, bytes_, sizeof word);
    const std::uint64_t zeros = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
    if (zeros != 0) return static_cast<std::size_t>(__builtin_ctzll(zeros)) / 8;
    std::size_t n = sizeof word;
#else
    std::size_t n = 0;
#endif
    while (bytes_[n] != '\0') ++n;
    return n;
  }
  void copyLong(const char* text);
  void releaseLong() noexcept;

  alignas(4) char bytes_[kSize];
};

static_assert(sizeof(FieldName) == 12, "a name fills the room before the field's type");

inline bool FieldName::assignInline(const char* text, std::size_t n) noexcept {
  if (n > kInline || onHeap()) return false;
  std::memset(bytes_, 0, kSize);
  copySmall(bytes_, text, n);
  return true;
}

}  // namespace orvo::detail
