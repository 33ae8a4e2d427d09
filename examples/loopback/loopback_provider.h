// The loopback transport provider: sessions that echo every message back to their sender,
// for trying out clients without a server. Its module exports createTransportProvider.
#pragma once

#include <orvo/kit/provider_base.h>
#include <orvo/orvo.h>

namespace loopback {

class Provider final : public orvo::kit::ProviderBase {
 public:
  Provider();

  void checkParams(const ConParams& params) const override;
  long queryTradingSessions(const ConParams& params, TradingSessionDesc* sessions,
                            long capacity) override;

 protected:
  orvo::kit::SessionBase* makeSession(const ConParams& params, long number) override;
};

}  // namespace loopback
