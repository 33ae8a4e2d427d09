/// @file
/// The field level: the fields of a FIX message as (tag, value bytes) in wire order, read without
/// building any object or allocating.
///
/// A data field (RawData 96, XmlData 213, Signature 89, ...) is read by the length field just
/// before it, so its value may hold SOH and '=' bytes; which fields are data fields, and their
/// length fields, comes from the dictionary.
///
/// Ownership: the reader keeps views into the bytes and the dictionary it was given; both must
/// outlive it and the FieldViews it hands out.
/// Threads: one thread at a time per reader; readers of the same bytes are independent.
///
/// Example:
/// @code
///   orvo::fix::FieldReader reader(wire);
///   for (orvo::fix::FieldView f; reader.next(f);) std::printf("%d=%.*s|", f.tag,
///                                                  int(f.value.size()), f.value.data());
///   if (!reader.result()) std::printf("byte %zu: %s\n", reader.result().offset,
///                                     reader.result().reason());
/// @endcode
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"
#include "orvo/fix/export.h"

// The inline reading takes sixteen bytes at a time with SSE2, unless the program is built with a
// sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_FIX_DETAIL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ORVO_FIX_DETAIL_SANITIZED 1
#endif
#endif
#if defined(__SSE2__) && !defined(ORVO_FIX_DETAIL_SANITIZED)
#include <emmintrin.h>
#define ORVO_FIX_DETAIL_WIDE_SOH 1
#endif

// An inline member that the library still exports, for programs built when it was out of line.
// Windows exports a class's inline members with it already.
#if defined(__GNUC__) && !defined(_WIN32)
#define ORVO_FIX_DETAIL_INLINE_EXPORT __attribute__((visibility("default")))
#else
#define ORVO_FIX_DETAIL_INLINE_EXPORT
#endif

namespace orvo::fix {

namespace detail {
struct FieldReaderAccess;

/// The tags below kPairedTagLimit that some dictionary made in this process pairs as a data field
/// or its length field, a bit each. Bits are set when such a dictionary is made, before anyone
/// can read with it, and never cleared: FieldReader reads a field whose tag's bit is clear without
/// asking its dictionary.
inline constexpr unsigned kPairedTagLimit = 8192;
extern ORVO_FIX_API std::atomic<std::uint32_t> paired_tags[kPairedTagLimit / 32];

/// The first SOH in [p, end), or end (see field_reader.h's end).
inline const char* find_soh(const char* p, const char* end) noexcept;
}  // namespace detail

/// The start of header field, SOH: ends every field on the wire.
inline constexpr char kSoh = '\x01';

/// One field as it stands on the wire.
struct FieldView {
  int tag = 0;
  std::string_view value;  ///< the value bytes, without the SOH
  std::size_t offset = 0;  ///< where the field's tag starts in the reader's bytes
};

/// Reads the fields of a framed message, or of any run of tag=value<SOH> fields, in order. It
/// checks each field's form (a positive decimal tag without leading zeros, '=', a non-empty value
/// ended by SOH; a data field directly after its length field, as long as it says) but not the
/// framing of a message (see check_frame) nor its groups (see decode).
class ORVO_FIX_API FieldReader {
 public:
  /// dictionary tells the data fields; it and bytes must outlive the reader.
  explicit FieldReader(std::string_view bytes,
                       const Dictionary& dictionary = Dictionary::fix44()) noexcept;

  /// Reads the next field into field. False at the end of the bytes and at a malformed field;
  /// result() tells which, and the reader then stays where it stopped. The usual field is read
  /// inline; a data field, its length field, a large tag and every fault go out of line.
  ORVO_FIX_DETAIL_INLINE_EXPORT bool next(FieldView& field) noexcept;
  /// Error::none while fields read well and after the last one; else what was wrong and where.
  const Result& result() const noexcept { return result_; }
  /// Where the next field starts.
  std::size_t offset() const noexcept { return position_; }
  bool at_end() const noexcept { return position_ >= bytes_.size(); }

 private:
  friend struct detail::FieldReaderAccess;
  /// next() for any field, the general path.
  bool next_general(FieldView& field) noexcept;

  std::string_view bytes_;
  const Dictionary* dictionary_;
  std::size_t position_ = 0;
  Result result_;
  int last_tag_ = 0;
  std::size_t last_length_ = 0;  ///< the value of the previous field when it was a length field
  bool last_was_length_ = false;
};

// ---- What follows is the inline part of the reader, not interface.

inline bool FieldReader::next(FieldView& field) noexcept {
  const std::size_t start = position_;
  // A tag of up to nine digits, with room for them and '=', its bit clear, and a value up to an
  // SOH. Anything else takes the general path, which tells the fault.
  if (start + 10 <= bytes_.size() && result_.error == Error::none) {
    const char* const p = bytes_.data() + start;
    unsigned tag = static_cast<unsigned char>(*p) - static_cast<unsigned>('1');
    if (tag <= 8) {
      ++tag;
      const char* q = p + 1;
      for (unsigned d; q != p + 9 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) {
        tag = tag * 10 + d;
      }
      if (*q == '=' && tag < detail::kPairedTagLimit &&
          ((detail::paired_tags[tag / 32].load(std::memory_order_relaxed) >> (tag % 32)) & 1U) ==
              0) {
        const char* const end = bytes_.data() + bytes_.size();
        const char* const soh = detail::find_soh(q + 1, end);
        if (soh != end && soh != q + 1) {
          last_was_length_ = false;
          last_tag_ = static_cast<int>(tag);
          position_ = static_cast<std::size_t>(soh + 1 - bytes_.data());
          field.tag = static_cast<int>(tag);
          field.value = std::string_view(q + 1, static_cast<std::size_t>(soh - q - 1));
          field.offset = start;
          return true;
        }
      }
    }
  }
  return next_general(field);
}

// Sixteen bytes at a time in aligned loads where the build allows: a load may take bytes before p
// or after end, but none of a page that [p, end) does not reach, and what it finds outside them
// is dropped. A byte at a time without SSE2 (32-bit Windows) and under sanitizers, which would see
// those bytes read.
inline const char* detail::find_soh(const char* p, const char* end) noexcept {
  if (p >= end) return end;
#ifdef ORVO_FIX_DETAIL_WIDE_SOH
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
  const std::size_t skew = address & 15U;
  const auto* block =
      reinterpret_cast<const __m128i*>(address - skew);  // NOLINT(performance-no-int-to-ptr)
  const __m128i soh = _mm_set1_epi8(kSoh);
  auto hits_of = [soh](const __m128i* b) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(b), soh)));
  };
  unsigned hits = 0;
  const char* at = p;
  if ((address & 4095U) <= 4096 - 16) {
    // Most values end within sixteen bytes: one load from p itself, when it stays on p's page.
    hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), soh)));
    if (hits == 0) {
      // Then from the aligned block that holds p + 16; what it holds before that has no SOH.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      block = reinterpret_cast<const __m128i*>((address + 16) & ~std::uintptr_t{15});
      at = reinterpret_cast<const char*>(block);
      if (at >= end) return end;
      hits = hits_of(block);
    }
  } else {
    hits = hits_of(block) >> skew;
  }
  while (hits == 0) {
    at = reinterpret_cast<const char*>(++block);
    if (at >= end) return end;
    hits = hits_of(block);
  }
  at += __builtin_ctz(hits);
  return at < end ? at : end;
#else
  while (p != end && *p != kSoh) ++p;
  return p;
#endif
}

}  // namespace orvo::fix
