/// @file
/// Framing: finding whole FIX messages in a byte stream.
///
/// check_frame checks the framing of one message at the start of some bytes: 8=FIX... first,
/// 9= second holding the exact count of bytes from after its SOH to before "10=", 35= third, and
/// 10= last with three digits that are the sum of every byte before it, modulo 256.
///
/// Framer takes the bytes of a stream in chunks as they arrive (a message may be split over any
/// number of chunks, a chunk may hold several messages) and hands out each whole message. Bytes
/// that do not start a message, or a message that fails its framing, stop it with an error; it
/// never guesses inside a value. The caller decides: resync() skips to the next "8=FIX" (with or
/// without a SOH before it: the bytes before may be a message cut short), or the caller drops the
/// stream, as a session layer usually does.
///
/// Ownership: the framer copies what it is fed. A message view stays valid until the next call
/// of feed, next or resync.
/// Threads: one thread at a time per framer.
///
/// Example:
/// @code
///   orvo::fix::Framer framer;
///   framer.feed(chunk);
///   for (;;) {
///     orvo::fix::FrameEvent e = framer.next();
///     if (e.status == orvo::fix::FrameStatus::message) handle(e.bytes);
///     else if (e.status == orvo::fix::FrameStatus::need_more) break;
///     else { report(e.stream_offset + e.error.offset, e.error.reason()); framer.resync(); }
///   }
/// @endcode
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvo/fix/error.h"
#include "orvo/fix/export.h"

namespace orvo::fix {

/// Checks the framing of the message at the start of bytes (its body fields are not examined).
/// On success size is the message's length in bytes (bytes may go on after it). Error::incomplete
/// when bytes end before the message could be judged; message_too_large when 9 announces more
/// than max_size bytes in all. Never throws.
ORVO_FIX_API Result check_frame(std::string_view bytes, std::size_t& size,
                                std::size_t max_size = static_cast<std::size_t>(-1)) noexcept;

enum class FrameStatus {
  message,    ///< a whole message is in FrameEvent::bytes
  need_more,  ///< feed more bytes
  error,      ///< garbage or a message that fails framing: see FrameEvent::error
};

struct FrameEvent {
  FrameStatus status = FrameStatus::need_more;
  /// The message; for an error, the buffered bytes from where the fault's message or garbage
  /// starts (there may be more to come).
  std::string_view bytes;
  /// For an error: why, with offset counted from stream_offset.
  Result error;
  /// Where bytes start in the whole stream fed so far.
  std::uint64_t stream_offset = 0;
};

class ORVO_FIX_API Framer {
 public:
  /// A message longer than max_message_size bytes is a framing error (message_too_large).
  explicit Framer(std::size_t max_message_size = 1024 * 1024);

  /// Appends bytes of the stream. Throws std::bad_alloc only.
  void feed(std::string_view bytes);
  void feed(const char* data, std::size_t size) { feed(std::string_view(data, size)); }

  /// The next message, or need_more, or the error that stopped the framer: the same error is
  /// returned again until resync() is called.
  FrameEvent next() noexcept;
  /// After an error: drops bytes up to the next "8=FIX" past the first byte of what failed and
  /// goes on from that "8" (a false start inside a value fails framing and is skipped in turn);
  /// while none has arrived, keeps dropping what is fed, so memory stays bounded whatever comes.
  /// Does nothing when not stopped.
  void resync() noexcept;

  /// Bytes held and not yet handed out.
  std::size_t buffered() const noexcept { return buffer_.size() - start_; }
  /// Stream offset of the first byte held.
  std::uint64_t stream_offset() const noexcept { return consumed_; }
  /// Drops everything held and starts again as on a new stream, its offsets counted from 0.
  void reset() noexcept;

 private:
  void compact();

  std::string buffer_;
  std::size_t start_ = 0;       ///< first byte not yet handed out
  std::uint64_t consumed_ = 0;  ///< stream offset of buffer_[start_]
  std::size_t max_message_size_;
  std::size_t pending_ = 0;  ///< size of the message handed out last, dropped at the next call
  Result error_;             ///< while stopped
  bool resyncing_ = false;
  bool resync_skip_ = false;  ///< the first byte held is the one that failed
};

}  // namespace orvo::fix
