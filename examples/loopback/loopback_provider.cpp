#include "loopback_provider.h"

#include <string>

#include "loopback_export.h"
#include "loopback_session.h"
#include "orvo/version.h"

namespace loopback {

Provider::Provider()
    : ProviderBase("loopback",
                   "Loopback transport: every message a session is sent comes back to it",
                   ORVO_VERSION,
                   CAPABILITY_ASYNC_OPEN | CAPABILITY_REQUEST_REPLY | CAPABILITY_TRADING_SESSIONS |
                       CAPABILITY_HEARTBEAT) {}

void Provider::checkParams(const ConParams& params) const {
  checkCommonParams(params);
}

orvo::kit::SessionBase* Provider::makeSession(const ConParams& params, long number) {
  return new Session(registry(), params, "LOOP-" + std::to_string(number));
}

long Provider::queryTradingSessions(const ConParams& params, TradingSessionDesc* sessions,
                                    long capacity) {
  checkParams(params);
  if (sessions != nullptr && capacity > 0) sessions[0] = offeredTradingSession();
  return 1;
}

}  // namespace loopback

extern "C" LOOPBACK_EXPORT ITransportProvider* createTransportProvider(long interfaceVersion) {
  if (interfaceVersion != ITransportProvider::INTERFACE_VERSION) return nullptr;
  try {
    return new loopback::Provider();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
