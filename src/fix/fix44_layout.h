// The built-in FIX 4.4 layout (internal): the fields, standard header and trailer and message
// layouts that Dictionary::fix44() and its siblings are made from.
#pragma once

#include "orvo/fix/dictionary.h"

namespace orvo::fix::detail {

// Adds the FIX 4.4 fields, header, trailer and messages to builder, which has no layout open.
void add_fix44_layout(DictionaryBuilder& builder);

}  // namespace orvo::fix::detail
