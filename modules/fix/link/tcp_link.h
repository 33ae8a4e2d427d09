// TcpLink: the Link over a plain TCP socket (TLS has a link of its own, tls_channel.h).
#pragma once

#include <memory>
#include <utility>

#ifndef _WIN32
#include <sys/socket.h>

#include <cerrno>
#endif

#include "asio/ip/tcp.hpp"
#include "asio/write.hpp"
#include "link.h"
#include "quick_ack.h"
#include "reading_socket.h"

namespace orvo::fix::link::detail {

/// Owns the socket. Pending operations keep the socket alive, so the link may go first.
///
/// Only a route through a proxy asks for immediate acknowledgements (see quick_ack.h): a FIX
/// server turns Nagle's algorithm off and needs none. Reads go through ReadingSocket, which waits
/// without trying the socket first after a read that emptied it.
class TcpLink final : public Link {
 public:
  TcpLink(asio::ip::tcp::socket socket, LinkInfo info)
      : Link(std::move(info)), tcp_(std::make_shared<Tcp>(std::move(socket))) {
    tcp_->quickAck = quickAckFor(this->info());
  }
  ~TcpLink() override { close(); }

  void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) override {
    // The handler waits in Tcp, so that the one passed on holds a pointer alone and is stored
    // without an allocation.
    tcp_->reader = std::move(handler);
    tcp_->socket.asyncReadSome(buffer,
                               [keep = tcp_](const std::error_code& error, std::size_t bytes) {
                                 if (keep->quickAck) acknowledgeAtOnce(keep->socket);
                                 const IoHandler handler = std::move(keep->reader);
                                 handler(outcome(*keep, error), bytes);
                               });
  }

  void asyncWrite(asio::const_buffer buffer, IoHandler handler) override {
    asio::async_write(tcp_->socket, buffer,
                      [keep = tcp_, handler = std::move(handler)](const std::error_code& error,
                                                                  std::size_t bytes) {
                        handler(outcome(*keep, error), bytes);
                      });
  }

  void close() noexcept override {
    if (tcp_->closed) return;
    tcp_->closed = true;
    std::error_code ignored;
    tcp_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    tcp_->socket.close(ignored);
  }

  bool isOpen() const noexcept override { return !tcp_->closed; }

  bool tryWriteNow(asio::const_buffer buffer, std::size_t& written) noexcept override {
    written = 0;
#ifdef _WIN32
    // The socket is not in non-blocking mode there: a send could wait.
    (void)buffer;
    return false;
#else
    if (tcp_->closed) return false;
    const ssize_t done = ::send(tcp_->socket.native_handle(), buffer.data(), buffer.size(),
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (done > 0) written = static_cast<std::size_t>(done);
    return done >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
#endif
  }

 private:
  struct Tcp {
    explicit Tcp(asio::ip::tcp::socket s) : socket(std::move(s)) {}
    ReadingSocket socket;
    IoHandler reader;  // the pending read's
    bool closed = false;
    bool quickAck = false;  // acknowledge each read at once (a proxy may hold data back)
  };

  // Every platform reports an operation that close() ended the same way (Windows has several
  // codes for it).
  static std::error_code outcome(const Tcp& tcp, const std::error_code& error) {
    if (error && tcp.closed) return asio::error::operation_aborted;
    return error;
  }

  std::shared_ptr<Tcp> tcp_;
};

}  // namespace orvo::fix::link::detail
