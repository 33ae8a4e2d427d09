// TlsChannel: a TLS client connection over a TCP socket, whose TLS library works in memory only
// (a TlsEngine: OpenSSL on Linux, Schannel on Windows); and TlsLink, the Link over it.
//
// Why not asio::ssl::stream: its reads run OpenSSL inside Asio's own handlers, where nothing can
// lock around them, so a send could only ever come from the io_context's thread, costing a thread
// wake-up per message. Here every call on the engine happens under the channel's mutex, so a
// send from any thread encrypts at once and writes what the socket takes; the rest of the
// ciphertext stays in the channel, in order, and the io_context's thread writes it when the socket
// can take more.
//
// Ownership: the channel owns the socket and the engine. Pending operations hold the channel
// (std::shared_ptr), so a TlsLink may be destroyed while they are pending.
// Threads: as for every Link (link.h): everything on the io_context's thread, except writeNow(),
// which may run on any thread at any time while the channel is alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <orvo/kit/mutex.h>

#include "asio/ip/tcp.hpp"
#include "link.h"
#include "reading_socket.h"
#include "tls_engine.h"

namespace orvo::fix::link::detail {

class TlsChannel final : public std::enable_shared_from_this<TlsChannel> {
 public:
  /// Takes the connected socket and an engine set up as a client. quickAck: every read asks for
  /// an immediate acknowledgement (quick_ack.h).
  TlsChannel(asio::ip::tcp::socket socket, std::unique_ptr<TlsEngine> engine, bool quickAck);
  ~TlsChannel();
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  /// For setting up and inspecting; never while operations are pending on another thread.
  TlsEngine& engine() const noexcept ORVO_NO_THREAD_SAFETY_ANALYSIS { return *engine_; }

  /// Runs the client handshake; done gets the outcome on the io_context's thread: the engine's
  /// error, a socket error, asio::error::eof when the server closed the connection,
  /// operation_aborted after close().
  void asyncHandshake(std::function<void(const std::error_code&)> done);

  void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler);
  /// The handler runs once the socket took the last byte of this buffer's ciphertext.
  void asyncWrite(asio::const_buffer buffer, IoHandler handler);
  /// Encrypts all of buffer and writes what the socket takes at once; the rest follows from the
  /// io_context's thread, before anything written later. False, with nothing taken, when the
  /// channel is closed or broken (asyncWrite then reports why). Any thread.
  bool writeNow(asio::const_buffer buffer) noexcept;
  /// Closes the socket; pending handlers run with operation_aborted. Idempotent.
  void close() noexcept;
  bool isOpen() const noexcept;

 private:
  using Decrypted = TlsEngine::Result;  // needMore: the socket must give more ciphertext first
  struct Waiter {                       // the pending asyncWrite
    std::uint64_t end = 0;              // done when sent_ reaches it
    std::size_t bytes = 0;
    IoHandler handler;
  };

  void handshakeStep() ORVO_EXCLUDES(mutex_);
  // Reads ciphertext for the pending asyncReadSome (reading_, into plain_).
  void readCipher();
  void onCipher(const std::error_code& error, std::size_t bytes) ORVO_EXCLUDES(mutex_);
  void onWritable(const std::error_code& error) ORVO_EXCLUDES(mutex_);

  std::error_code encryptLocked(asio::const_buffer buffer) ORVO_REQUIRES(mutex_);
  std::error_code feedLocked(std::size_t bytes) ORVO_REQUIRES(mutex_);  // the first of cipher_
  Decrypted decryptLocked(asio::mutable_buffer buffer) ORVO_REQUIRES(mutex_);
  void sendLocked() ORVO_REQUIRES(mutex_);
  void brokenLocked(const std::error_code& error) ORVO_REQUIRES(mutex_);
  void post(IoHandler handler, const std::error_code& error, std::size_t bytes);

  using Handle = asio::ip::tcp::socket::native_handle_type;

  ReadingSocket socket_;
  const Handle handle_;  // the socket's, for sends from any thread
  const bool quickAck_;

  mutable kit::Mutex mutex_;
  // Every call on the engine is made with mutex_ held (but for engine()'s, while nothing else
  // runs).
  const std::unique_ptr<TlsEngine> engine_ ORVO_PT_GUARDED_BY(mutex_);
  bool open_ ORVO_GUARDED_BY(mutex_) = true;
  // Ciphertext the socket has not taken yet, from pendingStart_ on.
  std::string pending_ ORVO_GUARDED_BY(mutex_);
  std::size_t pendingStart_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t produced_ ORVO_GUARDED_BY(mutex_) = 0;  // ciphertext bytes ever queued
  std::uint64_t sent_ ORVO_GUARDED_BY(mutex_) = 0;      // of those, taken by the socket
  bool waitingWritable_ ORVO_GUARDED_BY(mutex_) = false;
  std::error_code broken_ ORVO_GUARDED_BY(mutex_);  // the first failure of a socket write
  std::optional<Waiter> waiter_ ORVO_GUARDED_BY(mutex_);

  // The io_context's thread alone (one handshake or read at a time):
  std::function<void(const std::error_code&)> handshakeDone_;
  IoHandler reading_;                // the pending asyncReadSome's handler
  asio::mutable_buffer plain_;       // and its buffer
  unsigned char cipher_[17 * 1024];  // one full TLS record and its header fit
};

/// The Link over a TlsChannel whose handshake is done.
class TlsLink final : public Link {
 public:
  TlsLink(std::shared_ptr<TlsChannel> channel, LinkInfo info)
      : Link(std::move(info)), channel_(std::move(channel)) {}
  ~TlsLink() override { channel_->close(); }

  void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) override {
    channel_->asyncReadSome(buffer, std::move(handler));
  }
  void asyncWrite(asio::const_buffer buffer, IoHandler handler) override {
    channel_->asyncWrite(buffer, std::move(handler));
  }
  void close() noexcept override { channel_->close(); }
  bool isOpen() const noexcept override { return channel_->isOpen(); }
  bool tryWriteNow(asio::const_buffer buffer, std::size_t& written) noexcept override {
    const bool taken = channel_->writeNow(buffer);
    written = taken ? buffer.size() : 0;
    return taken;
  }

 private:
  std::shared_ptr<TlsChannel> channel_;
};

}  // namespace orvo::fix::link::detail
