// QuickFIX's FIX 4.4 acceptor (SERVER, for CLIENT) over TLS, the peer of the connection layer's
// TLS tests: the program link_quickfix_acceptor, run on a free port of 127.0.0.1 from
// construction to destruction. A process of its own, so that what QuickFIX keeps when it stops
// is not counted against this one by the leak checker.
#pragma once

#include <memory>
#include <string>

namespace orvo::fix::link::testing {

class ChildProcess;

class QuickFixTlsAcceptor {
 public:
  /// Serves certificateFile with keyFile; throws std::runtime_error when it does not start.
  QuickFixTlsAcceptor(const std::string& certificateFile, const std::string& keyFile,
                      const std::string& logDir);
  ~QuickFixTlsAcceptor();
  QuickFixTlsAcceptor(const QuickFixTlsAcceptor&) = delete;
  QuickFixTlsAcceptor& operator=(const QuickFixTlsAcceptor&) = delete;

  int port() const { return port_; }

 private:
  int port_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace orvo::fix::link::testing
