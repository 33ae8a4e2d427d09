/*
 * Turns FIX URLs and connection parameters into sessions that share one pool of I/O threads. The
 * exported factory at the end makes the provider, acceptsUrl screens a URL by its shape, and
 * checkParams throws on unusable settings. createSession takes a number under the registry's
 * mutex, then makeSession repeats the port check, reads the settings and route, and builds the
 * session on an io_context from the pool. The registry's mutex and the pool's are held one after
 * the other here, not nested.
 */
#include "fix_provider.h"

#include <string>

#include <orvo/cxx/result.h>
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
void refuse_zero_port(const ConParams& params) {
  if (params.getPort() != 0) return;
  const std::string why =
      "the FIX URL names no usable port after the host (empty or 0): give FIX:HOST:PORT, or "
      "leave out the ':' for port " +
      std::to_string(kDefaultPort);
  // Exceptions are thrown as pointers, so a handler that catches by reference would not match.
  throw new IllegalRequestException(why.c_str());
}

long served_capabilities() {
  long served =
      ITransportProvider::CAPABILITY_ASYNC_OPEN | ITransportProvider::CAPABILITY_REQUEST_REPLY |
      ITransportProvider::CAPABILITY_SUBSCRIPTIONS |
      ITransportProvider::CAPABILITY_TRADING_SESSIONS | ITransportProvider::CAPABILITY_HEARTBEAT |
      ITransportProvider::CAPABILITY_RECONNECT | ITransportProvider::CAPABILITY_PROXY;
  // The build decides this bit: tlsAvailable() is true in tls_client.cpp and false in
  // tls_unavailable.cpp.
  if (link::tlsAvailable()) served |= ITransportProvider::CAPABILITY_SECURE;
  return served;
}

}  // namespace

FixProvider::FixProvider()
    : ProviderBase("FIX", "FIX 4.4 (and FIX.4.2, FIXT.1.1) initiator sessions over TCP",
                   ORVO_VERSION,  // the package's version, which this module ships in
                   served_capabilities()) {}

FixProvider::~FixProvider() {
  shutdown();  // the sessions close while the provider is whole
}

bool FixProvider::acceptsUrl(const char* url) const {
  if (url == nullptr) return false;
  ConParams params;
  // A URL that fails to parse gives false instead of an exception. Port 0 is not tested here;
  // checkParams and makeSession refuse it with an explanation.
  if (orvo::catchException([&] { params.setUrl(url, false, nullptr); })) return false;
  return namesFixProvider(params.getTransportProvider()) && !params.getUseHttp() &&
         params.getHost() != nullptr && *params.getHost() != '\0';
}

int FixProvider::getDefaultPort(bool /*secure*/) const {
  return kDefaultPort;
}

void FixProvider::checkParams(const ConParams& params) const {
  refuse_zero_port(params);
  readSettings(params);
  link::check(params, kDefaultPort);
}

ITransportSession* FixProvider::createSession(const ConParams& params) {
  long number = 0;
  {
    const kit::MutexLock lock(registry()->mutex);
    if (registry()->shutDown) {
      throw new IllegalRequestException("the FIX provider has been shut down");
    }
    // The number is spent even if makeSession throws: after 4, a failed call uses up 5 and the
    // next session is FIX-6.
    number = ++registry()->lastSessionNumber;
  }
  return makeSession(params, number);
}

kit::SessionBase* FixProvider::makeSession(const ConParams& params, long number) {
  refuse_zero_port(params);
  Settings settings = readSettings(params);
  // Settings and route come before the pool, so refused parameters do not create one.
  link::PreparedRoute route = link::prepareRoute(params, kDefaultPort);
  std::shared_ptr<IoPool> pool;
  {
    const kit::MutexLock lock(pool_mutex_);
    // Only the session that creates the pool sets its size: if the first asks for 2 threads and a
    // later one for 8, the pool made for 2 stays.
    if (pool_ == nullptr) pool_ = makeIoPool(settings.ioThreads);
    pool = pool_;
  }
  // Needs its own statement: as an argument below, it could run after pool was moved from.
  asio::io_context& io = pool->assign();
  return new FixSession(registry(), std::move(pool), io, params, std::move(settings),
                        std::move(route), "FIX-" + std::to_string(number));
}

long FixProvider::queryTradingSessions(const ConParams& params, TradingSessionDesc* /*sessions*/,
                                       long /*capacity*/) {
  // Bad parameters are reported first; good ones still end in the exception below.
  checkParams(params);
  throw new IllegalRequestException(
      "a FIX server names its trading sessions only after a logon: log a session on and read "
      "getTradingSessionCount and getTradingSession");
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
