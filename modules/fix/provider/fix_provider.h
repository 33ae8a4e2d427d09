// FixProvider: the FIX transport provider ("FIX", URLs FIX:host:port) behind
// ITransportProvider, on the provider kit's ProviderBase. The kit keeps the live sessions, the
// default timeout, opening and shutting down; the provider reads a session's settings (once, at
// createSession) and runs every session on its pool of I/O threads (FIX_IO_THREADS of the first
// session, made for it).
//
// Ownership: the client owns the provider (delete); sessions are reference counted and may
// outlive it (their getProvider() is then null), and share the pool with it.
// Threads: every operation from any thread.
#pragma once

#include <memory>

#include <orvo/kit/mutex.h>
#include <orvo/kit/provider_base.h>
#include <orvo/orvo.h>

namespace orvo::fix::transport {

class IoPool;

class FixProvider final : public kit::ProviderBase {
 public:
  FixProvider();
  ~FixProvider() override;

  // The provider's name, no HTTP, a host: what a FIX URL is; the settings are checkParams'.
  bool acceptsUrl(const char* url) const override;
  int getDefaultPort(bool secure) const override;
  void checkParams(const ConParams& params) const override;
  // Reads the settings once, in makeSession (the kit's createSession would check them first).
  ITransportSession* createSession(const ConParams& params) override;
  long queryTradingSessions(const ConParams& params, TradingSessionDesc* sessions,
                            long capacity) override;

 protected:
  kit::SessionBase* makeSession(const ConParams& params, long number) override;

 private:
  kit::Mutex pool_mutex_;
  std::shared_ptr<IoPool> pool_ ORVO_GUARDED_BY(pool_mutex_);
};

}  // namespace orvo::fix::transport
