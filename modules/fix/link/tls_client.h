// The TLS handshake over a connected socket, ending in a TLS Link or the failure.
#pragma once

#include <memory>

#include "asio/ip/tcp.hpp"
#include "connect.h"
#include "route.h"

namespace orvo::fix::link::detail {

class TlsClient {
 public:
  virtual ~TlsClient();
  /// Closes the socket under the handshake; done then reports the failure it sees.
  virtual void cancel() noexcept = 0;
};

/// Starts the client handshake over socket (already through any proxy) and calls done once on the
/// socket's io_context. info is the link's description so far (server, route).
std::shared_ptr<TlsClient> startTls(asio::ip::tcp::socket socket, const Route& route,
                                    const LinkInfo& info, const ConnectHandler& done);

}  // namespace orvo::fix::link::detail
