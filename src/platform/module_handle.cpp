// Storage of the library's own module handle.
#include "platform/module_handle.h"

#include "orvo/platform/win32_names.h"

namespace orvo::detail {
namespace {
// Written once at load, before any caller can run; read without a lock afterwards.
HMODULE ownModule = nullptr;
}  // namespace

void recordModuleHandle(HMODULE module) noexcept {
  ownModule = module;
}

HMODULE moduleHandle() noexcept {
  return ownModule;
}

}  // namespace orvo::detail
