/*
 * Cuts FIX messages out of a byte stream. check_frame judges the front of a view: a whole message,
 * one that needs more bytes, or a fault with its offset and tag. Framer holds the bytes given to
 * feed() and runs that check in next(), which hands out a view into the buffer and steps past the
 * message at the following feed() or next(). A fault stands until resync() starts a search for
 * another message start or reset() empties the framer.
 */
#include "orvo/fix/framer.h"

#include <algorithm>
#include <cstring>

#include "fix/field_scan.h"

namespace orvo::fix {

namespace {

constexpr std::string_view kStart = "8=FIX";
constexpr std::size_t kMaxBeginString = 32;  // "FIXT.1.1" and kin; longer is no BeginString
constexpr std::size_t kTrailerSize = 7;      // "10=ddd<SOH>"

// Fewer than five bytes are compared with as much of the start as they could cover, so "8=F"
// passes, and so does an empty view.
bool starts_like_message(std::string_view bytes) noexcept {
  if (bytes.size() >= kStart.size())
    return std::memcmp(bytes.data(), kStart.data(), kStart.size()) == 0;
  const std::size_t n = std::min(bytes.size(), kStart.size());
  return bytes.compare(0, n, kStart.substr(0, n)) == 0;
}

Result at(Error e, std::size_t offset, int tag) noexcept {
  return Result{e, offset, tag};
}

}  // namespace

Result check_frame(std::string_view bytes, std::size_t& size, std::size_t max_size) noexcept {
  if (!starts_like_message(bytes)) return at(Error::bad_begin_string, 0, 8);
  // Two bytes of "8=", up to 32 of value and the SOH make 35; a SOH beyond that window is not
  // waited for.
  const std::size_t limit = std::min(bytes.size(), kMaxBeginString + 3);
  const char* soh = detail::find_soh(bytes.data(), bytes.data() + limit);
  if (soh == bytes.data() + limit) {
    return bytes.size() > limit ? at(Error::bad_begin_string, 0, 8) : at(Error::incomplete, 0, 0);
  }
  const std::size_t second = static_cast<std::size_t>(soh - bytes.data()) + 1;

  // 9=<count><SOH>
  std::size_t pos = second;
  if (bytes.size() - pos < 2) {
    const std::string_view rest = bytes.substr(pos);
    return std::string_view("9=").substr(0, rest.size()) == rest
               ? at(Error::incomplete, 0, 0)
               : at(Error::missing_body_length, second, 9);
  }
  if (bytes[pos] != '9' || bytes[pos + 1] != '=') return at(Error::missing_body_length, second, 9);
  pos += 2;
  // A SOH within ten bytes leaves at most nine digits, so the count stays below a billion and the
  // sum for body_end cannot overflow.
  const std::size_t digits_end = std::min(bytes.size(), pos + 10);
  const char* soh9 = detail::find_soh(bytes.data() + pos, bytes.data() + digits_end);
  if (soh9 == bytes.data() + digits_end) {
    return digits_end < pos + 10 ? at(Error::incomplete, 0, 0)
                                 : at(Error::bad_body_length, second, 9);
  }
  const std::size_t body_start = static_cast<std::size_t>(soh9 - bytes.data()) + 1;
  std::size_t body_length = 0;
  if (!detail::parse_count(bytes.substr(pos, body_start - 1 - pos), body_length) ||
      body_length == 0) {
    return at(Error::bad_body_length, second, 9);
  }
  const std::size_t body_end = body_start + body_length;
  // Judged from the count alone, so a huge BodyLength is refused before its body is buffered.
  // Testing max_size first keeps the subtraction from wrapping.
  if (max_size < kTrailerSize || body_end > max_size - kTrailerSize) {
    return at(Error::message_too_large, second, 9);
  }

  // 35= opens the body.
  const std::size_t have = std::min(bytes.size() - body_start, std::size_t{3});
  if (have == 3 ? std::memcmp(bytes.data() + body_start, "35=", 3) != 0
                : bytes.compare(body_start, have, std::string_view("35=", have)) != 0) {
    return at(Error::missing_msg_type, body_start, 35);
  }
  // With 8=FIX.4.4, 9=5 and 35=0, each closed by SOH, the body runs from 14 to 19, so 26 bytes are
  // needed. Past this line the trailer can be read by index.
  if (bytes.size() < body_end + kTrailerSize) return at(Error::incomplete, 0, 0);

  // 10=ddd<SOH> right where the body ends.
  const char* t = bytes.data() + body_end;
  if (bytes[body_end - 1] != detail::kSoh) return at(Error::bad_body_length, second, 9);
  if (t[0] != '1' || t[1] != '0' || t[2] != '=') return at(Error::missing_checksum, body_end, 10);
  for (int i = 3; i < 6; ++i) {
    if (t[i] < '0' || t[i] > '9') return at(Error::bad_checksum, body_end, 10);
  }
  if (t[6] != detail::kSoh) return at(Error::bad_checksum, body_end, 10);
  const unsigned expected =
      static_cast<unsigned>((t[3] - '0') * 100 + (t[4] - '0') * 10 + (t[5] - '0'));
  if (detail::checksum(bytes.data(), body_end) != expected) {
    return at(Error::bad_checksum, body_end, 10);
  }
  size = body_end + kTrailerSize;
  return Result{};
}

// ---------------------------------------------------------------- Framer

Framer::Framer(std::size_t max_message_size) : max_message_size_(max_message_size) {}

void Framer::compact() {
  if (start_ == 0) return;
  buffer_.erase(0, start_);
  start_ = 0;
}

// Steps past the message last handed out, then appends. Views from earlier events point into
// buffer_, so they must not be used after this call.
void Framer::feed(std::string_view bytes) {
  start_ += pending_;
  consumed_ += pending_;
  pending_ = 0;
  // Moving the held bytes to the front costs less than the buffer growing without end.
  if (start_ > 0 && (start_ >= buffer_.size() || start_ >= 4096 || start_ * 2 >= buffer_.size())) {
    compact();
  }
  buffer_.append(bytes.data(), bytes.size());
}

FrameEvent Framer::next() noexcept {
  start_ += pending_;
  consumed_ += pending_;
  pending_ = 0;
  FrameEvent event;
  const std::string_view held(buffer_.data() + start_, buffer_.size() - start_);
  // The failed bytes stay held, and the same fault comes back on each call, even after more bytes
  // are fed.
  if (!error_) {
    event.status = FrameStatus::error;
    event.bytes = held;
    event.error = error_;
    event.stream_offset = consumed_;
    return event;
  }
  if (resyncing_) {
    // The next "8=FIX" past the byte that failed, wherever it lies: a SOH before it is not
    // asked for, as the bytes before may be a frame cut short. A false start fails framing in
    // turn and is skipped the same way.
    const std::size_t from = resync_skip_ ? 1 : 0;
    const std::size_t found = held.size() > from ? held.find(kStart, from) : std::string_view::npos;
    if (found == std::string_view::npos) {
      // Keep a tail that may be the first bytes of a start.
      const std::size_t keep =
          std::min(held.size() - std::min(held.size(), from), kStart.size() - 1);
      const std::size_t drop = held.size() - keep;
      start_ += drop;
      consumed_ += drop;
      if (drop > 0) resync_skip_ = false;
      event.stream_offset = consumed_;
      return event;
    }
    start_ += found;
    consumed_ += found;
    resyncing_ = false;
    // held was taken before start_ moved, so framing begins again on a fresh view. With resyncing_
    // false the call nests only once.
    return next();
  }
  event.stream_offset = consumed_;
  if (held.empty()) return event;
  std::size_t size = 0;
  const Result r = check_frame(held, size, max_message_size_);
  if (r) {
    pending_ = size;
    event.status = FrameStatus::message;
    event.bytes = held.substr(0, size);
    return event;
  }
  if (r.error == Error::incomplete) return event;
  // check_frame answers bad_begin_string both for bytes that are no start at all and for an
  // overlong BeginString; only the first becomes garbage.
  error_ = starts_like_message(held) ? r : Result{Error::garbage, 0, 0};
  event.status = FrameStatus::error;
  event.bytes = held;
  event.error = error_;
  return event;
}

// Does nothing unless a fault stands. The skip keeps the search from finding the failed start
// again at the first byte.
void Framer::resync() noexcept {
  if (error_) return;
  error_ = Result{};
  resyncing_ = true;
  resync_skip_ = true;
}

void Framer::reset() noexcept {
  buffer_.clear();
  start_ = 0;
  consumed_ = 0;
  pending_ = 0;
  error_ = Result{};
  resyncing_ = false;
  resync_skip_ = false;
}

}  // namespace orvo::fix
