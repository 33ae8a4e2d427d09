// A QuickFIX FIX 4.4 acceptor (SERVER, for CLIENT) over TLS, the peer of the connection layer's
// TLS tests. It runs on QuickFIX's own thread from construction to destruction.
#pragma once

#include <memory>
#include <string>

namespace orvo::fix::link::testing {

class QuickFixTlsAcceptor {
 public:
  struct Options {
    std::string certificateFile;
    std::string keyFile;
    std::string caFile;  ///< trusted for client certificates
    bool requireClientCertificate = false;
    bool tls12Only = false;  ///< so that a refused client certificate ends the handshake itself
  };

  /// Starts on a free port of 127.0.0.1; throws std::runtime_error when QuickFIX will not.
  explicit QuickFixTlsAcceptor(const Options& options);
  ~QuickFixTlsAcceptor();
  QuickFixTlsAcceptor(const QuickFixTlsAcceptor&) = delete;
  QuickFixTlsAcceptor& operator=(const QuickFixTlsAcceptor&) = delete;

  int port() const;
  /// Logons QuickFIX accepted so far.
  int logons() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvo::fix::link::testing
