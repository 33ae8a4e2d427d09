#include "reading_socket.h"

#include <utility>

#include "asio/detail/config.hpp"

#if defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT)
#define ORVO_LINK_READS_WITHOUT_TRY 1
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "asio/detail/reactor.hpp"
#include "asio/detail/reactor_op.hpp"
#include "asio/execution/context.hpp"
#include "asio/query.hpp"
#endif

namespace orvo::fix::link::detail {

#ifdef ORVO_LINK_READS_WITHOUT_TRY

namespace {

using Reactor = asio::detail::reactor;

Reactor& reactorOf(asio::ip::tcp::socket& socket) {
  return asio::use_service<Reactor>(asio::query(socket.get_executor(), asio::execution::context));
}

}  // namespace

// One read as an operation of Asio's reactor: performed when the poll says the socket is
// readable (or at once, when the last read may have left something behind).
struct ReadingSocket::ReadOp final : asio::detail::reactor_op {
  ReadOp() : reactor_op(asio::error_code(), &ReadOp::perform, &ReadOp::complete) {}

  static status perform(reactor_op* base) {
    auto* op = static_cast<ReadOp*>(base);
    for (;;) {
      const ssize_t got = ::recv(op->socket, op->buffer.data(), op->buffer.size(), 0);
      if (got > 0) {
        op->bytes_transferred_ = static_cast<std::size_t>(got);
        // Less than asked for: the socket is empty now, and the poll says when it is not.
        return op->bytes_transferred_ < op->buffer.size() ? done_and_exhausted : done;
      }
      if (got == 0) {
        op->ec_ = asio::error::eof;
        return done_and_exhausted;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return not_done;
      op->ec_ = asio::error_code(errno, asio::error::get_system_category());
      return done;
    }
  }

  // owner is null when the io_context goes with the read still pending: the handler is only
  // dropped then.
  static void complete(void* owner, asio::detail::operation* base, const asio::error_code&,
                       std::size_t) {
    auto* op = static_cast<ReadOp*>(base);
    // Taken out first: the handler may start the next read with this op, and the op itself
    // goes with the socket once both have let it go.
    const std::shared_ptr<ReadOp> self = std::move(op->self);
    IoHandler handler = std::move(op->handler);
    const std::error_code error = op->ec_;
    const std::size_t bytes = op->bytes_transferred_;
    if (owner != nullptr) handler(error, bytes);
  }

  int socket = -1;
  asio::mutable_buffer buffer;
  IoHandler handler;
  std::shared_ptr<ReadOp> self;  // while pending: the reactor's hold on the op
};

ReadingSocket::ReadingSocket(asio::ip::tcp::socket&& socket)
    : asio::ip::tcp::socket(std::move(socket)), read_(std::make_shared<ReadOp>()) {
  // Registered afresh: the connect registered the socket for writability as well, for good,
  // and then every acknowledgement of a send would wake the poll. A write that has to wait
  // registers it again.
  std::error_code error;
  const asio::ip::tcp protocol = local_endpoint(error).protocol();
  if (error) return;
  const native_handle_type handle = release(error);
  if (error) return;
  assign(protocol, handle, error);
  if (error) {
    ::close(handle);  // the link then reports its reads as failed
    return;
  }
  native_non_blocking(true, error);
}

ReadingSocket::~ReadingSocket() = default;

void ReadingSocket::asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) {
  ReadOp& op = *read_;
  op.socket = native_handle();
  op.buffer = buffer;
  op.handler = std::move(handler);
  op.ec_ = asio::error_code();
  op.bytes_transferred_ = 0;
  op.self = read_;
  Reactor& reactor = reactorOf(*this);
  if (buffer.size() == 0) {
    reactor.post_immediate_completion(&op, false);  // as Asio reads nothing: done at once
    return;
  }
  // A closed socket has no reactor data: the reactor posts bad_descriptor.
  reactor.start_op(Reactor::read_op, op.socket, impl_.get_implementation().reactor_data_, &op,
                   false, true);
}

bool ReadingSocket::readsWithoutTry() noexcept {
  return true;
}

#else

struct ReadingSocket::ReadOp {};

ReadingSocket::ReadingSocket(asio::ip::tcp::socket&& socket)
    : asio::ip::tcp::socket(std::move(socket)) {}

ReadingSocket::~ReadingSocket() = default;

void ReadingSocket::asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) {
  async_read_some(buffer, std::move(handler));
}

bool ReadingSocket::readsWithoutTry() noexcept {
  return false;
}

#endif

}  // namespace orvo::fix::link::detail
