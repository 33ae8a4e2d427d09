// The loopback session: every message it is sent comes back to its message listeners from its
// worker thread, with the status of each step reported to its status listeners.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <orvo/kit/session_base.h>
#include <orvo/orvo.h>

namespace loopback {

// The trading session the loopback offers.
TradingSessionDesc offeredTradingSession();

class Session final : public orvo::kit::SessionBase {
 public:
  using SessionBase::SessionBase;

  void send(const IMessage& message) override;
  IMessage* request(const IMessage& message, unsigned long timeoutMilliseconds) override;
  void ping() override;
  long getTradingSessionCount() const override;
  bool getTradingSession(long index, TradingSessionDesc& out) const override;
  void selectTradingSession(const TradingSessionDesc& tradingSession) override;

 protected:
  void onIdle() override;  // a heartbeat after a silence

 private:
  // Counts the message as sent and, when it can be echoed, as received; false when it cannot.
  bool echo(UniversalMessage& message);
  std::unique_ptr<UniversalMessage> heartbeat() const;

  std::atomic<long> pings_{0};
};

}  // namespace loopback
