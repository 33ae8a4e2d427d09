// Route: the way to the server as the connection parameters describe it, checked once.
#pragma once

#include <string>

class ConParams;

namespace orvo::fix::link::detail {

enum class ProxyKind { none, http, socks5 };

struct Endpoint {
  std::string host;
  int port = 0;

  /// "host:port", an IPv6 literal in brackets: the form HTTP CONNECT and messages use.
  std::string text() const;
};

struct Route {
  Endpoint server;
  bool secure = false;
  bool verifyServer = true;
  std::string caFile;  ///< empty: the system's trust store

  ProxyKind proxy = ProxyKind::none;
  Endpoint proxyAt;
  std::string proxyUser;  ///< empty: no proxy authentication
  std::string proxyPassword;
  bool http11 = true;
  std::string realm;

  /// "server h:p", "HTTP proxy h:p" or "SOCKS5 proxy h:p": the hop a message is about.
  std::string serverHop() const;
  std::string proxyHop() const;
  /// The hop that TCP connects to first.
  std::string firstHop() const { return proxy == ProxyKind::none ? serverHop() : proxyHop(); }
  const Endpoint& firstEndpoint() const { return proxy == ProxyKind::none ? server : proxyAt; }
  /// "direct" or the proxy's hop.
  std::string routeText() const;
};

/// Reads and checks the route; throws IllegalRequestException* naming the first bad setting
/// (never quoting a password).
Route readRoute(const ConParams& params, int defaultPort);

}  // namespace orvo::fix::link::detail
