// The process heap over the C allocator.
#include "orvo/platform/heap.h"
#include "orvo/platform/win32_names.h"

#include <cstdlib>

namespace {
int processHeap;  // only its address is used, as the heap's handle
}  // namespace

namespace orvo::win32 {

HANDLE GetProcessHeap() {
  return &processHeap;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (hHeap != &processHeap) return nullptr;
  const SIZE_T size = dwBytes != 0 ? dwBytes : 1;
  return (dwFlags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(1, size) : std::malloc(size);
}

BOOL HeapFree(HANDLE hHeap, DWORD /*dwFlags*/, LPVOID lpMem) {
  if (hHeap != &processHeap) return FALSE;
  std::free(lpMem);
  return TRUE;
}

}  // namespace orvo::win32
