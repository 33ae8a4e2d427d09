// StreamLink: the Link over an Asio stream: plain TCP (TLS has a link of its own, tls_channel.h).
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

/// The plain stream: the TCP socket itself.
struct PlainStream {
  explicit PlainStream(asio::ip::tcp::socket s) : socket(std::move(s)) {}
  asio::ip::tcp::socket& stream() { return socket; }
  asio::ip::tcp::socket& lowest() { return socket; }
  asio::ip::tcp::socket socket;
  bool closed = false;
};

/// Stream is PlainStream or another holder with stream() (what to read and write), lowest() (the
/// TCP socket under it) and closed. Pending operations keep the holder alive, so the link may go
/// first.
template <class Stream>
class StreamLink final : public Link {
 public:
  StreamLink(std::shared_ptr<Stream> stream, LinkInfo info)
      : Link(std::move(info)), stream_(std::move(stream)) {}
  ~StreamLink() override { close(); }

  void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) override {
    stream_->stream().async_read_some(buffer, [keep = stream_, handler = std::move(handler)](
                                                  const std::error_code& error, std::size_t bytes) {
      acknowledgeAtOnce(keep->lowest());
      handler(outcome(*keep, error), bytes);
    });
  }

  void asyncWrite(asio::const_buffer buffer, IoHandler handler) override {
    asio::async_write(stream_->stream(), buffer,
                      [keep = stream_, handler = std::move(handler)](const std::error_code& error,
                                                                     std::size_t bytes) {
                        handler(outcome(*keep, error), bytes);
                      });
  }

  void close() noexcept override {
    if (stream_->closed) return;
    stream_->closed = true;
    std::error_code ignored;
    stream_->lowest().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_->lowest().close(ignored);
  }

  bool isOpen() const noexcept override { return !stream_->closed; }

  bool tryWriteNow(asio::const_buffer buffer, std::size_t& written) noexcept override {
    written = 0;
#ifdef _WIN32
    // The socket is not in non-blocking mode there: a send could wait.
    (void)buffer;
    return false;
#else
    if (stream_->closed) return false;
    const ssize_t done = ::send(stream_->lowest().native_handle(), buffer.data(), buffer.size(),
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (done > 0) written = static_cast<std::size_t>(done);
    return done >= 0 || errno == EAGAIN || errno == EWOULDBLOCK;
#endif
  }

 private:
  // Every platform reports an operation that close() ended the same way (Windows has several
  // codes for it).
  static std::error_code outcome(const Stream& stream, const std::error_code& error) {
    if (error && stream.closed) return asio::error::operation_aborted;
    return error;
  }

  std::shared_ptr<Stream> stream_;
};

}  // namespace orvo::fix::link::detail
