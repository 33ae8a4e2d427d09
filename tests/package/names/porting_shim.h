// What code ported from Windows often carries: its own Win32 spellings as typedefs and macros.
// None of them may clash with orvo's headers, whichever comes first.
#pragma once

#include <unistd.h>

typedef unsigned long DWORD;  // wider than orvo's 32-bit DWORD on LP64, on purpose
typedef void* HANDLE;
typedef const char* LPCSTR;
#define TRUE 1
#define FALSE 0
#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0
#define WAIT_TIMEOUT 258L
#define X509_ASN_ENCODING 1
#define szOID_RSA_SHA256RSA "1.2.840.113549.1.1.11"
#define Sleep(ms) usleep((ms)*1000)
#define CloseHandle(h) (static_cast<void>(h), TRUE)
#define GetSystemTime(st) shimSystemTime(st)

inline int shimUses() {
  return Sleep(0) + CloseHandle(nullptr);
}
