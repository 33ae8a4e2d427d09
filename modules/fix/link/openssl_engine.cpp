/*
 * Runs the client side of TLS purely in memory, without touching a socket. Ciphertext from the
 * server goes in through feed(), handshake() and read() consume it, and whatever they or write()
 * produce waits until drain() hands it over for sending. A caller that skips the drain leaves the
 * server waiting. The SSL calls clear the thread's error queue first, so that an error found
 * afterwards belongs to that call.
 */
#include "openssl_engine.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>
#include <new>

#include "asio/ssl/error.hpp"

namespace orvo::fix::link::detail {
namespace {

// What a failed SSL call reports: the queued OpenSSL error where there is one.
std::error_code sslError(int sslResult, unsigned long queued) {
  if (queued != 0) return {static_cast<int>(queued), asio::error::get_ssl_category()};
  // The server ended the TLS session with a close notification, which callers see as an ordinary
  // end of stream.
  if (sslResult == SSL_ERROR_ZERO_RETURN) return asio::error::eof;
  return std::make_error_code(std::errc::protocol_error);
}

constexpr std::size_t kMostPerCall = INT_MAX;  // OpenSSL's calls count in int

}  // namespace

OpenSslEngine::OpenSslEngine(SSL* ssl)
    : ssl_(ssl), in_(BIO_new(BIO_s_mem())), out_(BIO_new(BIO_s_mem())) {
  // The BIOs are not attached yet, so SSL_free would miss them, and the destructor does not run
  // after a throwing constructor. The free functions accept null.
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
  // Fixes the client role, without which SSL_do_handshake cannot start.
  SSL_set_connect_state(ssl_);
}

OpenSslEngine::~OpenSslEngine() {
  SSL_free(ssl_);
}

// Only stores the bytes; decryption happens in the next handshake() or read(). A memory BIO grows
// as needed, so a failed write is taken as lack of memory.
void OpenSslEngine::feed(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const int n = BIO_write(in_, data, static_cast<int>(std::min(size, kMostPerCall)));
    if (n <= 0) throw std::bad_alloc();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::size_t OpenSslEngine::drain(std::string& out) {
  const std::size_t waiting = BIO_ctrl_pending(out_);
  if (waiting == 0) return 0;
  const std::size_t old = out.size();
  out.resize(old + waiting);
  // Appends behind what out already holds: with 100 bytes there and 300 waiting, out grows to 400,
  // the read starts at offset 100 and 300 is returned. A failed read counts as 0 and the resize
  // below trims out back.
  const int got = BIO_read(out_, &out[old], static_cast<int>(std::min(waiting, kMostPerCall)));
  const std::size_t taken = static_cast<std::size_t>(std::max(got, 0));
  out.resize(old + taken);
  return taken;
}

// True does not promise that read() yields bytes, since part of a record counts as well.
bool OpenSslEngine::buffered() const noexcept {
  return SSL_has_pending(ssl_) != 0 || BIO_ctrl_pending(in_) > 0;
}

TlsEngine::Result OpenSslEngine::handshake() {
  Result result;
  ERR_clear_error();
  const int done = SSL_do_handshake(ssl_);
  // SSL_get_error looks at the error queue itself, so it has to come before ERR_get_error removes
  // an entry.
  const int status = done == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, done);
  const unsigned long queued = ERR_get_error();
  if (status == SSL_ERROR_WANT_READ) {
    result.needMore = true;
  } else if (status != SSL_ERROR_NONE) {
    result.error = sslError(status, queued);
  }
  return result;
}

TlsEngine::Result OpenSslEngine::read(char* at, std::size_t room) {
  Result result;
  ERR_clear_error();
  const int n = SSL_read(ssl_, at, static_cast<int>(std::min(room, kMostPerCall)));
  if (n > 0) {
    result.bytes = static_cast<std::size_t>(n);
    return result;
  }
  const int status = SSL_get_error(ssl_, n);
  const unsigned long queued = ERR_get_error();
  // No complete record yet: the caller feeds more ciphertext and calls again.
  if (status == SSL_ERROR_WANT_READ) {
    result.needMore = true;
  } else {
    result.error = sslError(status, queued);
  }
  return result;
}

// Call it after the handshake. Before that SSL_write would begin the handshake itself, and its
// wait for the server would come back as protocol_error.
std::error_code OpenSslEngine::write(const char* at, std::size_t size) {
  while (size > 0) {
    ERR_clear_error();
    // Into a memory BIO OpenSSL takes all of it at once.
    const int n = SSL_write(ssl_, at, static_cast<int>(std::min(size, kMostPerCall)));
    if (n <= 0) {
      const int status = SSL_get_error(ssl_, n);
      return sslError(status, ERR_get_error());
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace orvo::fix::link::detail
