/// @file
/// Every platform stand-in the library uses: the real Win32 and CryptoAPI on Windows, the
/// library's own layer in namespace orvo::win32 elsewhere. Nothing here is declared in the
/// global namespace; <orvo/platform/win32_names.h> brings the global spellings back.
#pragma once

#include "orvo/platform/clock.h"
#include "orvo/platform/heap.h"
#include "orvo/platform/last_error.h"
#include "orvo/platform/module.h"
#include "orvo/platform/sync.h"
#include "orvo/platform/types.h"
#include "orvo/platform/wincrypt.h"
