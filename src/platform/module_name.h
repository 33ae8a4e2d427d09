// The base names openModule accepts, on every platform.
#pragma once

namespace orvo::detail {

// True for a plain base name: 1 to 200 ASCII letters, digits, '_', '-' and '.', starting with a
// letter or digit, so that the name can never leave the folder it is looked for in.
bool isPlainModuleName(const char* name) noexcept;

}  // namespace orvo::detail
