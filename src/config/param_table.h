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

// A new table holding a copy of every value of source (an empty table for a null source).
// Throws the table's GenericException* "Type mismatch" for an entry that is not a pointer, after
// freeing whatever it had copied.
ParamTablePtr cloneParamTable(StdHashTable* source);

}  // namespace orvo::detail
