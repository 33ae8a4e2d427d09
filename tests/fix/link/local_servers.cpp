#include "local_servers.h"

#include <array>

#include "asio/write.hpp"

namespace orvo::fix::link::testing {
namespace {

const asio::ip::tcp::endpoint anyLocalPort(asio::ip::make_address("127.0.0.1"), 0);

struct Connection : std::enable_shared_from_this<Connection> {
  Connection(asio::ip::tcp::socket s, bool quiet) : socket(std::move(s)), silent(quiet) {}

  void read() {
    auto self = shared_from_this();
    socket.async_read_some(asio::buffer(data), [self](const std::error_code& e, std::size_t n) {
      if (e) return;
      if (self->silent) return self->read();
      asio::async_write(self->socket, asio::buffer(self->data.data(), n),
                        [self](const std::error_code& w, std::size_t) {
                          if (!w) self->read();
                        });
    });
  }

  asio::ip::tcp::socket socket;
  bool silent;
  std::array<char, 4096> data{};
};

}  // namespace

EchoServer::EchoServer(bool silent) : acceptor_(io_, anyLocalPort), silent_(silent) {
  port_ = acceptor_.local_endpoint().port();
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

EchoServer::~EchoServer() {
  io_.stop();
  thread_.join();
}

void EchoServer::accept() {
  acceptor_.async_accept([this](const std::error_code& e, asio::ip::tcp::socket socket) {
    if (e) return;
    ++accepted_;
    std::make_shared<Connection>(std::move(socket), silent_)->read();
    accept();
  });
}

int freePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, anyLocalPort);
  return probe.local_endpoint().port();
}

}  // namespace orvo::fix::link::testing
