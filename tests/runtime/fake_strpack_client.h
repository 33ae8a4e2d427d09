// Test-side access to the loaded fake localisation module.
#pragma once

#include <gtest/gtest.h>

#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"
#include "runtime/fake_strpack.h"

// An entry of the loaded fake module, cast to its type; null when the module lacks it.
template <class Entry>
Entry fakeStrpackEntry(const char* name) {
  using AnyFunction = void (*)();
  return reinterpret_cast<Entry>(
      reinterpret_cast<AnyFunction>(GetProcAddress(LoadLibraryA("strpack.dll"), name)));
}

inline FakeStrpackLog& recordedCalls() {
  return *fakeStrpackEntry<FakeStrpackLogEntry>("fakeStrpackLog")();
}

// Each test starts from a clean record, so that the tests also pass when run in one process.
class FakeStrpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recordedCalls() = FakeStrpackLog{};
    if (auto setThrow = fakeStrpackEntry<FakeStrpackThrowEntry>("fakeStrpackThrow")) setThrow(0);
  }
};
