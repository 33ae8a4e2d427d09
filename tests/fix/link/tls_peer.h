// A TLS server on 127.0.0.1 for the link tests, written straight on OpenSSL: it accepts one
// connection on a thread of its own, completes the handshake (TLS 1.3) and hands the connection
// to the test's script, which reads, writes, updates keys and so on as the test needs.
#pragma once

#include <openssl/ssl.h>

#include <functional>
#include <string>
#include <thread>

namespace orvo::fix::link::testing {

class TlsPeer {
 public:
  /// What the peer does once the handshake is done; the connection closes when it returns.
  /// Every blocking call on it gives up after 10 s.
  using Script = std::function<void(SSL* ssl)>;

  /// Listens at once; receiveBuffer, when above 0, bounds the connection's receive buffer (so
  /// that a client's large write cannot go out at once). Throws std::runtime_error on failure.
  TlsPeer(const std::string& certificateFile, const std::string& keyFile, Script script,
          int receiveBuffer = 0);
  /// Waits for the script to end (after 10 s without a client, the peer gives up).
  ~TlsPeer();
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  int port() const { return port_; }
  /// Waits for the script to end.
  void join();

 private:
  void serve(SSL_CTX* context, Script script);

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace orvo::fix::link::testing
