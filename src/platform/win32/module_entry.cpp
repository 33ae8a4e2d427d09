// The library's entry point on Windows: records the module handle at process attach, nothing
// else, and always reports success.
#include <windows.h>

#include "platform/module_handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) orvo::detail::recordModuleHandle(instance);
  return TRUE;
}
