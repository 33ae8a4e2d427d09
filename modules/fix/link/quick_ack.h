// Acknowledging what arrived at once instead of up to 40 ms later.
#pragma once

#include "asio/ip/tcp.hpp"
#include "link.h"

namespace orvo::fix::link::detail {

/// Asks the system to acknowledge the data read so far without delay. A peer that does not turn
/// Nagle's algorithm off (proxies among them) holds its second small write until the first is
/// acknowledged, so a delayed acknowledgement puts tens of milliseconds into a round trip of two
/// replies. The system forgets the request after a while: call it after every read. Where the
/// system has no such option it does nothing; it never fails.
void acknowledgeAtOnce(asio::ip::tcp::socket& socket) noexcept;

/// Whether a link's reads ask for that: only a route through a proxy does. A FIX server turns
/// Nagle's algorithm off, and the call costs a system call per read.
inline bool quickAckFor(const LinkInfo& info) {
  return info.route != "direct";
}

}  // namespace orvo::fix::link::detail
