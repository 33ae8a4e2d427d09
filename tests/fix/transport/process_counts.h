// What this process holds, counted from /proc (Linux): its threads and its descriptors.
#pragma once

#include <cstddef>
#include <filesystem>

namespace orvo::fix::transport::test {

// How many entries a /proc directory has: "/proc/self/task" (threads), "/proc/self/fd".
inline std::size_t procEntries(const char* directory) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace orvo::fix::transport::test
