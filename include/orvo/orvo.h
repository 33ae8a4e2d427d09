/// @file
/// The whole exported interface of orvo, and the platform stand-ins it uses.
///
/// Family headers can be included one by one; this header includes them all.
#pragma once

#include "orvo/export.h"
#include "orvo/platform/win32.h"

#include "orvo/config.h"
#include "orvo/connection.h"
#include "orvo/digest.h"
#include "orvo/exceptions.h"
#include "orvo/fixdefs.h"
#include "orvo/localization.h"
#include "orvo/message.h"
#include "orvo/modules.h"
#include "orvo/signing.h"
#include "orvo/status.h"
#include "orvo/storage.h"
#include "orvo/thread.h"
#include "orvo/trading.h"
#include "orvo/transport.h"
#include "orvo/utctime.h"
#include "orvo/version.h"
