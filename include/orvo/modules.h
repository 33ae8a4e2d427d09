/// @file
/// Plug-in modules by name: where they are installed, and how the library opens one.
///
/// Transport modules and the localisation module are loaded at run time. They are installed in a
/// folder of their own, the module folder, never in the public library folder:
///   - Linux: "orvo" beside the library's own file, `/usr/lib/<multiarch>/orvo/` in the Debian
///     packages (`pkg-config --variable=moduledir orvo`; orvo_MODULE_DIR in the CMake package);
///   - Windows: the folder of orvo.dll itself.
///
/// openModule finds a module by its base name, the file name without "lib", ".so" or ".dll":
/// "orvo_fix_transport" opens liborvo_fix_transport.so (orvo_fix_transport.dll on Windows),
/// "strpack" opens libstrpack.so. It asks the platform's usual search first (on Linux the dynamic
/// loader's: LD_LIBRARY_PATH, the program's run path, the loader cache; on Windows the program's
/// folder, the system folders, PATH), so that a build tree, a test or a user can put a module of
/// their own in front; then it looks in the module folder. LoadLibraryA's stand-in does the same
/// for a bare "name.dll" on Linux, and CLocalWrapper::init opens "strpack" this way. A path (any
/// name with a directory) is never searched: LoadLibraryA opens exactly that file.
///
/// Ownership: a module, once opened, stays loaded; nothing here unloads it.
/// Threads: safe to call from any thread.
///
/// Example:
/// @code
///   orvo::win32::HMODULE module = orvo::openModule("orvo_fix_transport");
///   if (module == nullptr) return;  // neither on the search path nor in the module folder
///   auto entry = orvo::win32::GetProcAddress(module, orvo::ITransportProvider::FACTORY_ENTRY);
/// @endcode
#pragma once

#include "orvo/export.h"
#include "orvo/platform/types.h"

namespace orvo {

/// The module of that base name, opened if it is not yet (see the file comment for where it is
/// looked for); null when it is found nowhere, fails to load, or name is not a plain base name:
/// null, empty, longer than 200 characters, not starting with an ASCII letter or digit, or
/// holding anything but those, '_', '-' and '.' (so never a path).
ORVO_API win32::HMODULE openModule(const char* name);

}  // namespace orvo
