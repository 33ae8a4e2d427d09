// Link: a connected byte stream to a FIX server, the ground the FIX session stands on.
//
// A Link is what connect() and asyncConnect() (connect.h) hand out: a TCP connection, optionally
// through an HTTP CONNECT or SOCKS5 proxy, optionally carrying TLS end to end. The session reads
// and writes bytes through it and never sees which of these it is, except through info().
//
// Ownership: whoever receives the Link owns it (std::unique_ptr). Destroying it closes the
// connection; the stream itself stays alive until the handlers still pending have run, so a link
// may be destroyed at any time on the io_context's thread.
// Threads: a link belongs to the io_context it was connected on. Call it on the thread that runs
// that io_context (or while nobody runs it); every handler runs there too, one at a time, never
// inside the call that started the operation.
//
// Example (on the session's worker thread, which runs io):
//   std::unique_ptr<Link> link = connect(io, params, std::chrono::seconds(10));
//   link->asyncWrite(asio::buffer(logon), [](const std::error_code& e, std::size_t) { ... });
//   link->asyncReadSome(asio::buffer(in), [](const std::error_code& e, std::size_t n) { ... });
//   io.run();
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "asio/buffer.hpp"

namespace orvo::fix::link {

/// Called once when a read or write ends: error is empty on success, asio::error::eof when the
/// server closed the stream, asio::error::operation_aborted after close(); bytes says how many
/// bytes were moved.
using IoHandler = std::function<void(const std::error_code& error, std::size_t bytes)>;

/// What a link is, fixed when it is connected. No secret is ever kept here.
struct LinkInfo {
  std::string server;     ///< the FIX server as "host:port" (IPv6 literals in brackets)
  std::string route;      ///< "direct", or "HTTP proxy host:port" / "SOCKS5 proxy host:port"
  bool secure = false;    ///< TLS runs over the link
  bool verified = false;  ///< secure, and the server's certificate and name were checked
  /// When secure but not verified: the SSLHostException::SecureFlags that a check would have
  /// reported (0 when the certificate would have passed).
  int unverifiedFlags = 0;
  std::string tlsVersion;  ///< "TLSv1.3" and the like, empty without TLS
  std::string cipher;      ///< the negotiated cipher suite, empty without TLS

  /// One line for status texts and logs, e.g. "TCP to 127.0.0.1:9823", or "TLSv1.3 to
  /// fix.example:443 via HTTP proxy 127.0.0.1:3128, TLS_AES_256_GCM_SHA384, server certificate
  /// verified" ("... server certificate NOT verified (CHECK_SSL_ERROR is N; it is issued by an
  /// unknown authority)" when it was not).
  std::string summary() const;
};

/// A connected byte stream. At most one read and one write may be pending at a time.
class Link {
 public:
  virtual ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  /// Reads at least one byte (as many as are there, up to the buffer's size) into buffer, which
  /// must stay valid until handler runs.
  virtual void asyncReadSome(asio::mutable_buffer buffer, IoHandler handler) = 0;
  /// Writes all of buffer, which must stay valid until handler runs.
  virtual void asyncWrite(asio::const_buffer buffer, IoHandler handler) = 0;
  /// Ends the connection at once; pending handlers then run with operation_aborted. Idempotent,
  /// never throws. Without TLS close_notify: the FIX Logout is the orderly end.
  virtual void close() noexcept = 0;
  /// False after close() (a read that saw the server close does not close the link).
  virtual bool isOpen() const noexcept = 0;
  /// Takes what the connection can take at once, without waiting, and says how much in written:
  /// the one operation that may be called from another thread than the io_context's, while no
  /// asyncWrite is pending and the caller keeps the link from being closed or destroyed
  /// meanwhile. The bytes taken are the link's to deliver, in order and before anything written
  /// after them: plain TCP takes what the socket's buffer takes; TLS encrypts all of buffer and
  /// keeps what the socket does not take yet, writing it from the io_context's thread. The caller
  /// hands only the rest, buffer's bytes from written on, to asyncWrite. False, with nothing
  /// taken, where a link cannot (closed, broken, or the platform); then asyncWrite is the way.
  /// It saves a round through the io_context's thread for small writes.
  virtual bool tryWriteNow(asio::const_buffer buffer, std::size_t& written) noexcept {
    (void)buffer;
    written = 0;
    return false;
  }

  const LinkInfo& info() const noexcept { return info_; }

 protected:
  explicit Link(LinkInfo info) : info_(std::move(info)) {}

 private:
  LinkInfo info_;
};

}  // namespace orvo::fix::link
