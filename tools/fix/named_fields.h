// The named form of a FIX message that `orvo-fix print --names` writes: one field a line in wire
// order, each field and value named from the dictionary where it names them
// ("OrdStatus(39)=FILLED(2)"), the fields of a repeating group's entries indented by nesting.
#pragma once

#include <string>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"

namespace orvo_fix_tool {

/// Appends the named form of the framed message wire, which decodes with dictionary, to out. A
/// data field's bytes are written as "hex:" and their hexadecimal digits. On a malformed field
/// the result says where, and out holds the fields before it.
orvo::fix::Result write_named(std::string_view wire, const orvo::fix::Dictionary& dictionary,
                              std::string& out);

}  // namespace orvo_fix_tool
