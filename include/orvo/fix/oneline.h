/// @file
/// The one-line form of a FIX message: every field in wire order as tag=value, separated by "|".
/// `orvo-fix print --oneline` writes it (with hex escapes, so that `orvo-fix encode` gives back
/// the very bytes) and the FIX transport's message log writes it (with secrets masked); `orvo-fix
/// print` reads both back.
///
/// Threads: a function of its arguments. Never throws but for memory.
#pragma once

#include <string>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"
#include "orvo/fix/export.h"

namespace orvo::fix {

/// How write_oneline writes a message.
struct OnelineOptions {
  /// A value that could not stand in the line as it is (a data field's bytes, a value holding
  /// "|" or a line break, or one that begins with "hex:") is written as "hex:" and its bytes in
  /// lower-case hexadecimal. Off, every value is written as it is (a reader takes a data field
  /// by its length).
  bool hex_escapes = true;
  /// The values of Password 554, NewPassword 925 and RawData 96 (a logon's PIN) are written as
  /// "***"; for a framed message RawDataLength, BodyLength and CheckSum are made afresh, so that
  /// the line still reads as a message.
  bool mask_secrets = false;
};

/// Appends the one-line form of the framed message wire to out, with a newline. dictionary tells
/// the data fields; a data field's length may not reach past the body into the trailer. On a
/// malformed field, out is left as it was and the result says where.
ORVO_FIX_API Result write_oneline(std::string_view wire, const Dictionary& dictionary,
                                  std::string& out, OnelineOptions options = {});

}  // namespace orvo::fix
