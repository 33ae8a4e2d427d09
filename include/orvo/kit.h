/// @file
/// The provider kit: base classes for transport modules (namespace orvo::kit).
///
/// ProviderBase (orvo/kit/provider_base.h) and SessionBase (orvo/kit/session_base.h) implement
/// what every transport shares; the rest of the kit serves providers that write their own:
/// ListenerList (the removal rule), OpenToken (beginOpen on a thread of its own), the status
/// steps and fillStatus (the standard sequence), and the delivery-thread mark. docs/transport.md
/// shows a minimal provider built on it.
#pragma once

#include "orvo/kit/delivery_executor.h"
#include "orvo/kit/delivery_thread.h"
#include "orvo/kit/listener_list.h"
#include "orvo/kit/mutex.h"
#include "orvo/kit/open_token.h"
#include "orvo/kit/provider_base.h"
#include "orvo/kit/session_base.h"
#include "orvo/kit/session_helpers.h"
#include "orvo/kit/status_steps.h"
