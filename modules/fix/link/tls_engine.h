// TlsEngine: the TLS library's side of a TlsChannel (tls_channel.h), in memory only: ciphertext
// from the server goes in through feed(), ciphertext for the server comes out through drain(),
// and the channel moves both over the socket. OpenSSL drives it on Linux (openssl_engine.h),
// Schannel on Windows (schannel_engine.h).
// Threads: the channel calls an engine under its mutex only, one call at a time.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

namespace orvo::fix::link::detail {

class TlsEngine {
 public:
  /// What a handshake step or a read found. needMore: nothing yet, the server must send more
  /// ciphertext first (then error is empty).
  struct Result {
    std::size_t bytes = 0;
    std::error_code error;
    bool needMore = false;
  };

  virtual ~TlsEngine();
  TlsEngine() = default;
  TlsEngine(const TlsEngine&) = delete;
  TlsEngine& operator=(const TlsEngine&) = delete;

  /// Takes ciphertext the server sent. Throws std::bad_alloc.
  virtual void feed(const unsigned char* data, std::size_t size) = 0;
  /// Appends the ciphertext waiting for the server to out; returns how many bytes. Throws
  /// std::bad_alloc.
  virtual std::size_t drain(std::string& out) = 0;
  /// True while fed ciphertext or decrypted bytes wait to be read.
  virtual bool buffered() const noexcept = 0;

  /// Runs the client handshake as far as what was fed allows; done when neither needMore nor
  /// error. eof when the server closed the TLS session.
  virtual Result handshake() = 0;
  /// Decrypts into [at, at + room), which is not empty.
  virtual Result read(char* at, std::size_t room) = 0;
  /// Encrypts all of [at, at + size); the ciphertext waits for drain().
  virtual std::error_code write(const char* at, std::size_t size) = 0;
};

}  // namespace orvo::fix::link::detail
