// Code ported from Windows opts in to the global spellings and compiles unchanged.
#include <orvo/orvo.h>
#include <orvo/platform/win32_names.h>

#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

#if defined(TRUE) || defined(INFINITE)
#error "the global spellings are typed values, not macros"
#endif

static_assert(std::is_same_v<decltype(TRUE), const BOOL>, "constants carry their Win32 type");
static_assert(std::is_same_v<decltype(WAIT_TIMEOUT), const DWORD>, "constants carry their type");
static_assert(std::is_same_v<::DWORD, orvo::win32::DWORD>, "one DWORD, two spellings");

TEST(ClientNames, OptInHeaderGivesTheWindowsSpellings) {
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);
  EXPECT_EQ(SetEvent(stop), TRUE);
  EXPECT_EQ(WaitForSingleObject(stop, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(CloseHandle(stop), TRUE);

  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
  EXPECT_STREQ(szOID_RSA_SHA256RSA, "1.2.840.113549.1.1.11");
  EXPECT_EQ(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0x00010001u);
}
