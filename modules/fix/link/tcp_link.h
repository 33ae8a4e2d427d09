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

namespace orvo::fix::link::detail {

/// Owns the socket. Pending operations keep the socket alive, so the link may go first.
///
/// Reading takes one system call per arrival where it can: after a read that left the socket
/// empty (it did not fill the buffer), the next read waits for readiness and only then reads,
/// instead of trying a read that would answer "nothing yet" first. That relies on the io_context
/// being run by one thread, which starts the wait before it polls again. Only a route through a
/// proxy asks for immediate acknowledgements (see quick_ack.h); a FIX server turns Nagle's
/// algorithm off and needs none.
class TcpLink final : public Link {
 public:
  TcpLink(asio::ip::tcp::socket socket, LinkInfo info)
      : Link(std::move(info)), tcp_(std::make_shared<Tcp>(std::move(socket))) {
    tcp_->quickAck = this->info().route != "direct";
#ifndef _WIN32
    std::error_code ignored;
    tcp_->socket.non_blocking(true, ignored);  // the read after a wait must not block
#endif
  }
  ~TcpLink() override {
    close();
  }

  void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) override {
#ifndef _WIN32
    if (tcp_->drained) {
      readWhenReady(tcp_, buffer, std::move(handler));
      return;
    }
#endif
    tcp_->socket.async_read_some(buffer, [keep = tcp_, buffer, handler = std::move(handler)](
                                             const std::error_code& error, std::size_t bytes) {
      finishRead(*keep, buffer, error, bytes, handler);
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

  bool isOpen() const noexcept override {
    return !tcp_->closed;
  }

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
    asio::ip::tcp::socket socket;
    bool closed = false;
    bool quickAck = false;  // acknowledge each read at once (a proxy may hold data back)
    bool drained = false;   // the last read left nothing behind
  };

  static void finishRead(Tcp& tcp, asio::mutable_buffer buffer, const std::error_code& error,
                         std::size_t bytes, const IoHandler& handler) {
    if (tcp.quickAck) acknowledgeAtOnce(tcp.socket);
    tcp.drained = !error && bytes < buffer.size();
    handler(outcome(tcp, error), bytes);
  }

#ifndef _WIN32
  static void readWhenReady(const std::shared_ptr<Tcp>& tcp, asio::mutable_buffer buffer,
                            IoHandler handler) {
    tcp->socket.async_wait(
        asio::socket_base::wait_read,
        [keep = tcp, buffer, handler = std::move(handler)](const std::error_code& waited) mutable {
          if (waited) {
            handler(outcome(*keep, waited), 0);
            return;
          }
          std::error_code error;
          const std::size_t bytes = keep->socket.read_some(buffer, error);
          if (error == asio::error::would_block || error == asio::error::try_again) {
            readWhenReady(keep, buffer, std::move(handler));  // readiness without data
            return;
          }
          finishRead(*keep, buffer, error, bytes, handler);
        });
  }
#endif

  // Every platform reports an operation that close() ended the same way (Windows has several
  // codes for it).
  static std::error_code outcome(const Tcp& tcp, const std::error_code& error) {
    if (error && tcp.closed) return asio::error::operation_aborted;
    return error;
  }

  std::shared_ptr<Tcp> tcp_;
};

}  // namespace orvo::fix::link::detail
