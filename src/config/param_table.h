// Parameter tables: StdHashTable objects whose entries point to malloc'ed value texts that the
// holder of the table owns. Shared by ConParams and UrlElement::getParams.
#pragma once

#include <memory>

#include "common/text.h"
#include "orvo/storage.h"

namespace orvo::detail {

// Frees every value text of the table and empties it. Entries of other types, which a caller may
// have put there against the table's form, are dropped without freeing anything and never throw.
void releaseParamValues(StdHashTable& table) noexcept;

// Owns a parameter table under construction: on the way out it frees the values, then the table.
struct ParamTableDeleter {
  void operator()(StdHashTable* table) const noexcept;
};
using ParamTablePtr = std::unique_ptr<StdHashTable, ParamTableDeleter>;

// Stores value, a malloc'ed text or null, under name and frees the value it replaces. A null name
// stores nothing (value is then freed).
void putParamValue(StdHashTable& table, const char* name, MallocText value);

// Copies of a source table's values, made ahead for a target table that holds exactly the same
// names, so that putting them in later cannot fail: replacing the value of an existing entry
// allocates nothing. What setUrl uses to refill the record's own table in place, the usual case
// of the same parameters given again.
class StagedParamValues {
 public:
  // Copies source's values when target holds the same names (pointer entries, at most a few);
  // false, copying nothing, otherwise. Throws source's GenericException* "Type mismatch" for an
  // entry that is not a pointer, and std::bad_alloc, keeping nothing. Walks both tables' cursors.
  bool prepare(StdHashTable& target, StdHashTable& source);
  // Puts the copies into target, freeing the values they replace. Only after prepare succeeded
  // with this target, and while neither table has changed since.
  void commit(StdHashTable& target) noexcept;

 private:
  static constexpr int kMaxValues = 16;
  MallocText values_[kMaxValues];
  int count_ = 0;
};

// A new table holding a copy of every value of source (an empty table for a null source).
// Throws the table's GenericException* "Type mismatch" for an entry that is not a pointer, after
// freeing whatever it had copied.
ParamTablePtr cloneParamTable(StdHashTable* source);

}  // namespace orvo::detail
