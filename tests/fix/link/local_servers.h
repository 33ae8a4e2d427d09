// Servers on 127.0.0.1 for the connection layer's tests, each on a thread of its own and on a port
// from binding port 0, stopped by their destructors.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "asio/io_context.hpp"
#include "asio/ip/tcp.hpp"

namespace orvo::fix::link::testing {

/// Accepts connections and echoes what each sends (or, when silent, reads and says nothing).
class EchoServer {
 public:
  explicit EchoServer(bool silent = false);
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  int port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  void accept();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  int port_ = 0;
  bool silent_;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

/// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int freePort();

}  // namespace orvo::fix::link::testing
