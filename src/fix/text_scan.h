// Measuring a NUL-terminated text for the wire and copying short byte runs (internal), for the
// encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_FIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ORVO_FIX_SANITIZED 1
#endif
#endif

#if defined(__SSE2__) && !defined(ORVO_FIX_SANITIZED)
#include <emmintrin.h>
#define ORVO_FIX_WIDE_READS 1
#endif

namespace orvo::fix::detail {

// A text's length up to its NUL, unless an SOH comes first (soh is then set, and size is where
// the SOH stands).
struct TextScan {
  std::size_t size;
  bool soh;
};

// One pass for both questions, sixteen bytes at a time. The loads are aligned, so none of them
// crosses into a page that the text does not reach; the bytes they take in before the text or
// after its NUL are masked out. Sanitized builds, which would see those bytes read (as they would
// put_run's), and targets without SSE2 go a byte at a time.
inline TextScan scan_text(const char* text) noexcept {
#ifdef ORVO_FIX_WIDE_READS
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(text);
  const std::size_t skew = address & 15U;
  // The aligned block that holds the text's first byte (it may start before the text).
  const auto* block =
      reinterpret_cast<const __m128i*>(address - skew);  // NOLINT(performance-no-int-to-ptr)
  const __m128i one = _mm_set1_epi8(1);
  // A byte below 2 (NUL or SOH) is its own minimum with 1.
  auto low_bytes = [one](const __m128i* b) {
    const __m128i bytes = _mm_load_si128(b);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, one), bytes)));
  };
  unsigned hits = low_bytes(block) >> skew;
  std::size_t at = 0;
  if (hits == 0) {
    at = 16 - skew;
    while ((hits = low_bytes(++block)) == 0) at += 16;
  }
  at += static_cast<std::size_t>(__builtin_ctz(hits));
  return TextScan{at, text[at] == '\x01'};
#else
  const char* p = text;
  while (static_cast<unsigned char>(*p) > 1) ++p;
  return TextScan{static_cast<std::size_t>(p - text), *p == '\x01'};
#endif
}

// The n bytes (sizeof(Word) <= n <= 2 sizeof(Word)) at s to p as two overlapping words.
template <class Word>
inline void put_ends(char* p, const char* s, std::size_t n) noexcept {
  Word head;
  Word tail;
  std::memcpy(&head, s, sizeof head);
  std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
  std::memcpy(p, &head, sizeof head);
  std::memcpy(p + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes to p and returns the end. Runs of up to 32 bytes, most of a message's tags and
// values, take two overlapping loads and stores of the widest size that fits, reading and
// writing no byte outside the run.
inline char* put_bytes(char* p, const char* s, std::size_t n) noexcept {
  struct Pair {
    std::uint64_t low;
    std::uint64_t high;
  };
  if (n > 32) {
    std::memcpy(p, s, n);
  } else if (n >= 16) {
    put_ends<Pair>(p, s, n);
  } else if (n >= 8) {
    put_ends<std::uint64_t>(p, s, n);
  } else if (n >= 4) {
    put_ends<std::uint32_t>(p, s, n);
  } else if (n >= 2) {
    put_ends<std::uint16_t>(p, s, n);
  } else if (n == 1) {
    *p = *s;
  }
  return p + n;
}

// put_bytes for a run of up to 16 bytes at s in one 16-byte load and store, where p has 16 bytes
// of room. The load may take bytes past the run's end, but never past the end of the page that
// holds its start (those runs, and longer ones, go by put_bytes).
inline char* put_run(char* p, const char* s, std::size_t n) noexcept {
#ifdef ORVO_FIX_WIDE_READS
  if (n <= 16 && (reinterpret_cast<std::uintptr_t>(s) & 4095U) <= 4096 - 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    return p + n;
  }
#endif
  return put_bytes(p, s, n);
}

}  // namespace orvo::fix::detail
