#include "socks5_proxy.h"

#include <array>

#include "asio/ip/address.hpp"
#include "asio/read.hpp"
#include "asio/write.hpp"
#include "errors.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link::detail {
namespace {

constexpr std::uint8_t version = 5;
constexpr std::uint8_t methodNone = 0x00;
constexpr std::uint8_t methodPassword = 0x02;
constexpr std::uint8_t methodRefused = 0xff;
constexpr std::uint8_t addressV4 = 1, addressName = 3, addressV6 = 4;

void appendText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// The exchange as a chain of steps, each reading a fixed number of bytes into reply.
struct Exchange : std::enable_shared_from_this<Exchange> {
  Exchange(asio::ip::tcp::socket& s, const Route& r, ProxyDone d)
      : socket(s), route(r), done(std::move(d)) {}

  template <class Next>
  void send(std::vector<std::uint8_t> bytes, std::size_t answerSize, const char* what, Next next) {
    request = std::move(bytes);
    auto self = shared_from_this();
    asio::async_write(socket, asio::buffer(request),
                      [self, answerSize, what, next](const std::error_code& error, std::size_t) {
                        if (error) return self->broken(what, error);
                        self->receive(answerSize, what, next);
                      });
  }

  template <class Next>
  void receive(std::size_t size, const char* what, Next next) {
    auto self = shared_from_this();
    asio::async_read(socket, asio::buffer(reply.data(), size),
                     [self, what, next](const std::error_code& error, std::size_t) {
                       if (error) return self->broken(what, error);
                       next();
                     });
  }

  void broken(const char* what, const std::error_code& error) {
    if (error == asio::error::eof) {
      return done(communicationError(route.proxyHop() + " closed the connection during the " + what,
                                     error.value()));
    }
    done(socketError(route.proxyHop() + " broke off the " + what, error));
  }

  void start() {
    auto self = shared_from_this();
    send(socks5Greeting(route), 2, "method negotiation", [self] { self->onMethod(); });
  }

  void onMethod() {
    if (reply[0] != version) return notSocks5();
    if (reply[1] == methodNone) return requestConnect();
    if (reply[1] == methodPassword && !route.proxyUser.empty()) {
      auto self = shared_from_this();
      return send(socks5Credentials(route), 2, "authentication", [self] {
        // The sub-negotiation's version is 1; any status but 0 is a refusal.
        if (self->reply[1] != 0) {
          return self->done(authenticationError(self->route.proxyHop() +
                                                    " refused the credentials of proxy user \"" +
                                                    self->route.proxyUser + "\"",
                                                self->reply[1]));
        }
        self->requestConnect();
      });
    }
    if (reply[1] == methodRefused || reply[1] == methodPassword) {
      return done(authenticationError(
          route.proxyUser.empty()
              ? route.proxyHop() + " requires authentication: set the proxy user and password"
              : route.proxyHop() + " accepts neither no authentication nor username/password",
          reply[1]));
    }
    done(communicationError(route.proxyHop() + " chose an authentication method not offered (" +
                                std::to_string(reply[1]) + ")",
                            reply[1]));
  }

  void requestConnect() {
    auto self = shared_from_this();
    send(socks5ConnectRequest(route), 5, "CONNECT request", [self] { self->onReply(); });
  }

  void onReply() {
    if (reply[0] != version) return notSocks5();
    if (reply[1] != 0) {
      return done(communicationError(route.proxyHop() + " could not connect to " +
                                         route.serverHop() + ": " + socks5ReplyText(reply[1]),
                                     reply[1]));
    }
    // Five bytes are in; the bound address's rest follows: its length depends on its type.
    std::size_t rest = 0;
    switch (reply[3]) {
      case addressV4:
        rest = 4 - 1 + 2;
        break;
      case addressV6:
        rest = 16 - 1 + 2;
        break;
      case addressName:
        rest = std::size_t{reply[4]} + 2;
        break;
      default:
        return notSocks5();
    }
    auto self = shared_from_this();
    receive(rest, "CONNECT reply", [self] { self->done(nullptr); });
  }

  void notSocks5() {
    done(communicationError(route.proxyHop() + " does not answer as a SOCKS5 proxy", 0));
  }

  asio::ip::tcp::socket& socket;
  const Route& route;
  ProxyDone done;
  std::vector<std::uint8_t> request;
  std::array<std::uint8_t, 262> reply{};  // the longest read: a name of 255 bytes and its port
};

}  // namespace

std::vector<std::uint8_t> socks5Greeting(const Route& route) {
  if (route.proxyUser.empty()) return {version, 1, methodNone};
  return {version, 2, methodNone, methodPassword};
}

std::vector<std::uint8_t> socks5Credentials(const Route& route) {
  std::vector<std::uint8_t> out{1};
  appendText(out, route.proxyUser);
  appendText(out, route.proxyPassword);
  return out;
}

std::vector<std::uint8_t> socks5ConnectRequest(const Route& route) {
  std::vector<std::uint8_t> out{version, 1 /* CONNECT */, 0};
  std::error_code notAnAddress;
  asio::ip::address address = asio::ip::make_address(route.server.host, notAnAddress);
  if (notAnAddress) {
    out.push_back(addressName);
    appendText(out, route.server.host);
  } else if (address.is_v4()) {
    out.push_back(addressV4);
    auto bytes = address.to_v4().to_bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  } else {
    out.push_back(addressV6);
    auto bytes = address.to_v6().to_bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.push_back(static_cast<std::uint8_t>(route.server.port >> 8));
  out.push_back(static_cast<std::uint8_t>(route.server.port & 0xff));
  return out;
}

std::string socks5ReplyText(std::uint8_t code) {
  static const char* const texts[] = {
      "succeeded",           "general failure",       "connection not allowed by the proxy's rules",
      "network unreachable", "host unreachable",      "connection refused",
      "TTL expired",         "command not supported", "address type not supported"};
  std::string text = code < sizeof texts / sizeof texts[0] ? texts[code] : "unknown failure";
  return text + " (SOCKS5 reply " + std::to_string(code) + ")";
}

void socks5Connect(asio::ip::tcp::socket& socket, const Route& route, ProxyDone done) {
  std::make_shared<Exchange>(socket, route, std::move(done))->start();
}

}  // namespace orvo::fix::link::detail
