/*
 * Moves a connected socket into a TlsChannel and brings the handshake's outcome back to
 * onHandshake; startTls drives it, and the platform's subclass supplies start() and the engine for
 * begin().
 */
#include "tls_client.h"

#include <utility>

#include "orvo/exceptions.h"
#include "quick_ack.h"
#include "tls_channel.h"

namespace orvo::fix::link {

bool tlsAvailable() noexcept {
  return true;
}

namespace detail {

TlsClient::~TlsClient() = default;

TlsHandshake::TlsHandshake(asio::ip::tcp::socket socket, const Route& route, LinkInfo info,
                           ConnectHandler done)
    : socket_(std::move(socket)), route_(route), info_(std::move(info)), done_(std::move(done)) {}

TlsHandshake::~TlsHandshake() = default;

void TlsHandshake::cancel() noexcept {
  // Once begin() has moved socket_ away, only the channel can close the connection.
  if (channel_) return channel_->close();
  std::error_code ignored;
  socket_.close(ignored);
}

void TlsHandshake::begin(std::unique_ptr<TlsEngine> engine) {
  channel_ =
      std::make_shared<TlsChannel>(std::move(socket_), std::move(engine), quickAckFor(info_));
  // Held by the channel only through this: the connector owns the handshake.
  std::weak_ptr<TlsHandshake> weak = shared_from_this();
  // A shared_ptr captured here would form a cycle, handshake to channel to stored callback and
  // back, while the handshake is pending.
  channel_->asyncHandshake([weak](const std::error_code& e) {
    if (auto self = weak.lock()) self->onHandshake(e);
  });
}

std::shared_ptr<TlsClient> startTls(asio::ip::tcp::socket socket, const Route& route,
                                    const LinkInfo& info, const ConnectHandler& done) {
  std::shared_ptr<TlsHandshake> handshake = makeHandshake(std::move(socket), route, info, done);
  // An immediate failure runs done before startTls returns, and the returned handshake is still
  // non-null.
  if (std::unique_ptr<GenericException> failure = handshake->start()) {
    handshake->cancel();
    done(nullptr, std::move(failure));
  }
  return handshake;
}

}  // namespace detail
}  // namespace orvo::fix::link
