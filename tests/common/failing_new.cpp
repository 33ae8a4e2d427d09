#include "common/failing_new.h"

#include <cstdlib>
#include <new>

namespace orvo_test {
long g_allocationsLeft = -1;
long g_liveBlocks = 0;
}  // namespace orvo_test

void* operator new(std::size_t size) {
  if (orvo_test::g_allocationsLeft == 0) throw std::bad_alloc();
  if (orvo_test::g_allocationsLeft > 0) --orvo_test::g_allocationsLeft;
  if (void* p = std::malloc(size != 0 ? size : 1)) {
    ++orvo_test::g_liveBlocks;
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  if (p != nullptr) --orvo_test::g_liveBlocks;
  std::free(p);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
