// GetLastError and SetLastError over a value of each thread.
#include "orvo/platform/last_error.h"

namespace orvo::win32 {
namespace {
thread_local DWORD lastError = 0;
}  // namespace

DWORD GetLastError() {
  return lastError;
}

void SetLastError(DWORD dwErrCode) {
  lastError = dwErrCode;
}

}  // namespace orvo::win32
