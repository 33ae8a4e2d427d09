/// @file
/// Run-time loading of modules: LoadLibraryA, GetProcAddress, SetErrorMode.
///
/// On Windows these are the system's own, from <windows.h>. Elsewhere the library supplies
/// stand-ins with the same signatures over dlopen and dlsym, in namespace orvo::win32. A bare
/// file name of the form "name.dll" is looked up as "libname.so" by the dynamic loader's usual
/// search (LD_LIBRARY_PATH, the caller's run path, the loader cache, the system directories),
/// then in the module folder where the packages install plug-in modules (<orvo/modules.h>);
/// any other name, with or without a directory, goes to the loader unchanged.
///
/// Ownership: a loaded module stays loaded; these stand-ins offer no way to unload it.
/// Threads: safe to call from any thread. The error mode is one process-wide value.
///
/// Example (with <orvo/platform/win32_names.h>):
/// @code
///   const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
///   HMODULE module = LoadLibraryA("strpack.dll");  // libstrpack.so on Linux
///   SetErrorMode(previous);
///   if (module != nullptr) FARPROC entry = GetProcAddress(module, "resourceManagerFactory");
/// @endcode
#pragma once

#include "orvo/platform/types.h"

#ifndef _WIN32
#include <cstdint>

#include "orvo/export.h"
#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {

using UINT = unsigned int;
/// Entries come back untyped; the caller casts to the entry's real function type.
using FARPROC = std::intptr_t (*)();

inline constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
inline constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

/// The module of that file name, loaded if it is not yet; null when it cannot be loaded
/// (a null or empty name included).
ORVO_API HMODULE LoadLibraryA(LPCSTR lpLibFileName);
/// The exported entry of that name; null when the module does not export it or either
/// argument is null.
ORVO_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
/// Sets the process error mode and returns the previous one. Nothing here shows dialogs, so
/// the mode is only recorded, for code that reads it back.
ORVO_API UINT SetErrorMode(UINT uMode);

}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
