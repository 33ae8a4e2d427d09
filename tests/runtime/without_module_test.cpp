// The loader when no localisation module can be found: every text falls back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvo/localization.h"
#include "orvo/modules.h"
#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"
#include "runtime/local_text.h"

TEST(LocalWrapperWithoutModule, InitFailsAndRestoresTheErrorMode) {
  SetErrorMode(SEM_NOOPENFILEERRORBOX);
  EXPECT_FALSE(CLocalWrapper::init("de", nullptr));
  EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_NOOPENFILEERRORBOX));
}

TEST(LocalWrapperWithoutModule, ServesTheDefaultOrTheNumber) {
  ASSERT_FALSE(CLocalWrapper::init(nullptr, nullptr));
  struct Case {
    unsigned short id;
    const char* defaultText;
    const char* expected;
  };
  const Case cases[] = {
      {7001, "Sending request...", "Sending request..."},
      {7001, "", ""},
      {65535, nullptr, "String 65535"},
      {0, nullptr, "String 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_STREQ(loadText(c.id, c.defaultText).get(), c.expected);
  }
}

TEST(LocalWrapperWithoutModule, EveryTextIsASeparateCopy) {
  char defaultText[] = "Request sent.";
  LocalText first = loadText(7005, defaultText);
  LocalText second = loadText(7005, defaultText);
  EXPECT_NE(first.get(), defaultText);
  EXPECT_NE(first.get(), second.get());
  defaultText[0] = 'X';
  first.reset();
  EXPECT_STREQ(second.get(), "Request sent.");
}

TEST(LocalWrapperWithoutModule, FinalizeWithoutManagerIsHarmless) {
  CLocalWrapper::finalize();
  EXPECT_FALSE(CLocalWrapper::init("de", nullptr));
  CLocalWrapper::finalize();
  EXPECT_STREQ(loadText(9, nullptr).get(), "String 9");
}

TEST(ModuleLoading, RejectsWhatCannotBeLoaded) {
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA("strpack.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("/nonexistent/libstrpack.so"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "initIndirect"), nullptr);
  EXPECT_EQ(orvo::openModule("strpack"), nullptr);
}

// Only a plain base name is looked for; anything that could name another folder is refused.
TEST(ModuleLoading, OpensOnlyPlainBaseNames) {
  const std::string tooLong(201, 'a');
  const char* const refused[] = {
      nullptr,    "",   "../orvo/strpack", "orvo/strpack", "/tmp/strpack",
      ".strpack", "..", "strpack\\x",      "str pack",     tooLong.c_str()};
  for (const char* name : refused) {
    SCOPED_TRACE(name == nullptr ? "(null)" : name);
    EXPECT_EQ(orvo::openModule(name), nullptr);
  }
}
