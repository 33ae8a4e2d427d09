// LoadLibraryA, GetProcAddress and SetErrorMode over dlopen and dlsym, and the load-time
// constructor that records the library's own module handle.
#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/module_handle.h"

namespace {

std::atomic<UINT> errorMode{0};

// "name.dll" without a directory becomes "libname.so", so that code naming the Windows file
// finds the Linux module through the loader's usual search.
std::string loaderName(const char* fileName) {
  static constexpr char kSuffix[] = ".dll";
  constexpr std::size_t kSuffixSize = sizeof kSuffix - 1;
  const std::size_t size = std::strlen(fileName);
  if (std::strchr(fileName, '/') != nullptr || size <= kSuffixSize ||
      strcasecmp(fileName + size - kSuffixSize, kSuffix) != 0) {
    return fileName;
  }
  return "lib" + std::string(fileName, size - kSuffixSize) + ".so";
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
  return dlopen(loaderName(lpLibFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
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
