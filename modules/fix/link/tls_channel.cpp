/*
 * Runs an OpenSSL client session over a TCP socket, with two memory buffers between them. Received
 * bytes go into in_, where OpenSSL finds them; what OpenSSL writes to out_ is moved by sendLocked
 * into pending_ and from there to the socket, so ciphertext leaves in the order it was produced.
 * Once set up, the session and that queue are used under mutex_, while handlers run after it is
 * released. The first socket write failure stays in broken_ and is what later reads and writes
 * report; close() sets fd_ to -1, which the steps test before going on. The handshake comes first,
 * then one read and one asyncWrite may be pending at a time.
 */
#include "tls_channel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <utility>

#include "asio/post.hpp"
#include "asio/ssl/error.hpp"
#include "quick_ack.h"

namespace orvo::fix::link::detail {
namespace {

// What a failed SSL call reports: the queued OpenSSL error where there is one.
std::error_code sslError(int sslResult, unsigned long queued) {
  if (queued != 0) return {static_cast<int>(queued), asio::error::get_ssl_category()};
  // The peer sent its close notification, an orderly end, so callers see the same eof as on a
  // plain socket.
  if (sslResult == SSL_ERROR_ZERO_RETURN) return asio::error::eof;
  return std::make_error_code(std::errc::protocol_error);
}

constexpr std::size_t kMostPerCall = INT_MAX;  // OpenSSL's calls count in int

}  // namespace

TlsChannel::TlsChannel(asio::ip::tcp::socket socket, SSL* ssl)
    : socket_(std::move(socket)),
      ssl_(ssl),
      in_(BIO_new(BIO_s_mem())),
      out_(BIO_new(BIO_s_mem())),
      fd_(socket_.native_handle()) {
  // A throwing constructor never gets its destructor run, so the SSL object is freed here.
  // BIO_free accepts null, which covers the case where just one of the two was created.
  if (in_ == nullptr || out_ == nullptr) {
    BIO_free(in_);
    BIO_free(out_);
    SSL_free(ssl_);
    throw std::bad_alloc();
  }
  // An empty BIO means "wait for the socket", not the end of the stream.
  BIO_set_mem_eof_return(in_, -1);
  BIO_set_mem_eof_return(out_, -1);
  SSL_set_bio(ssl_, in_, out_);  // the SSL object frees them
}

TlsChannel::~TlsChannel() {
  SSL_free(ssl_);
}

// ------------------------------------------------------------------ handshake

void TlsChannel::asyncHandshake(std::function<void(const std::error_code&)> done) {
  handshakeDone_ = std::move(done);
  SSL_set_connect_state(ssl_);
  // Posted rather than called, so that done cannot run inside asyncHandshake itself.
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->handshakeStep(); });
}

// One round of the handshake: OpenSSL consumes what is in in_, its answer is sent, and then either
// the outcome is reported or a socket read is started whose handler calls this again. In the first
// round in_ is empty, so OpenSSL writes its opening message and asks for input.
void TlsChannel::handshakeStep() {
  std::error_code outcome;
  bool needMore = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
      outcome = asio::error::operation_aborted;
    } else {
      // SSL_get_error also looks at this thread's error queue; an entry left by an earlier call
      // would make a mere wait for input look like a failure.
      ERR_clear_error();
      const int result = SSL_do_handshake(ssl_);
      const int status = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
      const unsigned long queued = ERR_get_error();
      sendLocked();  // the next flight, or the alert that says why the handshake failed
      if (status == SSL_ERROR_WANT_READ && !broken_) {
        needMore = true;
      } else if (status != SSL_ERROR_NONE) {
        outcome = sslError(status, queued);
      } else {
        outcome = broken_;
      }
    }
  }
  if (!needMore) {
    // Taken out of the member before the call, so whatever the callback captured is dropped when
    // this step ends and not kept alive by the channel.
    auto done = std::move(handshakeDone_);
    handshakeDone_ = nullptr;
    done(outcome);
    return;
  }
  socket_.async_read_some(asio::buffer(cipher_),
                          [self = shared_from_this()](const std::error_code& error, std::size_t n) {
                            std::error_code failure = error;
                            {
                              const std::lock_guard<std::mutex> lock(self->mutex_);
                              // A read that completed just before close() still arrives here
                              // without an error; the descriptor shows that the handshake was
                              // aborted.
                              if (self->fd_ < 0) {
                                failure = asio::error::operation_aborted;
                              } else if (!error) {
                                BIO_write(self->in_, self->cipher_, static_cast<int>(n));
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
  // Data already received is served before the socket is asked again: a socket read could wait
  // forever while a complete record sits in memory.
  Decrypted now;
  bool answered = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
      now.error = asio::error::operation_aborted;
    } else if (broken_) {
      now.error = broken_;
    } else if (SSL_has_pending(ssl_) != 0 || BIO_ctrl_pending(in_) > 0) {
      // The last socket read brought more than one record.
      now = decryptLocked(buffer);
      // What was left over may be only part of a record, or a record without application data.
      // Then nothing is answered yet and the socket read below continues with the same buffer.
      answered = !now.needMore;
    } else {
      answered = false;
    }
  }
  if (answered) return post(std::move(handler), now.error, now.bytes);
  readCipher(buffer, std::move(handler));
}

// The caller's buffer and handler travel inside the lambda, which is mutable so that onCipher can
// move the handler on into a further read. Since cipher_ is shared by these reads, a second one
// must not start before the first has ended.
void TlsChannel::readCipher(asio::mutable_buffer buffer, IoHandler handler) {
  socket_.async_read_some(asio::buffer(cipher_),
                          [self = shared_from_this(), buffer, handler = std::move(handler)](
                              const std::error_code& error, std::size_t n) mutable {
                            self->onCipher(error, n, buffer, handler);
                          });
}

void TlsChannel::onCipher(const std::error_code& error, std::size_t bytes,
                          asio::mutable_buffer buffer, IoHandler& handler) {
  acknowledgeAtOnce(socket_);
  Decrypted result;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
      result.error = asio::error::operation_aborted;
    } else if (broken_) {
      result.error = broken_;  // what ended the read: a failed send shut the socket down
    } else if (error) {
      result.error = error;
    } else {
      BIO_write(in_, cipher_, static_cast<int>(bytes));
      result = decryptLocked(buffer);
    }
  }
  // The bytes did not complete a record with data, so the read goes round again without the caller
  // noticing.
  if (result.needMore) return readCipher(buffer, std::move(handler));
  handler(result.error, result.bytes);
}

// Decrypts as much as is buffered and fits. One SSL_read returns data of at most one record, hence
// the loop: with room for 4096 bytes and records of 100 and 200 bytes buffered, the first pass
// leaves room for 3996, the second brings bytes to 300, and the loop ends because nothing is
// pending.
TlsChannel::Decrypted TlsChannel::decryptLocked(asio::mutable_buffer buffer) {
  Decrypted result;
  auto* at = static_cast<char*>(buffer.data());
  std::size_t room = buffer.size();
  while (room > 0) {
    ERR_clear_error();
    const int n = SSL_read(ssl_, at, static_cast<int>(std::min(room, kMostPerCall)));
    if (n > 0) {
      at += n;
      room -= static_cast<std::size_t>(n);
      result.bytes += static_cast<std::size_t>(n);
      // Another SSL_read would only ask for more input, so the loop stops here with what it has.
      if (SSL_has_pending(ssl_) == 0 && BIO_ctrl_pending(in_) == 0) break;
      continue;
    }
    const int status = SSL_get_error(ssl_, n);
    const unsigned long queued = ERR_get_error();
    // Data first; a failure after it shows again on the next read.
    if (result.bytes > 0) break;
    if (status == SSL_ERROR_WANT_READ) {
      result.needMore = true;
    } else {
      result.error = sslError(status, queued);
    }
    break;
  }
  // Whatever OpenSSL answers meanwhile (an alert, a key update) goes out behind earlier writes.
  sendLocked();
  // After a failed send there is no point in waiting for more input. Data already decrypted is
  // still delivered, and the next asyncReadSome reports broken_.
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
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
      failure = asio::error::operation_aborted;
    } else if (broken_) {
      failure = broken_;
    } else {
      failure = encryptLocked(buffer);
      if (!failure) {
        sendLocked();
        failure = broken_;
        if (!failure && sent_ < produced_) {
          // The socket took only part. If produced_ is now 1000 and sent_ is 400, the write is
          // done when sent_ reaches 1000. The handler is told the plaintext size, not the larger
          // ciphertext size. There is a single slot, so a second asyncWrite before this one ends
          // would replace its handler.
          waiter_ = Waiter{produced_, buffer.size(), std::move(handler)};
          return;
        }
      }
    }
  }
  post(std::move(handler), failure, failure ? 0 : buffer.size());
}

// True means the data is encrypted and queued in order, not that the socket has taken it. The
// state is tested before encrypting because each record uses up a TLS sequence number: once made,
// it has to be sent or the stream cannot go on.
bool TlsChannel::writeNow(asio::const_buffer buffer) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0 || broken_) return false;
  if (encryptLocked(buffer)) return false;
  sendLocked();  // a failure here shows in the pending read and the next write
  return true;
}

// Turns the whole buffer into records in out_, without touching the socket; the caller follows up
// with sendLocked. An empty buffer makes no OpenSSL call and succeeds.
std::error_code TlsChannel::encryptLocked(asio::const_buffer buffer) {
  const auto* at = static_cast<const char*>(buffer.data());
  std::size_t left = buffer.size();
  while (left > 0) {
    ERR_clear_error();
    // Into a memory BIO OpenSSL takes all of it at once.
    const int n = SSL_write(ssl_, at, static_cast<int>(std::min(left, kMostPerCall)));
    if (n <= 0) {
      const int status = SSL_get_error(ssl_, n);
      return sslError(status, ERR_get_error());
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

void TlsChannel::sendLocked() {
  const std::size_t waiting = BIO_ctrl_pending(out_);
  if (waiting > 0) {
    try {
      // Bytes already sent are dropped before new ones are appended. With 1000 bytes in pending_
      // and pendingStart_ at 400, 600 remain, and the new ciphertext starts at offset 600.
      pending_.erase(0, pendingStart_);
      pendingStart_ = 0;
      const std::size_t old = pending_.size();
      pending_.resize(old + waiting);
      const int got = BIO_read(out_, &pending_[old], static_cast<int>(waiting));
      pending_.resize(old + static_cast<std::size_t>(std::max(got, 0)));
      produced_ += static_cast<std::size_t>(std::max(got, 0));
    } catch (const std::bad_alloc&) {
      brokenLocked(std::make_error_code(std::errc::not_enough_memory));
    }
  }
  if (broken_ || fd_ < 0) return;
  while (pendingStart_ < pending_.size()) {
    // MSG_DONTWAIT keeps a full socket from blocking the thread that holds mutex_, and
    // MSG_NOSIGNAL turns a closed connection into EPIPE instead of a signal that would end the
    // process.
    const ssize_t n = ::send(fd_, pending_.data() + pendingStart_, pending_.size() - pendingStart_,
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      pendingStart_ += static_cast<std::size_t>(n);
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // One wait is enough: whatever later writers append to pending_ goes out when that wait
      // ends.
      if (waitingWritable_) return;
      // The io_context's thread writes the rest once the socket can take more.
      waitingWritable_ = true;
      // This may be running on any thread, while socket_ is to be used on the io_context's thread,
      // so the wait is started there. The channel may have been closed by then, hence the check.
      asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (!self->isOpen()) return;
        self->socket_.async_wait(asio::socket_base::wait_write,
                                 [self](const std::error_code& error) { self->onWritable(error); });
      });
      return;
    } else {
      return brokenLocked({n < 0 ? errno : EPIPE, asio::error::get_system_category()});
    }
  }
  pending_.clear();
  pendingStart_ = 0;
}

void TlsChannel::onWritable(const std::error_code& error) {
  std::optional<Waiter> done;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before sendLocked, which must be able to start a new wait if the socket fills up
    // again.
    waitingWritable_ = false;
    if (fd_ < 0) return;  // close() answered the write
    if (error) {
      brokenLocked(error);
    } else {
      sendLocked();
    }
    // A comparison for equality would miss writes: writeNow may have queued more behind the
    // waiting buffer, and one send can carry sent_ past its end.
    if (waiter_ && !broken_ && sent_ >= waiter_->end) done.swap(waiter_);
  }
  // Runs without the lock, because the handler may start the next asyncWrite, which locks mutex_
  // again.
  if (done) done->handler({}, done->bytes);
}

// Records the first failure and ends what is pending; later ones are ignored. The queued
// ciphertext is dropped, since a stream with a gap is useless to the peer.
void TlsChannel::brokenLocked(const std::error_code& error) {
  if (broken_) return;
  broken_ = error;
  pending_.clear();
  pendingStart_ = 0;
  // Ends the pending read, which reports this failure.
  ::shutdown(fd_, SHUT_RDWR);
  if (waiter_) {
    // Posted because the caller holds mutex_, which the handler may need.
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
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    // What a send from another thread left over is the last the session wrote: the socket may
    // still take it before the end.
    if (!broken_ && pendingStart_ < pending_.size()) {
      (void)::send(fd_, pending_.data() + pendingStart_, pending_.size() - pendingStart_,
                   MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    // Set under the lock before the socket is closed, so that no other thread sends to a
    // descriptor number the system may already have given to something else.
    fd_ = -1;
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    // A pending write is answered below, once the lock is released. A pending read ends through
    // the closed socket, and its handler finds fd_ at -1.
    aborted.swap(waiter_);
  }
  if (aborted) post(std::move(aborted->handler), asio::error::operation_aborted, 0);
}

bool TlsChannel::isOpen() const noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

}  // namespace orvo::fix::link::detail
