/// @file
/// A message checked against its dictionary: the required fields of its type (in each entry of
/// its repeating groups too) and the values of its enumerated fields. The client façade checks
/// what it sends with it, and `orvo-fix check --strict` what it reads.
///
/// Ownership: the problems are values. Threads: any number of threads may check different
/// messages; a message is read with its own cursors, so one check per message at a time.
#pragma once

#include <string>
#include <vector>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/export.h"
#include "orvo/message.h"

namespace orvo::fix {

/// One thing wrong with a message.
struct FieldProblem {
  enum class Kind {
    unknown_message,     ///< the dictionary knows no message of this type
    missing,             ///< a required field is absent
    not_in_enumeration,  ///< the value is none of the field's named values
  };
  Kind kind = Kind::missing;
  int tag = 0;       ///< the field at fault; 35 for an unknown message type
  std::string text;  ///< "NewOrderSingle lacks OrdType (40)"
};

/// What check_message looks at.
struct CheckOptions {
  /// Also the standard header and trailer (for a message read off the wire; a message about to
  /// be sent has its header filled by the session).
  bool header = false;
};

/// The problems of message against dictionary, in field order; empty when there are none. The
/// message type comes from field 35.
ORVO_FIX_API std::vector<FieldProblem> check_message(const IFieldGroup& message,
                                                     const Dictionary& dictionary,
                                                     CheckOptions options = {});

}  // namespace orvo::fix
