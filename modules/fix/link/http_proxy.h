// HTTP CONNECT (RFC 9110 section 9.3.6) through a proxy, with Basic authentication.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "asio/ip/tcp.hpp"
#include "route.h"

class GenericException;

namespace orvo::fix::link::detail {

/// The CONNECT request for route's server, HTTP/1.1 or 1.0 as route says, with a Basic
/// Proxy-Authorization header when route has a proxy user.
std::string httpConnectRequest(const Route& route);

/// What a proxy answered, read from its status line and headers.
struct HttpAnswer {
  bool wellFormed = false;
  int status = 0;
  std::string reason;  ///< printable ASCII only, at most 80 characters
  std::string
      realm;  ///< from a Basic challenge (Proxy- or WWW-Authenticate), printable, may be empty
};

/// Parses head, the answer up to and including the empty line. Never throws for any input.
HttpAnswer parseHttpAnswer(std::string_view head);

using ProxyDone = std::function<void(std::unique_ptr<GenericException> failure)>;

/// Sends the CONNECT request over socket (connected to the proxy) and reads the answer; done
/// gets null when the tunnel is open, else the failure. done never runs inside this call.
void httpConnect(asio::ip::tcp::socket& socket, const Route& route, const ProxyDone& done);

}  // namespace orvo::fix::link::detail
