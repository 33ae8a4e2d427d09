// The client's own names come first, then orvo's headers: both sets keep their meaning.
#include "package/names/client_headers.h"
#include "package/names/porting_shim.h"

#include <orvo/orvo.h>

#include <type_traits>

#include <gtest/gtest.h>

static_assert(std::is_same_v<DWORD, unsigned long>, "the shim's DWORD is the client's");
static_assert(std::is_same_v<BOOL, CARD8>, "X11's BOOL is the client's");
static_assert(sizeof(orvo::win32::DWORD) == 4, "orvo's DWORD stays 32 bits");
static_assert(WAIT_TIMEOUT == 258L && INFINITE == 0xFFFFFFFF, "the shim's macros are back");

TEST(ClientNames, ShimMacrosStillWorkAfterOrvoHeaders) {
  EXPECT_EQ(shimUses(), 1);
  EXPECT_EQ(Sleep(0), 0);
  // orvo's own stand-ins are reachable by their qualified names; a name the client made a
  // function-like macro is called in parentheses.
  orvo::win32::HANDLE event = orvo::win32::CreateEventA(nullptr, 1, 0, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(orvo::win32::WaitForSingleObject(event, 0), 0x102u);
  EXPECT_NE((orvo::win32::CloseHandle)(event), 0);
}
