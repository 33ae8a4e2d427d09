#include "config/param_table.h"

#include <cstdlib>
#include <cstring>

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
  // Both tables walk in the order of their names, so the same names meet in step.
  void* mine = target.firstElement();
  int staged = 0;
  for (void* at = source.firstElement(); at != nullptr; at = source.nextElement()) {
    // Read through the cursor first, so that a foreign entry throws "Type mismatch".
    const char* const value = static_cast<const char*>(source.getPointer());
    if (mine == nullptr || target.getType() != DATATYPE_POINTER ||
        std::strcmp(source.getName(), target.getName()) != 0) {
      for (int i = 0; i < staged; ++i) values_[i].reset();
      return false;
    }
    values_[staged++] = MallocText(dupText(value));
    mine = target.nextElement();
  }
  count_ = staged;
  return true;
}

void StagedParamValues::commit(StdHashTable& target) noexcept {
  int i = 0;
  for (void* at = target.firstElement(); at != nullptr && i < count_;
       at = target.nextElement(), ++i) {
    void* const replaced = target.getPointer();
    target.put(target.getName(), static_cast<void*>(values_[i].release()));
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
