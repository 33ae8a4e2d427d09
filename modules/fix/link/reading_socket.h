// ReadingSocket: a connected TCP socket whose reads cost one system call per wait.
//
// Asio's own read tries the socket before it waits, and after a read that found data it tries
// again at the next read, even when that read emptied the socket: in a round trip (an order
// out, its reports back) that try finds nothing every time. Waiting first instead re-arms the
// poll, a system call of the same price. This socket's read knows that a read which did not fill
// the buffer emptied the socket, so the next one waits in the poll straight away, and it is
// registered for reading only, so the acknowledgements of what it sends do not wake the poll.
// The result is send, wait, receive per round trip; reads that fill the buffer still try again
// before they wait, as more may be there.
//
// That needs Asio's epoll reactor. Elsewhere (Windows, a build with another reactor) the read is
// Asio's async_read_some.
//
// Ownership: as asio::ip::tcp::socket; a pending read's handler often owns the socket's owner,
// which is what keeps the socket alive until the handler has run.
// Threads: as asio::ip::tcp::socket: the thread that runs its io_context.
#pragma once

#include <cstddef>
#include <memory>
#include <system_error>

#include "asio/ip/tcp.hpp"
#include "link.h"

namespace orvo::fix::link::detail {

class ReadingSocket : public asio::ip::tcp::socket {
 public:
  /// Takes socket's connection, which must be open and connected; nothing may be pending on it.
  explicit ReadingSocket(asio::ip::tcp::socket&& socket);
  ~ReadingSocket();
  ReadingSocket(const ReadingSocket&) = delete;
  ReadingSocket& operator=(const ReadingSocket&) = delete;

  /// As async_read_some: at least one byte, as many as there are up to buffer's size; handler
  /// runs once, never inside this call, with eof when the peer closed, operation_aborted after
  /// close(). At most one read at a time; buffer stays valid until handler runs.
  void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler);

  /// True where reads take the one-call way above (a test's way to know what it measures).
  static bool readsWithoutTry() noexcept;

 private:
  struct ReadOp;
  std::shared_ptr<ReadOp> read_;  // reused by every read; also held while one is pending
};

}  // namespace orvo::fix::link::detail
