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
  /// The same for a name held inline (n up to kInline) over an inline one, without a call: the
  /// bytes are read before any is written. False, changing nothing, for any other.
  bool assignInline(const char* text, std::size_t n) noexcept {
    if (n > kInline || onHeap()) return false;
    if (n >= 8) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, text, 8);
      std::memcpy(&tail, text + n - 8, 8);
      std::memset(bytes_ + 8, 0, kSize - 8);
      std::memcpy(bytes_, &head, 8);
      std::memcpy(bytes_ + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head;
      std::uint32_t tail;
      std::memcpy(&head, text, 4);
      std::memcpy(&tail, text + n - 4, 4);
      std::memset(bytes_, 0, kSize);
      std::memcpy(bytes_, &head, 4);
      std::memcpy(bytes_ + n - 4, &tail, 4);
    } else {
      const char first = n != 0 ? text[0] : '\0';
      const char middle = n != 0 ? text[n / 2] : '\0';
      const char last = n != 0 ? text[n - 1] : '\0';
      std::memset(bytes_, 0, kSize);
      bytes_[0] = first;
      bytes_[n / 2] = middle;
      bytes_[n != 0 ? n - 1 : 0] = last;
    }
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

}  // namespace orvo::detail
