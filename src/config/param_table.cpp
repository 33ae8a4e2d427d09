#include "config/param_table.h"

#include <cstdlib>

namespace orvo::detail {

void releaseParamValues(StdHashTable& table) noexcept {
  // getType() at the cursor does not throw, so a foreign entry cannot cut the walk short.
  for (void* at = table.firstElement(); at != nullptr; at = table.nextElement()) {
    if (table.getType() == DATATYPE_POINTER) std::free(table.getPointer());
  }
  table.clear();
}

void ParamTableDeleter::operator()(StdHashTable* table) const noexcept {
  releaseParamValues(*table);
  delete table;
}

void putParamValue(StdHashTable& table, const char* name, MallocText value) {
  if (name == nullptr) return;
  // getPointer by name answers null for an entry of another type, which put then replaces.
  void* const replaced = table.getPointer(name);
  table.put(name, static_cast<void*>(value.get()));
  static_cast<void>(value.release());  // the table holds it now
  std::free(replaced);
}

bool StagedParamValues::prepare(StdHashTable& target, StdHashTable& source) {
  const int count = source.size();
  if (count > kMaxValues || count != target.size()) return false;
  int staged = 0;
  for (void* at = source.firstElement(); at != nullptr; at = source.nextElement()) {
    // Read through the cursor first, so that a foreign entry throws "Type mismatch".
    const char* const value = static_cast<const char*>(source.getPointer());
    const char* const name = source.getName();
    if (target.getType(name) != DATATYPE_POINTER) {
      for (int i = 0; i < staged; ++i) values_[i].reset();
      return false;
    }
    names_[staged] = name;
    values_[staged] = MallocText(dupText(value));
    ++staged;
  }
  count_ = staged;
  return true;
}

void StagedParamValues::commit(StdHashTable& target) noexcept {
  for (int i = 0; i < count_; ++i) {
    void* const replaced = target.getPointer(names_[i]);
    target.put(names_[i], static_cast<void*>(values_[i].release()));
    std::free(replaced);
  }
  count_ = 0;
}

ParamTablePtr cloneParamTable(StdHashTable* source) {
  ParamTablePtr clone(new StdHashTable);
  if (source == nullptr) return clone;
  for (void* at = source->firstElement(); at != nullptr; at = source->nextElement()) {
    // Read through the cursor so that a foreign entry throws "Type mismatch"; the clone, with
    // the values copied so far, is then released on the way out.
    const char* const value = static_cast<const char*>(source->getPointer());
    MallocText copy(dupText(value));
    clone->put(source->getName(), static_cast<void*>(copy.get()));  // names are unique here
    static_cast<void>(copy.release());
  }
  return clone;
}

}  // namespace orvo::detail
