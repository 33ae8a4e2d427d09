/// @file
/// Results of the FIX codec: what went wrong, at which byte, with which field.
///
/// Nothing in the codec throws for malformed input: decoding, framing, field reading and encoding
/// return a Result. Only exhausted memory throws (std::bad_alloc).
///
/// Example:
/// @code
///   orvo::fix::Result r = orvo::fix::decode(wire, orvo::fix::Dictionary::fix44(), message);
///   if (!r) std::fprintf(stderr, "byte %zu: %s\n", r.offset, r.reason());
/// @endcode
#pragma once

#include <cstddef>

#include "orvo/fix/export.h"

namespace orvo::fix {

/// Why a message could not be read or written. The names are stable; their texts (error_text)
/// may be reworded.
enum class Error {
  none = 0,
  /// Framing of a message.
  incomplete,           ///< the bytes end before the message does
  bad_begin_string,     ///< the first field is not 8=FIX..., or not the dictionary's BeginString
  missing_body_length,  ///< the second field is not 9
  bad_body_length,      ///< 9 is not a decimal count, or the message does not end where it says
  message_too_large,    ///< 9 announces more bytes than the reader accepts
  missing_msg_type,     ///< the third field is not 35 (or, encoding, the message has no 35)
  missing_checksum,     ///< the field where the body ends is not 10
  bad_checksum,         ///< 10 is not three digits, or not the sum of the bytes before it
  trailing_bytes,       ///< bytes follow the checksum field of a single message
  garbage,              ///< a stream holds bytes that do not start a message (8=FIX)
  /// Fields.
  bad_tag,         ///< a tag that is not a positive decimal number without leading zeros
  missing_equals,  ///< a tag not followed by '='
  empty_value,     ///< a field without value bytes
  missing_soh,     ///< a value not ended by SOH
  misplaced_tag,   ///< 8, 9, 35 or 10 where it does not belong
  repeated_tag,    ///< a tag repeated outside a repeating group
  /// Data fields (binary values read by their length field).
  missing_data_length,  ///< a data field not directly after its length field
  bad_data_length,      ///< a length field that is not a decimal count
  truncated_data,       ///< a data field shorter than its length says, or not ended by SOH
  /// Repeating groups.
  bad_group_count,        ///< a count field that is not a decimal number
  group_count_mismatch,   ///< the entries of a group are not as many as its count says
  misplaced_group_field,  ///< a field of a repeating group found outside the group
  /// Encoding.
  text_contains_soh,   ///< a text value holds an SOH byte (only data fields may)
  bad_value,           ///< a value that has no FIX text (a double that is not finite)
  not_a_data_field,    ///< a binary value under a tag the dictionary gives no length field
  unknown_group,       ///< a list under a tag the dictionary knows no repeating group for
  missing_delimiter,   ///< a group entry without the group's first (delimiter) field
  field_not_in_group,  ///< a group entry holds a field that its group does not have
  writer_not_started,  ///< WireWriter: a field added or a message finished before begin
  /// Decoding, again (later additions go last, keeping the numbers of the earlier ones).
  text_contains_nul,  ///< a value other than a data field's holds a NUL byte
  unknown_field,      ///< a field the dictionary does not know, refused (DecodeOptions)
  unknown_msg_type,   ///< a message type the dictionary does not know, refused (DecodeOptions)
};

/// A short English text for error, never null ("bad checksum"). Never throws.
ORVO_FIX_API const char* error_text(Error error) noexcept;

/// The outcome of a codec operation. True when it succeeded.
struct Result {
  Error error = Error::none;
  /// Decoding and framing: the byte where the fault was found, from the start of the input.
  /// Encoding: 0.
  std::size_t offset = 0;
  /// The tag of the field concerned, 0 when none is.
  int tag = 0;

  explicit operator bool() const noexcept { return error == Error::none; }
  /// error_text(error).
  const char* reason() const noexcept { return error_text(error); }
};

using DecodeResult = Result;
using EncodeResult = Result;

}  // namespace orvo::fix
