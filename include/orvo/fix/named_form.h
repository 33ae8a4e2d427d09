/// @file
/// The named form of a FIX message, for people reading it (`orvo-fix print --names`, the FIX
/// transport's message log with FIX_LOG_NAMES): one field a line in wire order, each field and
/// value named from the dictionary where it names them ("OrdStatus(39)=FILLED(2)"), the fields of
/// a repeating group's entries indented two spaces by nesting, an unknown tag bare ("5000=u"),
/// a data field's bytes as "hex:" and their hexadecimal digits.
///
/// Threads: any number at once; the dictionary may be shared.
///
/// Example:
/// @code
///   std::string text;
///   if (orvo::fix::write_named(wire, orvo::fix::Dictionary::fix44(), text))
///   std::puts(text.c_str());
/// @endcode
#pragma once

#include <string>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"
#include "orvo/fix/export.h"

namespace orvo::fix {

/// Appends the named form of the framed message wire to out, its layout (the groups) from
/// dictionary. On a malformed field the result says where, and out holds the fields before it.
/// Throws std::bad_alloc only.
ORVO_FIX_API Result write_named(std::string_view wire, const Dictionary& dictionary,
                                std::string& out);

}  // namespace orvo::fix
