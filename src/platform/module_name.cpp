// The base names openModule accepts.
#include "platform/module_name.h"

#include <cstddef>

namespace orvo::detail {
namespace {

constexpr std::size_t kMaxModuleName = 200;

bool isAlphanumeric(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isPlainModuleName(const char* name) noexcept {
  if (name == nullptr || !isAlphanumeric(name[0])) return false;
  std::size_t size = 0;
  for (; name[size] != '\0'; ++size) {
    const char c = name[size];
    if (size == kMaxModuleName) return false;
    if (!isAlphanumeric(c) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace orvo::detail
