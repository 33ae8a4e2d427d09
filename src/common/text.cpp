#include "common/text.h"

#include <cstring>
#include <new>

namespace orvo::detail {

char* dupText(const char* text) {
  if (text == nullptr) return nullptr;
  return dupText(text, std::strlen(text));
}

char* dupText(const char* data, std::size_t size) {
  auto* copy = static_cast<char*>(std::malloc(size + 1));
  if (copy == nullptr) throw std::bad_alloc();
  if (size != 0) std::memcpy(copy, data, size);
  copy[size] = '\0';
  return copy;
}

void replaceText(char*& field, const char* text) {
  char* const copy = dupText(text);
  std::free(field);
  field = copy;
}

}  // namespace orvo::detail
