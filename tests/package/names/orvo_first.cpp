// orvo's headers come first and leave no macro or global Win32 name behind for the client's own.
#include <orvo/orvo.h>

#if defined(TRUE) || defined(FALSE) || defined(INFINITE) || defined(WAIT_TIMEOUT) || \
    defined(X509_ASN_ENCODING) || defined(szOID_RSA_SHA256RSA) || defined(HEAP_ZERO_MEMORY)
#error "<orvo/orvo.h> defines a Win32 macro in the client's namespace"
#endif

#include "package/names/client_headers.h"
#include "package/names/porting_shim.h"

#include <gtest/gtest.h>

namespace {
// Declared by the client at global scope without conflict: orvo declared nothing there.
struct SYSTEMTIME {
  int clientsOwn;
};
using CERT_CONTEXT = SYSTEMTIME;
int SetEvent(HANDLE) {
  return 42;
}
}  // namespace

TEST(ClientNames, GlobalWin32SpellingsAreTheClients) {
  EXPECT_EQ(SetEvent(nullptr), 42);
  EXPECT_EQ(sizeof(SYSTEMTIME), sizeof(int));
  EXPECT_EQ(sizeof(orvo::win32::SYSTEMTIME), 16u);
  EXPECT_EQ(sizeof(DWORD), sizeof(unsigned long));
  EXPECT_EQ(shimUses(), 1);
}
