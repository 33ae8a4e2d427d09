// FieldName: the out-of-line part, for names too long to be held inline.
#include "orvo/message/field_name.h"

#include <new>

namespace orvo::detail {

void FieldName::assign(const char* text, std::size_t n) {
  FieldName made;  // built aside: text may point into this name
  if (n <= kInline) {
    std::memcpy(made.bytes_, text, n);
  } else {
    auto* p = static_cast<char*>(::operator new(n + 1));
    std::memcpy(p, text, n);
    p[n] = '\0';
    std::memcpy(made.bytes_, &p, sizeof p);
    made.bytes_[kFlag] = 1;
  }
  swap(made);
}

void FieldName::copyLong(const char* text) {
  const std::size_t n = std::strlen(text);
  auto* p = static_cast<char*>(::operator new(n + 1));
  std::memcpy(p, text, n + 1);
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, &p, sizeof p);
  bytes_[kFlag] = 1;
}

void FieldName::releaseLong() noexcept {
  ::operator delete(heap());
}

}  // namespace orvo::detail
