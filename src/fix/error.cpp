/*
 * Turns an error code into a fixed English phrase for logs and reports, by one switch with no
 * state, so it can be called from any thread and in any order.
 */
#include "orvo/fix/error.h"

namespace orvo::fix {

// Every return is a string literal: the caller gets a NUL-terminated text that is never null,
// lasts as long as the program and must not be freed.
const char* error_text(Error error) noexcept {
  // No default label, so that compilers which check switches over enums can warn when a new
  // enumerator has no text here.
  switch (error) {
    case Error::none:
      return "no error";
    case Error::incomplete:
      return "incomplete message";
    case Error::bad_begin_string:
      return "bad BeginString (8)";
    case Error::missing_body_length:
      return "BodyLength (9) is not the second field";
    case Error::bad_body_length:
      return "bad BodyLength (9)";
    case Error::message_too_large:
      return "message too large";
    case Error::missing_msg_type:
      return "MsgType (35) is not the third field";
    case Error::missing_checksum:
      return "CheckSum (10) is not where BodyLength (9) ends";
    case Error::bad_checksum:
      return "bad CheckSum (10)";
    case Error::trailing_bytes:
      return "bytes after the CheckSum (10) field";
    case Error::garbage:
      return "bytes that do not start a message";
    case Error::bad_tag:
      return "bad tag";
    case Error::missing_equals:
      // scan_tag also gives this when the bytes end within the tag: "35" alone lands here, while
      // "3x=" is a bad_tag.
      return "tag not followed by '='";
    case Error::empty_value:
      return "empty value";
    case Error::missing_soh:
      return "value not ended by SOH";
    case Error::misplaced_tag:
      return "8, 9, 35 or 10 out of place";
    case Error::repeated_tag:
      return "tag repeated outside a repeating group";
    case Error::missing_data_length:
      return "data field not after its length field";
    case Error::bad_data_length:
      return "bad length of a data field";
    case Error::truncated_data:
      // scan_data needs an SOH right after the counted bytes, so a longer value ends here too:
      // with length 3, "abcd" has 'd' where the SOH belongs.
      return "data field shorter than its length";
    case Error::bad_group_count:
      return "bad count of a repeating group";
    case Error::group_count_mismatch:
      return "repeating group entries do not match the count";
    case Error::misplaced_group_field:
      return "repeating group field outside its group";
    case Error::text_contains_soh:
      return "text value holds SOH";
    case Error::bad_value:
      return "value with no FIX text";
    case Error::not_a_data_field:
      return "binary value in a field that is no data field";
    case Error::unknown_group:
      return "list in a field that is no repeating group";
    case Error::missing_delimiter:
      return "repeating group entry without its first field";
    case Error::field_not_in_group:
      return "field not in its repeating group";
    case Error::writer_not_started:
      return "message not begun";
    case Error::text_contains_nul:
      return "text value holds a NUL byte";
    case Error::unknown_field:
      return "field the dictionary does not know";
    case Error::unknown_msg_type:
      return "message type the dictionary does not know";
  }
  // Reached only by a value that matches no case, such as an integer cast to Error.
  return "unknown error";
}

}  // namespace orvo::fix
