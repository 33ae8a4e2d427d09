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
#include "orvo/fix/oneline.h"

namespace orvo_fix_tool {

/// The writer is the library's (the transport's message log writes the same form).
using orvo::fix::write_oneline;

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
