// A module found in the module folder beside the library, where no loader search path leads.
#include <gtest/gtest.h>

#include "orvo/modules.h"
#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"

namespace {

int callProbe(HMODULE module) {
  using AnyFunction = void (*)();
  using ProbeEntry = int (*)();
  auto probe = reinterpret_cast<ProbeEntry>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, "orvoFolderProbe")));
  return probe == nullptr ? -1 : probe();
}

}  // namespace

TEST(ModuleFolder, OpensAModuleByBaseNameAndByItsWindowsName) {
  HMODULE module = orvo::openModule("orvo_folder_probe");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(callProbe(module), 42);
  EXPECT_EQ(LoadLibraryA("orvo_folder_probe.dll"), module);
  EXPECT_EQ(orvo::openModule("orvo_folder_probe_missing"), nullptr);
}
