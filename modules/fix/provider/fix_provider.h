// FixProvider: the FIX transport provider ("FIX", URLs FIX:host:port) behind
// ITransportProvider. It makes FixSession objects and keeps the list of those alive.
//
// Ownership: the client owns the provider (delete); sessions are reference counted and may
// outlive it (their getProvider() is then null).
// Threads: every operation from any thread.
#pragma once

#include <memory>

#include <orvo/orvo.h>

#include "fix_registry.h"

namespace orvo::fix::transport {

class FixProvider final : public ITransportProvider {
 public:
  FixProvider();
  ~FixProvider() override;

  const char* getName() const override;
  const char* getDescription() const override;
  long getVersion() const override;
  long getInterfaceVersion() const override;
  long getProtocolCount() const override;
  const char* getProtocol(long index) const override;
  bool acceptsUrl(const char* url) const override;
  bool hasCapability(long capability) const override;
  int getDefaultPort(bool secure) const override;
  void checkParams(const ConParams& params) const override;
  ITransportSession* createSession(const ConParams& params) override;
  ITransportSession* openSession(const ConParams& params, IMessageListener* messages,
                                 ISessionStatusListener* statuses) override;
  IOpenToken* beginOpen(const ConParams& params, IMessageListener* messages,
                        ISessionStatusListener* statuses) override;
  long getSessionCount() const override;
  ITransportSession* findSession(const char* sessionId) override;
  void closeAllSessions() override;
  void setDefaultTimeout(unsigned long milliseconds) override;
  unsigned long getDefaultTimeout() const override;
  long queryTradingSessions(const ConParams& params, TradingSessionDesc* sessions,
                            long capacity) override;
  void shutdown() override;

 private:
  FixSession* newSession(const ConParams& params);

  std::shared_ptr<Registry> registry_;
};

}  // namespace orvo::fix::transport
