// The library's own module handle, recorded once by the entry point when the library is loaded
// and handed to the localisation manager with every call.
#pragma once

#include "orvo/platform/types.h"
#include "orvo/platform/win32_names.h"

namespace orvo::detail {

// Called by the entry point only, before any other code of the library runs.
void recordModuleHandle(HMODULE module) noexcept;
// Null only if the entry point could not find the library's own module.
HMODULE moduleHandle() noexcept;

}  // namespace orvo::detail
