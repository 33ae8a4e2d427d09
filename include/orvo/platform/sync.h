/// @file
/// Events and sleeping: CreateEventA, SetEvent, ResetEvent, CloseHandle, WaitForSingleObject,
/// WaitForMultipleObjects, Sleep.
///
/// On Windows these are the system's own, from <windows.h>. Elsewhere the library supplies
/// stand-ins with the same signatures over std::mutex and std::condition_variable, in namespace
/// orvo::win32. An event is manual-reset (stays signalled until ResetEvent) or auto-reset (one
/// successful wait takes the signal). Only unnamed events are offered: a name cannot be shared
/// with another process here, so CreateEventA with a non-empty name fails rather than hand out
/// an event that nobody else can open.
///
/// Ownership: CreateEventA returns a handle that the caller closes with CloseHandle. A handle is
/// never reused, so a stale or doubly closed handle is reported as an error (FALSE, WAIT_FAILED),
/// not acted on. Closing an event while another thread waits on it ends that wait with
/// WAIT_FAILED.
/// Threads: every function may be called from any thread, on the same handle at the same time.
///
/// Example (with <orvo/platform/win32_names.h>):
/// @code
///   HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // manual reset, not signalled
///   // worker: while (WaitForSingleObject(stop, 100) == WAIT_TIMEOUT) DoSomeWork();
///   // or, with a work event too: HANDLE both[] = {stop, work};
///   //   while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) Work();
///   SetEvent(stop);
///   CloseHandle(stop);
/// @endcode
#pragma once

#include "orvo/platform/types.h"

#ifndef _WIN32
#include "orvo/export.h"
#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {

/// Accepted for the signature's sake; handles here are never inherited and carry no ACL.
typedef struct _SECURITY_ATTRIBUTES {  // NOLINT(bugprone-reserved-identifier): the platform's tag
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;       ///< a timeout without limit
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;  ///< the object was signalled
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102u;   ///< the timeout passed first
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;    ///< the handle is not an open event
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;    ///< the most WaitForMultipleObjects waits on

/// A new event, not signalled unless bInitialState; null when lpName is a non-empty name.
ORVO_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                             BOOL bInitialState, LPCSTR lpName);
/// FALSE when hEvent is not an open event.
ORVO_API BOOL SetEvent(HANDLE hEvent);
/// FALSE when hEvent is not an open event.
ORVO_API BOOL ResetEvent(HANDLE hEvent);
/// FALSE when hObject is not an open event.
ORVO_API BOOL CloseHandle(HANDLE hObject);
/// Waits until the event is signalled (WAIT_OBJECT_0) or dwMilliseconds have passed
/// (WAIT_TIMEOUT); INFINITE waits without limit, 0 only tests.
ORVO_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
/// Waits on nCount events at once (1 to MAXIMUM_WAIT_OBJECTS, no handle twice). With bWaitAll
/// FALSE, until any is signalled: WAIT_OBJECT_0 + the lowest index of a signalled one, whose
/// signal an auto-reset event gives up. With bWaitAll TRUE, until all are signalled at the same
/// time: WAIT_OBJECT_0, and every auto-reset one gives up its signal together. WAIT_TIMEOUT when
/// dwMilliseconds passed first (INFINITE waits without limit, 0 only tests); WAIT_FAILED for a
/// bad count or array, a handle that is not an open event, or one closed during the wait.
ORVO_API DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                      DWORD dwMilliseconds);
/// Suspends the calling thread; 0 gives up the rest of its time slice.
ORVO_API void Sleep(DWORD dwMilliseconds);

}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
