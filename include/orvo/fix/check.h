/// @file
/// A message checked against its dictionary: the required fields of its type (in each entry of
/// its repeating groups too) and the values of its enumerated fields. The client façade checks
/// what it sends with it, and `orvo-fix check --strict` what it reads.
///
/// Ownership: the problems are values. Threads: any number of threads may check different
/// messages; a message is read with its own cursors, so one check per message at a time.
#pragma once

#include <memory>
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
  /// The values of enumerated fields too (a message built with the typed vocabulary's named
  /// values has them right by construction).
  bool values = true;
};

/// Checks messages against one dictionary. What each message type requires, and which fields
/// are enumerated, is worked out once, when the checker is made, so that a check costs a lookup
/// per required field and one walk over the message's fields.
/// Threads: a made checker is immutable; any number of threads may use it at once (a message is
/// read with its own cursors, so one check per message at a time).
class ORVO_FIX_API MessageChecker {
 public:
  /// Shares dictionary's tables (a Dictionary copy is cheap).
  explicit MessageChecker(const Dictionary& dictionary);
  ~MessageChecker();
  MessageChecker(const MessageChecker&) noexcept;
  MessageChecker& operator=(const MessageChecker&) noexcept;

  /// The problems of message, required fields first, then values in field order; empty when
  /// there are none. The message type comes from field 35.
  std::vector<FieldProblem> check(const IFieldGroup& message, CheckOptions options = {}) const;

 private:
  struct Plan;
  std::shared_ptr<const Plan> plan_;
};

/// MessageChecker(dictionary).check(message, options), for a message now and then.
ORVO_FIX_API std::vector<FieldProblem> check_message(const IFieldGroup& message,
                                                     const Dictionary& dictionary,
                                                     CheckOptions options = {});

}  // namespace orvo::fix
