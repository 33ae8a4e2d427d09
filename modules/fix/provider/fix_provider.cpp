#include "fix_provider.h"

#include <cstring>
#include <string>

#include <orvo/kit/open_token.h>
#include <orvo/kit/session_helpers.h>
#include <orvo/version.h>
#include "fix_session.h"
#include "io_pool.h"
#include "link/connect.h"
#include "orvo_fix_transport_export.h"
#include "session/settings.h"

namespace orvo::fix::transport {
namespace {

// The URL parser reads "HOST:" and "HOST:0" as port 0 (a URL without a port has none, -1); here
// that is a mistake to name rather than a reason to connect to the default port.
void refuseZeroPort(const ConParams& params) {
  if (params.getPort() != 0) return;
  const std::string why =
      "the FIX URL names no usable port after the host (empty or 0): give FIX:HOST:PORT, or "
      "leave out the ':' for port " +
      std::to_string(kDefaultPort);
  throw new IllegalRequestException(why.c_str());
}

}  // namespace

FixProvider::FixProvider() : registry_(std::make_shared<Registry>()) {
  registry_->provider = this;
}

FixProvider::~FixProvider() {
  shutdown();
  const orvo::kit::MutexLock lock(registry_->mutex);
  registry_->provider = nullptr;
}

const char* FixProvider::getName() const {
  return "FIX";
}

const char* FixProvider::getDescription() const {
  return "FIX 4.4 (and FIX.4.2, FIXT.1.1) initiator sessions over TCP";
}

long FixProvider::getVersion() const {
  return ORVO_VERSION;  // the package's version, which this module ships in
}

long FixProvider::getInterfaceVersion() const {
  return ITransportProvider::INTERFACE_VERSION;
}

long FixProvider::getProtocolCount() const {
  return 1;
}

const char* FixProvider::getProtocol(long index) const {
  return index == 0 ? ISessionStatus::CONNECT_TCP : nullptr;
}

bool FixProvider::acceptsUrl(const char* url) const {
  if (url == nullptr) return false;
  try {
    ConParams params;
    params.setUrl(url, false, nullptr);
    return namesFixProvider(params.getTransportProvider()) && !params.getUseHttp() &&
           params.getHost() != nullptr && *params.getHost() != '\0';
  } catch (GenericException* e) {
    delete e;
    return false;
  }
}

bool FixProvider::hasCapability(long capability) const {
  long served = CAPABILITY_ASYNC_OPEN | CAPABILITY_REQUEST_REPLY | CAPABILITY_SUBSCRIPTIONS |
                CAPABILITY_TRADING_SESSIONS | CAPABILITY_HEARTBEAT | CAPABILITY_RECONNECT |
                CAPABILITY_PROXY;
  if (link::tlsAvailable()) served |= CAPABILITY_SECURE;
  return capability != 0 && (capability & ~served) == 0;
}

int FixProvider::getDefaultPort(bool /*secure*/) const {
  return kDefaultPort;
}

void FixProvider::checkParams(const ConParams& params) const {
  refuseZeroPort(params);
  readSettings(params);
  link::check(params, kDefaultPort);
}

FixSession* FixProvider::newSession(const ConParams& params) {
  refuseZeroPort(params);
  Settings settings = readSettings(params);
  link::PreparedRoute route = link::prepareRoute(params, kDefaultPort);
  const orvo::kit::MutexLock lock(registry_->mutex);
  if (registry_->shutDown) throw new IllegalRequestException("the FIX provider has been shut down");
  if (registry_->pool == nullptr) registry_->pool = makeIoPool(settings.ioThreads);
  auto* session = new FixSession(
      registry_, registry_->pool, params, std::move(settings), std::move(route),
      "FIX-" + std::to_string(++registry_->lastSessionNumber), registry_->defaultTimeout);
  registry_->sessions.push_back(session);
  return session;
}

ITransportSession* FixProvider::createSession(const ConParams& params) {
  return newSession(params);
}

ITransportSession* FixProvider::openSession(const ConParams& params, IMessageListener* messages,
                                            ISessionStatusListener* statuses) {
  FixSession* session = newSession(params);
  session->addMessageListener(messages);
  session->addStatusListener(statuses);
  return orvo::kit::openOrRelease(session);
}

IOpenToken* FixProvider::beginOpen(const ConParams& params, IMessageListener* messages,
                                   ISessionStatusListener* statuses) {
  FixSession* session = newSession(params);
  session->addMessageListener(messages);
  session->addStatusListener(statuses);
  try {
    return new kit::OpenToken(session);
  } catch (...) {
    session->release();
    throw;
  }
}

long FixProvider::getSessionCount() const {
  const orvo::kit::MutexLock lock(registry_->mutex);
  return static_cast<long>(registry_->sessions.size());
}

ITransportSession* FixProvider::findSession(const char* sessionId) {
  if (sessionId == nullptr) return nullptr;
  const orvo::kit::MutexLock lock(registry_->mutex);
  for (FixSession* session : registry_->sessions) {
    if (std::strcmp(session->getSessionId(), sessionId) == 0 && session->tryAddRef()) {
      return session;
    }
  }
  return nullptr;
}

void FixProvider::closeAllSessions() {
  std::vector<FixSession*> sessions;
  {
    const orvo::kit::MutexLock lock(registry_->mutex);
    for (FixSession* session : registry_->sessions) {
      // One whose last reference is gone is closing in its destructor already.
      if (session->tryAddRef()) sessions.push_back(session);
    }
  }
  for (FixSession* session : sessions) {
    session->close();
    session->release();
  }
}

void FixProvider::setDefaultTimeout(unsigned long milliseconds) {
  if (milliseconds == 0) throw new IllegalRequestException("a timeout of 0 ms fails every wait");
  const orvo::kit::MutexLock lock(registry_->mutex);
  registry_->defaultTimeout = milliseconds;
}

unsigned long FixProvider::getDefaultTimeout() const {
  const orvo::kit::MutexLock lock(registry_->mutex);
  return registry_->defaultTimeout;
}

long FixProvider::queryTradingSessions(const ConParams& params, TradingSessionDesc* /*sessions*/,
                                       long /*capacity*/) {
  checkParams(params);
  throw new IllegalRequestException(
      "a FIX server names its trading sessions only after a logon: log a session on and read "
      "getTradingSessionCount and getTradingSession");
}

void FixProvider::shutdown() {
  {
    const orvo::kit::MutexLock lock(registry_->mutex);
    registry_->shutDown = true;
  }
  closeAllSessions();
}

}  // namespace orvo::fix::transport

extern "C" ORVO_FIX_TRANSPORT_EXPORT ITransportProvider* createTransportProvider(
    long interfaceVersion) {
  if (interfaceVersion != ITransportProvider::INTERFACE_VERSION) return nullptr;
  try {
    return new orvo::fix::transport::FixProvider();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
