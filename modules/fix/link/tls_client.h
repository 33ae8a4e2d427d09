// The TLS handshake over a connected socket, ending in a TLS Link or the failure; the platform's
// TLS library does it (openssl_client.cpp, schannel_client.cpp) behind one TlsHandshake.
#pragma once

#include <memory>
#include <system_error>

#include "asio/ip/tcp.hpp"
#include "connect.h"
#include "route.h"

namespace orvo::fix::link::detail {

class TlsChannel;
class TlsEngine;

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

/// What the platforms' handshakes share: the socket until the channel takes it, the route, the
/// link's description so far and whom to tell. The route outlives the handshake.
class TlsHandshake : public TlsClient, public std::enable_shared_from_this<TlsHandshake> {
 public:
  TlsHandshake(asio::ip::tcp::socket socket, const Route& route, LinkInfo info,
               ConnectHandler done);
  ~TlsHandshake() override;
  /// Returns a failure to report at once, else starts the handshake, whose end calls done_ once.
  virtual std::unique_ptr<GenericException> start() = 0;
  void cancel() noexcept override;

 protected:
  /// Gives the socket and the engine to a new channel_ and starts its handshake, whose outcome
  /// comes to onHandshake unless the handshake is gone by then.
  void begin(std::unique_ptr<TlsEngine> engine);
  virtual void onHandshake(const std::error_code& error) = 0;

  asio::ip::tcp::socket socket_;  // until the channel takes it
  std::shared_ptr<TlsChannel> channel_;
  const Route& route_;
  LinkInfo info_;
  ConnectHandler done_;
};

/// The platform's handshake, not started yet.
std::shared_ptr<TlsHandshake> makeHandshake(asio::ip::tcp::socket socket, const Route& route,
                                            LinkInfo info, ConnectHandler done);

}  // namespace orvo::fix::link::detail
