// LoadLibraryA, GetProcAddress and SetErrorMode over dlopen and dlsym, openModule's search of the
// module folder, and the load-time constructor that records the library's own module handle.
#include "orvo/platform/module.h"
#include "orvo/modules.h"
#include "orvo/platform/win32_names.h"

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/module_handle.h"
#include "platform/module_name.h"

namespace {

std::atomic<UINT> errorMode{0};

// "name" of a bare "name.dll" (no directory), so that code naming the Windows file finds the
// Linux module, libname.so; empty for any other file name.
std::string dllStem(const char* fileName) {
  static constexpr char kSuffix[] = ".dll";
  constexpr std::size_t kSuffixSize = sizeof kSuffix - 1;
  const std::size_t size = std::strlen(fileName);
  if (std::strchr(fileName, '/') != nullptr || size <= kSuffixSize ||
      strcasecmp(fileName + size - kSuffixSize, kSuffix) != 0) {
    return {};
  }
  return std::string(fileName, size - kSuffixSize);
}

// The module folder, "orvo" beside the file the library was loaded from; empty when that file is
// unknown or was named without a directory (never the current directory).
std::string moduleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const char* slash = std::strrchr(info.dli_fname, '/');
  if (slash == nullptr) return {};
  return std::string(info.dli_fname, slash + 1) + "orvo";
}

// libstem.so by the loader's usual search, then, for a plain base name, in the module folder.
orvo::win32::HMODULE openByStem(const std::string& stem) {
  const std::string file = "lib" + stem + ".so";
  if (void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  if (!orvo::detail::isPlainModuleName(stem.c_str())) return nullptr;
  const std::string folder = moduleFolder();
  if (folder.empty()) return nullptr;
  return dlopen((folder + '/' + file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The handle dlopen gives for the object that holds this code; the reference taken to find it
// is dropped at once, so the library stays unloadable by its own loaders.
HMODULE ownModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownModule), &info) == 0 || info.dli_fname == nullptr) {
    return nullptr;
  }
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle;
}

// The library's entry point: records its module handle when the loader maps it, nothing else.
__attribute__((constructor)) void recordOwnModule() {
  orvo::detail::recordModuleHandle(ownModule());
}

}  // namespace

namespace orvo::win32 {

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr || *lpLibFileName == '\0') return nullptr;
  const std::string stem = dllStem(lpLibFileName);
  if (!stem.empty()) return openByStem(stem);
  return dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr) return nullptr;
  // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
  return reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
}

UINT SetErrorMode(UINT uMode) {
  return errorMode.exchange(uMode);
}

}  // namespace orvo::win32

namespace orvo {

win32::HMODULE openModule(const char* name) {
  if (!detail::isPlainModuleName(name)) return nullptr;
  return openByStem(name);
}

}  // namespace orvo
