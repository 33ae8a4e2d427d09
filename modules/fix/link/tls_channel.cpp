#include "tls_channel.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>

#include <cerrno>
#endif

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "asio/post.hpp"
#include "quick_ack.h"

namespace orvo::fix::link::detail {
namespace {

struct Sent {
  std::size_t bytes = 0;
  bool wouldBlock = false;
  std::error_code error;
};

// One send that never waits (the channel's socket does not block on Windows, see the
// constructor), from any thread: what the socket took, or that it takes nothing now.
template <typename Handle>
Sent sendSome(Handle handle, const char* data, std::size_t size) {
  Sent sent;
#ifdef _WIN32
  const int n = ::send(handle, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
  if (n > 0) {
    sent.bytes = static_cast<std::size_t>(n);
  } else if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
    sent.wouldBlock = true;
  } else {
    sent.error = {n < 0 ? ::WSAGetLastError() : WSAECONNRESET, asio::error::get_system_category()};
  }
#else
  for (;;) {
    const ssize_t n = ::send(handle, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      sent.bytes = static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      sent.wouldBlock = true;
    } else {
      sent.error = {n < 0 ? errno : EPIPE, asio::error::get_system_category()};
    }
    break;
  }
#endif
  return sent;
}

// Ends the pending read from any thread, which then reports the channel's failure.
template <typename Handle>
void stopReading(Handle handle) noexcept {
#ifdef _WIN32
  ::shutdown(handle, SD_BOTH);
  // A pending overlapped receive does not end with the shutdown alone.
  ::CancelIoEx(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), nullptr);  // NOLINT
#else
  ::shutdown(handle, SHUT_RDWR);
#endif
}

}  // namespace

TlsEngine::~TlsEngine() = default;

TlsChannel::TlsChannel(asio::ip::tcp::socket socket, std::unique_ptr<TlsEngine> engine,
                       bool quickAck)
    : socket_(std::move(socket)),
      handle_(socket_.native_handle()),
      quickAck_(quickAck),
      engine_(std::move(engine)) {
#ifdef _WIN32
  // Sends from any thread go straight to the socket and must not wait; Asio's own operations
  // on Windows are overlapped and do not mind.
  std::error_code ignored;
  socket_.non_blocking(true, ignored);
#endif
}

TlsChannel::~TlsChannel() = default;

// ------------------------------------------------------------------ handshake

void TlsChannel::asyncHandshake(std::function<void(const std::error_code&)> done) {
  handshakeDone_ = std::move(done);
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->handshakeStep(); });
}

void TlsChannel::handshakeStep() {
  std::error_code outcome;
  bool needMore = false;
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) {
      outcome = asio::error::operation_aborted;
    } else {
      const TlsEngine::Result step = engine_->handshake();
      sendLocked();  // the next flight, or the alert that says why the handshake failed
      if (step.needMore && !broken_) {
        needMore = true;
      } else if (step.error) {
        outcome = step.error;
      } else {
        outcome = broken_;
      }
    }
  }
  if (!needMore) {
    auto done = std::move(handshakeDone_);
    handshakeDone_ = nullptr;
    done(outcome);
    return;
  }
  socket_.asyncReadSome(asio::buffer(cipher_),
                        [self = shared_from_this()](const std::error_code& error, std::size_t n) {
                          std::error_code failure = error;
                          {
                            const kit::MutexLock lock(self->mutex_);
                            if (!self->open_) {
                              failure = asio::error::operation_aborted;
                            } else if (!error) {
                              failure = self->feedLocked(n);
                            }
                          }
                          if (!failure) return self->handshakeStep();
                          auto done = std::move(self->handshakeDone_);
                          self->handshakeDone_ = nullptr;
                          done(failure);
                        });
}

// ------------------------------------------------------------------ reading

void TlsChannel::asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) {
  Decrypted now;
  bool answered = true;
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) {
      now.error = asio::error::operation_aborted;
    } else if (broken_) {
      now.error = broken_;
    } else if (engine_->buffered()) {
      // The last socket read brought more than one record.
      now = decryptLocked(buffer);
      answered = !now.needMore;
    } else {
      answered = false;
    }
  }
  if (answered) return post(std::move(handler), now.error, now.bytes);
  reading_ = std::move(handler);
  plain_ = buffer;
  readCipher();
}

void TlsChannel::readCipher() {
  // The handler and the buffer wait in the channel: what the socket holds is a pointer alone.
  socket_.asyncReadSome(asio::buffer(cipher_),
                        [self = shared_from_this()](const std::error_code& error, std::size_t n) {
                          self->onCipher(error, n);
                        });
}

void TlsChannel::onCipher(const std::error_code& error, std::size_t bytes) {
  if (quickAck_) acknowledgeAtOnce(socket_);
  Decrypted result;
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) {
      result.error = asio::error::operation_aborted;
    } else if (broken_) {
      result.error = broken_;  // what ended the read: a failed send shut the socket down
    } else if (error) {
      result.error = error;
    } else {
      result.error = feedLocked(bytes);
      if (!result.error) result = decryptLocked(plain_);
    }
  }
  if (result.needMore) return readCipher();
  const IoHandler handler = std::move(reading_);
  handler(result.error, result.bytes);
}

TlsChannel::Decrypted TlsChannel::decryptLocked(asio::mutable_buffer buffer) {
  Decrypted result;
  auto* at = static_cast<char*>(buffer.data());
  std::size_t room = buffer.size();
  while (room > 0) {
    const TlsEngine::Result got = engine_->read(at, room);
    if (got.bytes > 0) {
      at += got.bytes;
      room -= got.bytes;
      result.bytes += got.bytes;
      if (!engine_->buffered()) break;
      continue;
    }
    // Data first; a failure after it shows again on the next read.
    if (result.bytes > 0) break;
    result.needMore = got.needMore;
    result.error = got.error;
    break;
  }
  // Whatever the engine answers meanwhile (an alert, a key update) goes out behind earlier
  // writes.
  sendLocked();
  if (broken_ && result.bytes == 0) {
    result.needMore = false;
    result.error = broken_;
  }
  return result;
}

// ------------------------------------------------------------------ writing

void TlsChannel::asyncWrite(asio::const_buffer buffer, IoHandler handler) {
  std::error_code failure;
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) {
      failure = asio::error::operation_aborted;
    } else if (broken_) {
      failure = broken_;
    } else {
      failure = encryptLocked(buffer);
      if (!failure) {
        sendLocked();
        failure = broken_;
        if (!failure && sent_ < produced_) {
          waiter_ = Waiter{produced_, buffer.size(), std::move(handler)};
          return;
        }
      }
    }
  }
  post(std::move(handler), failure, failure ? 0 : buffer.size());
}

bool TlsChannel::writeNow(asio::const_buffer buffer) noexcept {
  const kit::MutexLock lock(mutex_);
  if (!open_ || broken_) return false;
  if (encryptLocked(buffer)) return false;
  sendLocked();  // a failure here shows in the pending read and the next write
  return true;
}

std::error_code TlsChannel::encryptLocked(asio::const_buffer buffer) {
  try {
    return engine_->write(static_cast<const char*>(buffer.data()), buffer.size());
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

std::error_code TlsChannel::feedLocked(std::size_t bytes) {
  try {
    engine_->feed(cipher_, bytes);
    return {};
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

void TlsChannel::sendLocked() {
  try {
    pending_.erase(0, pendingStart_);
    pendingStart_ = 0;
    produced_ += engine_->drain(pending_);
  } catch (const std::bad_alloc&) {
    brokenLocked(std::make_error_code(std::errc::not_enough_memory));
  }
  if (broken_ || !open_) return;
  while (pendingStart_ < pending_.size()) {
    const Sent n =
        sendSome(handle_, pending_.data() + pendingStart_, pending_.size() - pendingStart_);
    if (n.bytes > 0) {
      pendingStart_ += n.bytes;
      sent_ += n.bytes;
    } else if (n.wouldBlock) {
      if (waitingWritable_) return;
      // The io_context's thread writes the rest once the socket can take more.
      waitingWritable_ = true;
      asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (!self->isOpen()) return;
        self->socket_.async_wait(asio::socket_base::wait_write,
                                 [self](const std::error_code& error) { self->onWritable(error); });
      });
      return;
    } else {
      return brokenLocked(n.error);
    }
  }
  pending_.clear();
  pendingStart_ = 0;
}

void TlsChannel::onWritable(const std::error_code& error) {
  std::optional<Waiter> done;
  {
    const kit::MutexLock lock(mutex_);
    waitingWritable_ = false;
    if (!open_) return;  // close() answered the write
    if (error) {
      brokenLocked(error);
    } else {
      sendLocked();
    }
    if (waiter_ && !broken_ && sent_ >= waiter_->end) done.swap(waiter_);
  }
  if (done) done->handler({}, done->bytes);
}

void TlsChannel::brokenLocked(const std::error_code& error) {
  if (broken_) return;
  broken_ = error;
  pending_.clear();
  pendingStart_ = 0;
  // Ends the pending read, which reports this failure.
  stopReading(handle_);
  if (waiter_) {
    post(std::move(waiter_->handler), error, 0);
    waiter_.reset();
  }
}

void TlsChannel::post(IoHandler handler, const std::error_code& error, std::size_t bytes) {
  asio::post(socket_.get_executor(),
             [handler = std::move(handler), error, bytes] { handler(error, bytes); });
}

// ------------------------------------------------------------------ closing

void TlsChannel::close() noexcept {
  std::optional<Waiter> aborted;
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) return;
    // What a send from another thread left over is the last the session wrote: the socket may
    // still take it before the end.
    if (!broken_ && pendingStart_ < pending_.size()) {
      (void)sendSome(handle_, pending_.data() + pendingStart_, pending_.size() - pendingStart_);
    }
    open_ = false;
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    aborted.swap(waiter_);
  }
  if (aborted) post(std::move(aborted->handler), asio::error::operation_aborted, 0);
}

bool TlsChannel::isOpen() const noexcept {
  const kit::MutexLock lock(mutex_);
  return open_;
}

}  // namespace orvo::fix::link::detail
