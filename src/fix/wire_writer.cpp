#include "orvo/fix/wire_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "fix/field_scan.h"
#include "fix/text_scan.h"
#include "fix/wire_append.h"

namespace orvo::fix {

namespace {

// Room a field takes beyond its value: the tag's digits, '=', SOH, and 16 bytes that put_run
// may store past the value.
constexpr std::size_t kFieldRoom = 11 + 1 + 16;

// out has at least n bytes from at on: fields are written straight into the string. It takes
// all of its capacity first, then grows by half again, so that a message costs one resize and
// no allocation once out's capacity is large enough.
char* room(std::string& out, std::size_t at, std::size_t n) {
  if (out.size() - at < n) {
    const std::size_t grown =
        out.size() < out.capacity() ? out.capacity() : out.size() + out.size() / 2 + 256;
    out.resize(std::max(at + n, grown));
  }
  return &out[at];
}

}  // namespace

WireWriter::WireWriter(std::string& out) noexcept : out_(&out) {}

void WireWriter::begin(std::string_view begin_string) {
  if (open_) out_->resize(start_);
  start_ = out_->size();
  end_ = start_;
  open_ = true;
  result_ = Result{};
  const char* bs_end = begin_string.data() + begin_string.size();
  if (begin_string.empty() || detail::find_soh(begin_string.data(), bs_end) != bs_end) {
    fail(Error::bad_begin_string, 8);
    return;
  }
  char* p = room(*out_, end_, begin_string.size() + 3);
  p[0] = '8';
  p[1] = '=';
  std::memcpy(p + 2, begin_string.data(), begin_string.size());
  p[begin_string.size() + 2] = detail::kSoh;
  end_ += begin_string.size() + 3;
}

bool WireWriter::fail(Error error, int tag) {
  // Keeps the first error, so finish() reports the cause and not what followed from it.
  if (result_) result_ = Result{error, 0, tag};
  return false;
}

namespace detail {

struct WireWriterAccess {
  // add and add_raw in one body, inline in both: the SOH check for a text first, then the
  // checks of any field, then the field written straight into out.
  [[gnu::always_inline]] static bool add(WireWriter& w, int tag, std::string_view value,
                                         bool text) {
    const char* s = value.data();
    const std::size_t n = value.size();
#ifdef ORVO_FIX_WIDE_READS
    // A short text in one 16-byte load that stays on its page: checked for SOH and copied.
    const bool short_text =
        text && n <= 16 && (reinterpret_cast<std::uintptr_t>(s) & 4095U) <= 4080;
    __m128i bytes = _mm_setzero_si128();
    if (short_text) {
      bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const unsigned sohs =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kSoh))));
      if ((sohs & ((1U << n) - 1)) != 0) return w.fail(Error::text_contains_soh, tag);
    } else if (text && find_soh(s, s + n) != s + n) {
      return w.fail(Error::text_contains_soh, tag);
    }
#else
    if (text && find_soh(s, s + n) != s + n) return w.fail(Error::text_contains_soh, tag);
#endif
    if (!w.open_) return w.fail(Error::writer_not_started, tag);
    if (tag <= 0) return w.fail(Error::bad_tag, tag);
    if (n == 0) return w.fail(Error::empty_value, tag);
    if (!w.result_) return false;
    char* begin = room(*w.out_, w.end_, kFieldRoom + n);
    char* p = put_tag(begin, static_cast<unsigned>(tag));
#ifdef ORVO_FIX_WIDE_READS
    if (short_text) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
      p += n;
    } else {
      p = put_run(p, s, n);
    }
#else
    p = put_run(p, s, n);
#endif
    *p++ = kSoh;
    w.end_ += static_cast<std::size_t>(p - begin);
    return true;
  }
};

}  // namespace detail

bool WireWriter::add(int tag, std::string_view value) {
  return detail::WireWriterAccess::add(*this, tag, value, true);
}

bool WireWriter::add_int(int tag, long long value) {
  if (!open_) return fail(Error::writer_not_started, tag);
  if (tag <= 0) return fail(Error::bad_tag, tag);
  if (!result_) return false;
  constexpr std::size_t kDigits = 20;  // of a long long, and its sign
  char* begin = room(*out_, end_, kFieldRoom + kDigits);
  char* p = detail::put_tag(begin, static_cast<unsigned>(tag));
  p = std::to_chars(p, p + kDigits, value).ptr;
  *p++ = detail::kSoh;
  end_ += static_cast<std::size_t>(p - begin);
  return true;
}

// Data may contain an SOH, because the length field in front tells a reader where it ends; hence
// add_raw() and not add().
bool WireWriter::add_data(int length_tag, int data_tag, std::string_view bytes) {
  if (!add_int(length_tag, static_cast<long long>(bytes.size()))) return false;
  return add_raw(data_tag, bytes);
}

bool WireWriter::add_raw(int tag, std::string_view value) {
  return detail::WireWriterAccess::add(*this, tag, value, false);
}

void WireWriter::cancel() noexcept {
  if (open_) out_->resize(start_);
  open_ = false;
}

Result WireWriter::finish() {
  if (!open_) {
    fail(Error::writer_not_started, 0);
    return result_;
  }
  open_ = false;
  if (!result_) {
    out_->resize(start_);
    return result_;
  }
  // 9 goes between 8 and the body, whose size is only known now; 8's value holds no SOH.
  char length[16] = {'9', '='};
  const char* data = out_->data();
  const std::size_t body_start =
      static_cast<std::size_t>(detail::find_soh(data + start_ + 2, data + end_) - data) + 1;
  const std::size_t body = end_ - body_start;
  const auto r = std::to_chars(length + 2, length + sizeof length - 1, body);
  *r.ptr = detail::kSoh;
  const std::size_t n = static_cast<std::size_t>(r.ptr + 1 - length);
  room(*out_, end_, n + detail::kChecksumField);
  char* p = out_->data();
  std::memmove(p + body_start + n, p + body_start, body);
  std::memcpy(p + body_start, length, n);
  end_ += n;
  detail::put_checksum(p + end_, detail::checksum(p + start_, end_ - start_));
  out_->resize(end_ + detail::kChecksumField);
  return result_;
}

}  // namespace orvo::fix
