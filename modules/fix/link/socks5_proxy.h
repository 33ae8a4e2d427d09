// SOCKS5 (RFC 1928) through a proxy, with username/password authentication (RFC 1929).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asio/ip/tcp.hpp"
#include "http_proxy.h"
#include "route.h"

namespace orvo::fix::link::detail {

/// The method offer: "no authentication", and username/password when route has a proxy user.
std::vector<std::uint8_t> socks5Greeting(const Route& route);
/// The username/password request.
std::vector<std::uint8_t> socks5Credentials(const Route& route);
/// CONNECT to route's server: an IPv4 or IPv6 literal as an address, any other host as a name
/// for the proxy to look up.
std::vector<std::uint8_t> socks5ConnectRequest(const Route& route);
/// The words for a reply code of the CONNECT reply.
std::string socks5ReplyText(std::uint8_t code);

/// Runs the exchange over socket (connected to the proxy); done gets null when the tunnel is
/// open, else the failure. done never runs inside this call.
void socks5Connect(asio::ip::tcp::socket& socket, const Route& route, ProxyDone done);

}  // namespace orvo::fix::link::detail
