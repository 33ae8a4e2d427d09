/// @file
/// orvo::kit::ProviderBase: the part of a transport provider that every transport shares.
///
/// A provider author derives from ProviderBase, passes its identity to the constructor, and
/// writes makeSession(), which makes the transport's own session (derived from
/// orvo::kit::SessionBase) with the registry(). The base answers everything else:
/// - identity: name, description, version, the interface version, one protocol (CONNECT_TCP),
/// @code
///   the capabilities given, default port 0;
/// @endcode
/// - acceptsUrl() (the URL parsed into ConParams, then checkParams()) and checkParams(): the
/// @code
///   provider's name, compared without regard to ASCII case; a host; HTTP refused unless
///   getProtocol() offers CONNECT_HTTP; secure connections refused without CAPABILITY_SECURE.
///   A refusal names what is wrong and never quotes a password;
/// @endcode
/// - createSession, openSession and beginOpen (an orvo::kit::OpenToken), the list of live
/// @code
///   sessions behind getSessionCount, findSession and closeAllSessions, the default timeout,
///   and shutdown();
/// @endcode
/// - queryTradingSessions throws IllegalRequestException* unless overridden.
/// Override any of these to serve more; call checkCommonParams() from an own checkParams().
///
/// Ownership: the provider and its sessions share a SessionRegistry, so sessions may outlive the
/// provider. The destructor shuts the provider down: it closes the sessions still open, which
/// then answer getProvider() null. When sessions use members of the derived provider, call
/// shutdown() from the derived destructor, before those members go.
/// Threads: every operation may be called from any thread.
///
/// Example:
/// @code
///   class EchoProvider final : public orvo::kit::ProviderBase {
///    public:
///     EchoProvider() : ProviderBase("echo", "Messages come back", 10000, 0) {}
///    protected:
///     orvo::kit::SessionBase* makeSession(const ConParams& params, long number) override {
///       return new EchoSession(registry(), params, "ECHO-" + std::to_string(number));
///     }
///   };
/// @endcode
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "orvo/kit/mutex.h"
#include "orvo/kit/open_token.h"
#include "orvo/kit/session_base.h"
#include "orvo/kit/session_helpers.h"
#include "orvo/status.h"
#include "orvo/trading.h"
#include "orvo/transport.h"

namespace orvo::kit {

class ProviderBase : public ITransportProvider {
 public:
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  ~ProviderBase() override {
    shutDownSessions();  // not virtual here: a derived provider is gone already
    const MutexLock lock(registry_->mutex);
    registry_->provider = nullptr;
  }

  const char* getName() const override { return registry_->name.c_str(); }
  const char* getDescription() const override { return description_.c_str(); }
  long getVersion() const override { return version_; }
  long getInterfaceVersion() const override { return ITransportProvider::INTERFACE_VERSION; }
  long getProtocolCount() const override { return 1; }
  const char* getProtocol(long index) const override {
    return index == 0 ? ISessionStatus::CONNECT_TCP : nullptr;
  }

  /// The URL parsed as ConParams::setUrl does, then checkParams(); false for null and for
  /// anything either refuses. Never throws.
  bool acceptsUrl(const char* url) const override {
    if (url == nullptr) return false;
    try {
      ConParams params;
      params.setUrl(url, false, nullptr);
      checkParams(params);
      return true;
    } catch (GenericException* e) {
      delete e;
      return false;
    } catch (...) {
      return false;
    }
  }

  /// True for a non-zero combination of the capabilities given to the constructor.
  bool hasCapability(long capability) const override {
    return capability != 0 && (capability & ~capabilities_) == 0;
  }
  int getDefaultPort(bool /*secure*/) const override { return 0; }
  void checkParams(const ConParams& params) const override { checkCommonParams(params); }

  /// checkParams(), then makeSession(); IllegalRequestException* once shut down.
  ITransportSession* createSession(const ConParams& params) override {
    checkParams(params);
    long number = 0;
    {
      const MutexLock lock(registry_->mutex);
      if (registry_->shutDown) refuseShutDown();
      number = ++registry_->lastSessionNumber;
    }
    return makeSession(params, number);
  }

  ITransportSession* openSession(const ConParams& params, IMessageListener* messages,
                                 ISessionStatusListener* statuses) override {
    return openOrRelease(createWithListeners(params, messages, statuses));
  }

  IOpenToken* beginOpen(const ConParams& params, IMessageListener* messages,
                        ISessionStatusListener* statuses) override {
    ITransportSession* session = createWithListeners(params, messages, statuses);
    try {
      return new OpenToken(session);
    } catch (...) {
      session->release();
      throw;
    }
  }

  long getSessionCount() const override {
    const MutexLock lock(registry_->mutex);
    return static_cast<long>(registry_->sessions.size());
  }

  ITransportSession* findSession(const char* sessionId) override {
    if (sessionId == nullptr) return nullptr;
    const MutexLock lock(registry_->mutex);
    for (SessionBase* session : registry_->sessions) {
      // A session whose last reference is gone is being destroyed: not handed out again.
      if (session->hasSessionId(sessionId) && session->tryAddRef()) {
        return session;
      }
    }
    return nullptr;
  }

  void closeAllSessions() override { closeSessions(); }

  /// 0 throws IllegalRequestException*: it would fail every wait.
  void setDefaultTimeout(unsigned long milliseconds) override {
    if (milliseconds == 0) throw new IllegalRequestException("a timeout of 0 ms fails every wait");
    const MutexLock lock(registry_->mutex);
    registry_->defaultTimeout = milliseconds;
  }
  unsigned long getDefaultTimeout() const override {
    const MutexLock lock(registry_->mutex);
    return registry_->defaultTimeout;
  }

  long queryTradingSessions(const ConParams& params, TradingSessionDesc* /*sessions*/,
                            long /*capacity*/) override {
    checkParams(params);
    throw new IllegalRequestException(
        ("the " + registry_->name + " transport has no list of trading sessions").c_str());
  }

  /// Refuses new sessions from now on and closes every session. Called again, does nothing new.
  void shutdown() override { shutDownSessions(); }

 protected:
  /// name is what connection URLs start with; version is major * 10000 + minor * 100 + patch;
  /// capabilities are CAPABILITY_ values or'ed together.
  ProviderBase(std::string name, std::string description, long version, long capabilities)
      : registry_(std::make_shared<SessionRegistry>(this, std::move(name))),
        description_(std::move(description)),
        version_(version),
        capabilities_(capabilities) {}

  /// A new session of the transport, made with registry() (its count of 1 goes to the caller).
  /// number counts the provider's sessions from 1, for session identifiers.
  virtual SessionBase* makeSession(const ConParams& params, long number) = 0;

  /// The checks of the default checkParams(), for an own checkParams() to start with.
  void checkCommonParams(const ConParams& params) const {
    const char* provider = params.getTransportProvider();
    if (!namesThisProvider(provider)) {
      throw new IllegalRequestException(("the connection names the transport provider \"" +
                                         std::string(provider != nullptr ? provider : "") +
                                         "\", not \"" + registry_->name + "\"")
                                            .c_str());
    }
    if (params.getUseHttp() && !offersProtocol(ISessionStatus::CONNECT_HTTP)) {
      throw new IllegalRequestException(("the " + registry_->name +
                                         " transport serves TCP connections (" + registry_->name +
                                         ":host:port), not HTTP")
                                            .c_str());
    }
    if (params.getHost() == nullptr || *params.getHost() == '\0') {
      throw new IllegalRequestException("the connection URL names no host");
    }
    if (params.getSecure() && !hasCapability(CAPABILITY_SECURE)) {
      throw new IllegalRequestException(
          ("the " + registry_->name + " transport has no secure connections").c_str());
    }
  }

  /// Whether provider is this provider's name, ignoring the case of ASCII letters.
  bool namesThisProvider(const char* provider) const {
    if (provider == nullptr) return false;
    const std::string& name = registry_->name;
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    std::size_t i = 0;
    for (; provider[i] != '\0' && i < name.size(); ++i) {
      if (lower(provider[i]) != lower(name[i])) return false;
    }
    return provider[i] == '\0' && i == name.size();
  }

  const std::shared_ptr<SessionRegistry>& registry() const { return registry_; }

 private:
  bool offersProtocol(const char* protocol) const {
    for (long i = 0; i < getProtocolCount(); ++i) {
      const char* offered = getProtocol(i);
      if (offered != nullptr && std::strcmp(offered, protocol) == 0) return true;
    }
    return false;
  }

  void closeSessions() {
    std::vector<SessionBase*> sessions;
    {
      const MutexLock lock(registry_->mutex);
      for (SessionBase* session : registry_->sessions) {
        if (session->tryAddRef()) sessions.push_back(session);
      }
    }
    for (SessionBase* session : sessions) {
      session->close();
      session->release();
    }
  }
  void shutDownSessions() {
    {
      const MutexLock lock(registry_->mutex);
      registry_->shutDown = true;
    }
    closeSessions();
  }

  [[noreturn]] void refuseShutDown() const {
    throw new IllegalRequestException(
        ("the " + registry_->name + " provider has been shut down").c_str());
  }

  ITransportSession* createWithListeners(const ConParams& params, IMessageListener* messages,
                                         ISessionStatusListener* statuses) {
    ITransportSession* session = createSession(params);
    session->addMessageListener(messages);
    session->addStatusListener(statuses);
    return session;
  }

  const std::shared_ptr<SessionRegistry> registry_;
  const std::string description_;
  const long version_;
  const long capabilities_;
};

}  // namespace orvo::kit
