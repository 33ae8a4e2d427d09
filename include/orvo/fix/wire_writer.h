/// @file
/// The field level, writing: a FIX message field by field, with BodyLength (9) and CheckSum (10)
/// computed. Nothing is reordered: fields go on the wire in the order they are added.
///
/// Ownership: the writer appends to a std::string the caller owns, which must outlive it. While
/// a message is open (from begin to finish or cancel), out holds it and room after it, and the
/// caller leaves out alone; afterwards out ends with the finished message. A string reused for
/// message after message (cleared, its capacity kept) costs no allocation once it is large
/// enough.
/// Threads: one thread at a time per writer.
///
/// Example:
/// @code
///   std::string wire;
///   orvo::fix::WireWriter w(wire);
///   w.begin("FIX.4.4");
///   w.add(35, "0");
///   w.add(49, "CLIENT");
///   w.add_int(34, 12);
///   if (orvo::fix::Result r = w.finish(); !r) std::puts(r.reason());
///   // wire: "8=FIX.4.4\x01" "9=20\x01" "35=0\x01" ... "10=123\x01"
/// @endcode
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvo/fix/error.h"
#include "orvo/fix/export.h"

namespace orvo::fix {

namespace detail {
struct WireWriterAccess;
}  // namespace detail

class ORVO_FIX_API WireWriter {
 public:
  /// Messages are appended to out; out must outlive the writer.
  explicit WireWriter(std::string& out) noexcept;

  /// Starts a message with 8=begin_string. A message begun and not finished is dropped first.
  void begin(std::string_view begin_string);
  /// Adds a text field. False, and the message fails, for a tag below 1, an empty value or a
  /// value holding SOH (a data field's value goes through add_data).
  bool add(int tag, std::string_view value);
  /// Adds an integer field in decimal.
  bool add_int(int tag, long long value);
  /// Adds a data field with its length field first: `length_tag=<size>`, `data_tag=<bytes>`. The
  /// bytes may hold SOH; they may not be empty.
  bool add_data(int length_tag, int data_tag, std::string_view bytes);
  /// Adds a field's bytes without any check but the tag's (the field level's escape hatch, for
  /// a data field whose length field the caller wrote).
  bool add_raw(int tag, std::string_view value);

  /// Inserts 9 after 8 and appends 10 (three digits). On failure (an earlier add failed, or no
  /// message was begun) out is left as it was before begin, and the first failure is returned.
  Result finish();
  /// Drops the message begun and not finished, leaving out as it was before begin.
  void cancel() noexcept;
  /// The first failure of the message being written, Error::none while all is well.
  const Result& result() const noexcept { return result_; }

 private:
  friend struct detail::WireWriterAccess;
  bool fail(Error error, int tag);

  std::string* out_;
  std::size_t start_ = 0;  ///< where the message begins in out
  std::size_t end_ = 0;    ///< where its bytes end; out holds room after them while it is open
  bool open_ = false;
  Result result_;
};

}  // namespace orvo::fix
