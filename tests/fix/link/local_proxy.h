// A real proxy on a free port of 127.0.0.1 for the tests: tinyproxy (HTTP CONNECT, Basic
// authentication when a user is given) or microsocks (SOCKS5, username/password when a user is
// given), ended by the destructor. Linux only.
#pragma once

#include <memory>
#include <string>

class ConParams;

namespace orvo::fix::link::testing {

class ChildProcess;

class LocalProxy {
 public:
  enum Kind { http, socks5 };

  /// Its configuration and log go into dir; port 0 picks a free one (give the port of a stopped
  /// proxy to restart it where it was). Throws std::runtime_error when it does not start.
  LocalProxy(Kind kind, const std::string& dir, const std::string& user = "",
             const std::string& password = "", int port = 0);
  ~LocalProxy();
  LocalProxy(const LocalProxy&) = delete;
  LocalProxy& operator=(const LocalProxy&) = delete;

  /// True when tinyproxy and microsocks are both installed.
  static bool available();

  /// Sends params through this proxy as user with password (none when null).
  void route(ConParams& params, const char* user = nullptr, const char* password = nullptr) const;
  /// "HTTP proxy 127.0.0.1:P" or "SOCKS5 proxy 127.0.0.1:P", as messages name the hop.
  std::string hop() const;
  int port() const { return port_; }

 private:
  Kind kind_;
  int port_;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace orvo::fix::link::testing
