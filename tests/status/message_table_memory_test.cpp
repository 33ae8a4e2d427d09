// Exhausted memory while the message table fills: initMessageTable reports every entry it could
// not make, entry 0 included. glibc's malloc is interposed, hence an executable of its own.
#include <gtest/gtest.h>

#include <cstddef>

#include "orvo/status.h"

extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {
long g_failingMalloc = -1;  // the number of the malloc call to fail, counted from 0; -1: none
}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (g_failingMalloc == 0) {
    g_failingMalloc = -1;
    return nullptr;
  }
  if (g_failingMalloc > 0) --g_failingMalloc;
  return __libc_malloc(size);
}

namespace {

TEST(MessageTableMemory, AnyEntryLeftOutMakesTheFillFail) {
  ASSERT_TRUE(GenericSessionStatus::initMessageTable());
  for (long failing = 0; failing < 64; ++failing) {
    SCOPED_TRACE(failing);
    g_failingMalloc = failing;
    const bool complete = GenericSessionStatus::initMessageTable();
    g_failingMalloc = -1;
    bool allThere = true;
    for (int code = 0; code <= 21; ++code) {
      allThere = allThere && GenericSessionStatus::getStatusMessage(code) != nullptr;
    }
    EXPECT_EQ(complete, allThere);
  }
  // The first allocation is entry 0's "".
  g_failingMalloc = 0;
  EXPECT_FALSE(GenericSessionStatus::initMessageTable());
  g_failingMalloc = -1;
  GenericSessionStatus::clearMessageTable();
}

}  // namespace
