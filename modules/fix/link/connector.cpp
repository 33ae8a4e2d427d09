// The way from ConParams to a Link: name lookup, TCP, the proxy's handshake, TLS, all under one
// deadline. One Connector per attempt; its handlers hold it alive until it has reported.
#include <string>
#include <utility>

#include "asio/connect.hpp"
#include "asio/ip/tcp.hpp"
#include "asio/post.hpp"
#include "asio/steady_timer.hpp"
#include "connect.h"
#include "errors.h"
#include "http_proxy.h"
#include "orvo/exceptions.h"
#include "route.h"
#include "socks5_proxy.h"
#include "tcp_link.h"
#include "tls_client.h"

namespace orvo::fix::link {

Link::~Link() = default;
ConnectAttempt::~ConnectAttempt() = default;

std::string LinkInfo::summary() const {
  std::string line = (secure ? tlsVersion : std::string("TCP")) + " to " + server;
  if (route != "direct") line += " via " + route;
  if (!secure) return line;
  line += ", " + cipher;
  if (verified) return line + ", server certificate verified";
  line += ", server certificate NOT verified (CHECK_SSL_ERROR is N";
  if (unverifiedFlags != 0) line += "; it is " + detail::certificateProblems(unverifiedFlags);
  return line + ")";
}

void check(const ConParams& params, int defaultPort) {
  detail::readRoute(params, defaultPort);
}

PreparedRoute prepareRoute(const ConParams& params, int defaultPort) {
  return std::make_shared<const detail::Route>(detail::readRoute(params, defaultPort));
}

namespace detail {
namespace {

// Where an attempt is, for the text of a timeout.
enum class Stage { lookup, tcp, proxy, tls };

const char* stageText(Stage stage) {
  switch (stage) {
    case Stage::lookup:
      return "looking up";
    case Stage::tcp:
      return "connecting to";
    case Stage::proxy:
      return "in the handshake with";
    case Stage::tls:
      return "in the TLS handshake with";
  }
  return "";
}

class Connector final : public ConnectAttempt, public std::enable_shared_from_this<Connector> {
 public:
  Connector(asio::io_context& io, Route route, std::chrono::milliseconds timeout,
            ConnectHandler handler)
      : io_(io),
        route_(std::move(route)),
        timeout_(timeout),
        handler_(std::move(handler)),
        resolver_(io),
        socket_(io),
        timer_(io) {}

  void start() {
    auto self = shared_from_this();
    timer_.expires_after(timeout_);
    timer_.async_wait([self](const std::error_code& error) { self->onDeadline(error); });
    const Endpoint& first = route_.firstEndpoint();
    std::error_code notAnAddress;
    const asio::ip::address address = asio::ip::make_address(first.host, notAnAddress);
    if (!notAnAddress) {
      // An address needs no lookup, and so no trip through the resolver's thread, which every
      // session of an I/O thread shares.
      stage_ = Stage::tcp;
      socket_.async_connect(
          asio::ip::tcp::endpoint(address, static_cast<unsigned short>(first.port)),
          [self](const std::error_code& e) { self->onConnected(e); });
      return;
    }
    stage_ = Stage::lookup;
    resolver_.async_resolve(
        first.host, std::to_string(first.port),
        [self](const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
          self->onResolved(error, results);
        });
  }

  void cancel() override {
    fail(communicationError("connecting to " + route_.serverHop() + " was cancelled", 0));
  }

 private:
  void onResolved(const std::error_code& error,
                  const asio::ip::tcp::resolver::results_type& results) {
    if (finished_) return;
    if (error) return fail(socketError("cannot look up " + route_.firstHop(), error));
    stage_ = Stage::tcp;
    auto self = shared_from_this();
    asio::async_connect(
        socket_, results,
        [self](const std::error_code& e, const asio::ip::tcp::endpoint&) { self->onConnected(e); });
  }

  void onConnected(const std::error_code& error) {
    if (finished_) return;
    if (error) return fail(socketError("cannot connect to " + route_.firstHop(), error));
    std::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);  // FIX messages are small
    auto self = shared_from_this();
    auto next = [self](std::unique_ptr<GenericException> failure) {
      if (self->finished_) return;
      if (failure) return self->fail(std::move(failure));
      self->afterProxy();
    };
    switch (route_.proxy) {
      case ProxyKind::http:
        stage_ = Stage::proxy;
        return httpConnect(socket_, route_, std::move(next));
      case ProxyKind::socks5:
        stage_ = Stage::proxy;
        return socks5Connect(socket_, route_, std::move(next));
      case ProxyKind::none:
        return afterProxy();
    }
  }

  void afterProxy() {
    LinkInfo info;
    info.server = route_.server.text();
    info.route = route_.routeText();
    if (!route_.secure) {
      return succeed(std::make_unique<TcpLink>(std::move(socket_), std::move(info)));
    }
    stage_ = Stage::tls;
    auto self = shared_from_this();
    tls_ = startTls(std::move(socket_), route_, info,
                    [self](std::unique_ptr<Link> link, std::unique_ptr<GenericException> failure) {
                      if (self->finished_) return;
                      if (failure) return self->fail(std::move(failure));
                      self->succeed(std::move(link));
                    });
  }

  void onDeadline(const std::error_code& error) {
    if (error || finished_) return;
    const std::string hop = stage_ == Stage::tls     ? route_.serverHop()
                            : stage_ == Stage::proxy ? route_.proxyHop()
                                                     : route_.firstHop();
    fail(communicationError("connecting to " + route_.serverHop() + " timed out after " +
                                std::to_string(timeout_.count()) + " ms " + stageText(stage_) +
                                " " + hop,
                            0));
  }

  void succeed(std::unique_ptr<Link> link) { finish(std::move(link), nullptr); }
  void fail(std::unique_ptr<GenericException> failure) { finish(nullptr, std::move(failure)); }

  void finish(std::unique_ptr<Link> link, std::unique_ptr<GenericException> failure) {
    if (finished_) return;
    finished_ = true;
    timer_.cancel();
    resolver_.cancel();
    std::error_code ignored;
    socket_.close(ignored);
    if (tls_ && failure) tls_->cancel();
    tls_.reset();
    // Posted, so that the handler never runs inside cancel() or asyncConnect().
    asio::post(io_, [handler = std::move(handler_), link = std::move(link),
                     failure = std::move(failure)]() mutable {
      handler(std::move(link), std::move(failure));
    });
  }

  asio::io_context& io_;
  Route route_;
  std::chrono::milliseconds timeout_;
  ConnectHandler handler_;
  asio::ip::tcp::resolver resolver_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  std::shared_ptr<TlsClient> tls_;
  Stage stage_ = Stage::lookup;
  bool finished_ = false;
};

}  // namespace
}  // namespace detail

std::shared_ptr<ConnectAttempt> asyncConnect(asio::io_context& io, const PreparedRoute& route,
                                             std::chrono::milliseconds timeout,
                                             ConnectHandler handler) {
  auto connector = std::make_shared<detail::Connector>(io, *route, timeout, std::move(handler));
  connector->start();
  return connector;
}

std::shared_ptr<ConnectAttempt> asyncConnect(asio::io_context& io, const ConParams& params,
                                             std::chrono::milliseconds timeout,
                                             ConnectHandler handler, int defaultPort) {
  return asyncConnect(io, prepareRoute(params, defaultPort), timeout, std::move(handler));
}

std::unique_ptr<Link> connect(asio::io_context& io, const ConParams& params,
                              std::chrono::milliseconds timeout, int defaultPort) {
  bool done = false;
  std::unique_ptr<Link> result;
  std::unique_ptr<GenericException> failure;
  asyncConnect(
      io, params, timeout,
      [&](std::unique_ptr<Link> link, std::unique_ptr<GenericException> error) {
        done = true;
        result = std::move(link);
        failure = std::move(error);
      },
      defaultPort);
  while (!done) {
    if (io.stopped()) io.restart();
    io.run_one();
  }
  if (failure) throwAsItsClass(std::move(failure));
  return result;
}

}  // namespace orvo::fix::link
