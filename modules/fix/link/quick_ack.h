// Acknowledging what arrived at once instead of up to 40 ms later.
#pragma once

#include "asio/ip/tcp.hpp"

namespace orvo::fix::link::detail {

/// Asks the system to acknowledge the data read so far without delay. A peer that does not turn
/// Nagle's algorithm off (proxies among them) holds its second small write until the first is
/// acknowledged, so a delayed acknowledgement puts tens of milliseconds into a round trip of two
/// replies. The system forgets the request after a while: call it after every read. Where the
/// system has no such option it does nothing; it never fails.
void acknowledgeAtOnce(asio::ip::tcp::socket& socket) noexcept;

}  // namespace orvo::fix::link::detail
