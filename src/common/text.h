// Internal text helpers shared by every subsystem.
//
// Texts the library hands to a caller to keep are malloc blocks (the caller frees them), and
// objects keep private heap copies of the texts they are given. These helpers make both kinds
// of copy in one place: they never return a half-made copy and throw std::bad_alloc when memory
// runs out.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace orvo::detail {

// Deleter that calls a C library release function; one template serves every C handle.
template <auto Free>
struct CallFree {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};

inline void freeText(void* p) noexcept {
  std::free(p);
}
using MallocText = std::unique_ptr<char, CallFree<&freeText>>;

// A malloc copy of text, or null when text is null. Throws std::bad_alloc.
char* dupText(const char* text);

// A malloc copy of the first size bytes of data, NUL-terminated. Throws std::bad_alloc.
char* dupText(const char* data, std::size_t size);

// Makes field a malloc copy of text (null for null) and frees what it held. The copy comes
// first, so text may point into the field's own value; on std::bad_alloc the field is unchanged.
void replaceText(char*& field, const char* text);

}  // namespace orvo::detail
