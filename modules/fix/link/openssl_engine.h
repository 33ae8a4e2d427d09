// OpenSslEngine: the TlsEngine (tls_engine.h) over an OpenSSL client SSL object and two memory
// BIOs.
// Ownership: the engine frees the SSL object, and with it the BIOs.
#pragma once

#include "tls_engine.h"

using SSL = struct ssl_st;
using BIO = struct bio_st;

namespace orvo::fix::link::detail {

class OpenSslEngine final : public TlsEngine {
 public:
  /// Takes an SSL object set up as a client (verification, names), which it frees; gives it its
  /// memory BIOs. Throws std::bad_alloc (then the SSL object is freed too).
  explicit OpenSslEngine(SSL* ssl);
  ~OpenSslEngine() override;

  /// For setting up and inspecting; never while the channel is in use on another thread.
  SSL* ssl() const noexcept { return ssl_; }

  void feed(const unsigned char* data, std::size_t size) override;
  std::size_t drain(std::string& out) override;
  bool buffered() const noexcept override;
  Result handshake() override;
  Result read(char* at, std::size_t room) override;
  std::error_code write(const char* at, std::size_t size) override;

 private:
  SSL* ssl_;
  BIO* in_;   // ciphertext from the server, for OpenSSL to read
  BIO* out_;  // ciphertext OpenSSL wrote, for the socket
};

}  // namespace orvo::fix::link::detail
