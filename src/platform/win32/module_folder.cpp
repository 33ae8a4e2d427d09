// openModule on Windows: the system's usual search for name.dll, then the folder of orvo.dll,
// where the packages install the modules beside the library.
#include <windows.h>

#include <string>

#include "orvo/modules.h"
#include "platform/module_handle.h"
#include "platform/module_name.h"

namespace orvo {

win32::HMODULE openModule(const char* name) {
  if (!detail::isPlainModuleName(name)) return nullptr;
  const std::string file = std::string(name) + ".dll";
  if (HMODULE module = LoadLibraryA(file.c_str())) return module;
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(detail::moduleHandle(), path, MAX_PATH);
  if (size == 0 || size >= MAX_PATH) return nullptr;
  const std::string own(path, size);
  const std::size_t separator = own.find_last_of("\\/");
  if (separator == std::string::npos) return nullptr;
  return LoadLibraryA((own.substr(0, separator + 1) + file).c_str());
}

}  // namespace orvo
