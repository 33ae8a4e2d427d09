// The one-line form of a FIX message that `orvo-fix print --oneline` writes and `orvo-fix encode`
// reads: every field in wire order as tag=value, separated by "|". A value that could not stand
// there as it is (a data field's bytes, or a value holding "|" or a line break, or one that
// begins with "hex:") is written as "hex:" and its bytes in lower-case hexadecimal, so that
// encoding the line gives back the very bytes of the message.
#pragma once

#include <string>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"

namespace orvo_fix_tool {

/// Appends the one-line form of the framed message wire to out, with a newline. dictionary tells
/// the data fields; a data field's length may not reach past the body into the trailer. On a
/// malformed field, out is left as it was and the result says where.
orvo::fix::Result write_oneline(std::string_view wire, const orvo::fix::Dictionary& dictionary,
                                std::string& out);

/// Appends the wire bytes of one line of the one-line form to out (a trailing "|" or CR is
/// allowed). 8 comes first; BodyLength and CheckSum are computed afresh, and a 9 given second or
/// a 10 given last is dropped. A data field's length field (dictionary tells which they are;
/// null takes the built-in dictionary of the line's BeginString) is written with the size of the
/// data that follows it, whatever value the line gives it, and is put in before a data field
/// that comes without it. Every other field goes on the wire as given, in its order. On failure
/// out is left as it was and the result names the reason, the byte in the line and the tag.
orvo::fix::Result encode_oneline(std::string_view line, const orvo::fix::Dictionary* dictionary,
                                 std::string& out);

}  // namespace orvo_fix_tool
