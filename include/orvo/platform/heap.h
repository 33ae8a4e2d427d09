/// @file
/// The process heap.
///
/// On Windows these are the system's own, from <windows.h>. Elsewhere this header declares
/// stand-ins with the same signatures over the C allocator, in namespace orvo::win32.
///
/// Ownership: a block from HeapAlloc goes back with HeapFree on the same heap.
/// Threads: any thread may allocate and free.
///
/// Example:
/// @code
///   void* block = HeapAlloc(GetProcessHeap(), 0, size);  // with <orvo/platform/win32_names.h>
///   if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
/// @endcode
#pragma once

#include "orvo/platform/types.h"

#ifndef _WIN32
#include <cstddef>

#include "orvo/export.h"
#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {

using SIZE_T = std::size_t;

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

/// The one heap of the process; never null.
ORVO_API HANDLE GetProcessHeap();
/// A block of dwBytes (a zero-size request gives a valid block), zero-filled with
/// HEAP_ZERO_MEMORY; null when memory runs out or hHeap is not the process heap.
ORVO_API LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
/// Returns a block to the heap; null is accepted. FALSE when hHeap is not the process heap.
ORVO_API BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);

}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
