/// @file
/// The calling thread's last error: GetLastError and SetLastError, and the codes that the
/// CryptoAPI stand-ins report through them.
///
/// On Windows these are the system's own, from <windows.h>. Elsewhere the library supplies
/// stand-ins with the same signatures in namespace orvo::win32, over a value of each thread.
/// PFXImportCertStore sets the value when it fails, so that a caller can say why:
///
/// | code | the file |
/// |---|---|
/// | ERROR_INVALID_PASSWORD | does not open with the password (a wrong password, or damage that
/// cannot be told from one) | | CRYPT_E_BAD_ENCODE | is not a PKCS #12 file: empty, truncated or
/// damaged | | NTE_BAD_ALGID | needs an algorithm this system lacks (the older RC2 and 3DES form
/// without OpenSSL's legacy provider) | | ERROR_NOT_ENOUGH_MEMORY | could not be read for lack of
/// memory |
///
/// Example:
/// @code
///   HCERTSTORE store = PFXImportCertStore(&blob, password, 0);  ///< with
///   <orvo/platform/win32_names.h> if (store == nullptr && GetLastError() ==
///   ERROR_INVALID_PASSWORD) { /* ask again */ }
/// @endcode
#pragma once

#include "orvo/platform/types.h"

#ifndef _WIN32
#include "orvo/export.h"
#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {

inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_PASSWORD = 86;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD CRYPT_E_BAD_ENCODE = 0x80092002;

/// The last error set on the calling thread; 0 when none was.
ORVO_API DWORD GetLastError();
/// Sets the calling thread's last error.
ORVO_API void SetLastError(DWORD dwErrCode);

}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
