// Splits the input of the orvo-fix tool into FIX messages: raw messages back to back, raw
// messages one a line, or messages one a line with "|" standing for SOH (as FIX logs print
// them), wherever they start in a line: what a log writes around them (timestamps, directions,
// event lines) is skipped text. Input arrives in chunks (a file read piece by piece, or a pipe),
// so that a live log is printed as it grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"

namespace orvo_fix_tool {

/// One message of the input in wire form (SOH separators), the framing fault found where a
/// message started, or a piece of text outside any message (skipped > 0).
struct InputMessage {
  std::uint64_t offset = 0;  ///< where the message (or the fault's bytes) starts in the input
  std::string wire;          ///< the message's bytes, "|" separators replaced by SOH
  orvo::fix::Result error;   ///< framing fault; its offset counts from `offset`
  std::size_t skipped = 0;   ///< the size of a piece of text that holds no message
};

class InputSplitter {
 public:
  /// dictionary tells the data fields of "|" lines (their values are taken by length and may
  /// hold "|"); null takes the built-in dictionary of each message's BeginString. It must
  /// outlive the splitter.
  explicit InputSplitter(const orvo::fix::Dictionary* dictionary = nullptr);

  /// Appends the next bytes of the input.
  void feed(std::string_view bytes);
  /// Says that no more bytes will come: what is left is judged as it is.
  void finish();

  /// The next message, fault or skipped text; false when more input is needed, or after finish()
  /// at the end. A message starts with "8=FIX" anywhere but right after a digit (so not in a
  /// "58=FIX..." text); skipped text runs to the next start or to the end of its line. A fault
  /// is followed by the next message that starts.
  bool next(InputMessage& out);

 private:
  enum class Pipe { done, need_more };
  Pipe convert_pipe_line(std::string_view rest, std::string& wire, std::size_t& consumed) const;
  const orvo::fix::Dictionary& dictionary_for(std::string_view message) const;
  bool skip_to_next_start();
  // Where the next message starts in buffer_ at or after from, or npos.
  std::size_t find_start(std::size_t from) const;
  // The "8=FIX" at p is followed by a version ("." or "T"), or by nothing yet.
  bool versioned(std::size_t p) const;
  // Whether the "8=FIX" at p starts a message cannot be told before more input comes.
  bool undecided(std::size_t p) const;
  void compact();

  const orvo::fix::Dictionary* dictionary_;
  std::string buffer_;
  std::size_t position_ = 0;   // first byte not yet used
  std::uint64_t dropped_ = 0;  // input offset of buffer_[0]
  bool finished_ = false;
  bool skipping_ = false;  // after a fault: looking for the next message's start
};

}  // namespace orvo_fix_tool
