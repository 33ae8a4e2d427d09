// The loader against a fake module that records every call: arguments, the module handle,
// the buffer contract and the life of the manager.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "orvo/localization.h"
#include "orvo/modules.h"
#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"
#include "runtime/fake_strpack_client.h"
#include "runtime/local_text.h"

namespace {

// The handle the loader gives for the library itself: what its entry point must have recorded.
HMODULE orvoModule() {
  return LoadLibraryA(ORVO_LIBRARY_FILE);
}

}  // namespace

using LocalWrapperWithModule = FakeStrpackTest;

TEST_F(LocalWrapperWithModule, InitPassesItsArgumentsAndTheLibraryHandle) {
  char options[] = "fr";
  ASSERT_TRUE(CLocalWrapper::init("indirect", options));
  const FakeStrpackLog& log = recordedCalls();
  EXPECT_EQ(log.initIndirectCalls, 1);
  EXPECT_STREQ(log.initIndirectArg, "indirect");
  EXPECT_EQ(log.openCalls, 1);
  ASSERT_NE(orvoModule(), nullptr);
  EXPECT_EQ(log.openedModule, orvoModule());
  EXPECT_EQ(log.openOptions, options);
  EXPECT_EQ(log.openFlags, 0);
}

TEST_F(LocalWrapperWithModule, InitWithoutIndirectArgumentSkipsInitIndirect) {
  ASSERT_TRUE(CLocalWrapper::init(nullptr, nullptr));
  EXPECT_EQ(recordedCalls().initIndirectCalls, 0);
  EXPECT_EQ(recordedCalls().openOptions, nullptr);
}

TEST_F(LocalWrapperWithModule, ManagerTextsComeFirstThenDefaults) {
  ASSERT_TRUE(CLocalWrapper::init(nullptr, nullptr));
  EXPECT_STREQ(loadText(kFakeTextId, "Connected to the Server.").get(), kFakeText);
  EXPECT_STREQ(loadText(7001, "Sending request...").get(), "Sending request...");
  EXPECT_STREQ(loadText(7001, nullptr).get(), "String 7001");
  const FakeStrpackLog& log = recordedCalls();
  EXPECT_EQ(log.readCalls, 3);
  EXPECT_EQ(log.readBufferSize, 1024);
  EXPECT_EQ(log.readModule, orvoModule());
}

// A module that fills the buffer without a terminating NUL (issue 6).
TEST_F(LocalWrapperWithModule, CutsAnUnterminatedTextAtTheBufferEnd) {
  ASSERT_TRUE(CLocalWrapper::init(nullptr, nullptr));
  const LocalText text = loadText(kFakeUnterminatedId, "unused");
  EXPECT_EQ(std::string(text.get()), std::string(1023, 'x'));
}

TEST_F(LocalWrapperWithModule, FinalizeClosesButKeepsTheManager) {
  ASSERT_TRUE(CLocalWrapper::init(nullptr, nullptr));
  CLocalWrapper::finalize();
  const FakeStrpackLog& log = recordedCalls();
  EXPECT_EQ(log.closeCalls, 1);
  EXPECT_EQ(log.closedModule, orvoModule());
  EXPECT_STREQ(loadText(kFakeTextId, nullptr).get(), kFakeText);
}

TEST_F(LocalWrapperWithModule, SecondInitReplacesTheManagerWithoutClosingIt) {
  ASSERT_TRUE(CLocalWrapper::init(nullptr, nullptr));
  ASSERT_TRUE(CLocalWrapper::init(nullptr, nullptr));
  EXPECT_EQ(recordedCalls().openCalls, 2);
  EXPECT_EQ(recordedCalls().closeCalls, 0);
}

TEST_F(LocalWrapperWithModule, LangExceptionInSetUpDropsTheManager) {
  fakeStrpackEntry<FakeStrpackThrowEntry>("fakeStrpackThrow")(1);
  EXPECT_FALSE(CLocalWrapper::init(nullptr, nullptr));
  EXPECT_STREQ(loadText(kFakeTextId, "default").get(), "default");
  CLocalWrapper::finalize();
  EXPECT_EQ(recordedCalls().readCalls, 0);
  EXPECT_EQ(recordedCalls().closeCalls, 0);
}

TEST_F(LocalWrapperWithModule, OtherExceptionsReachTheCaller) {
  fakeStrpackEntry<FakeStrpackThrowEntry>("fakeStrpackThrow")(2);
  EXPECT_THROW(CLocalWrapper::init(nullptr, nullptr), std::runtime_error);
}

TEST(ModuleLoading, FindsEntriesByName) {
  HMODULE module = LoadLibraryA("strpack.dll");  // the fake, as libstrpack.so
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "resourceManagerFactory"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "noSuchEntry"), nullptr);
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
}

TEST(ModuleLoading, OpensByBaseNameWhatTheLoaderFinds) {
  HMODULE module = orvo::openModule("strpack");  // the fake, through the test's run path
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, LoadLibraryA("strpack.dll"));
}
