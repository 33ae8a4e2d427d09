#include "link_test_support.h"

#include <cstdio>
#include <ctime>
#include "asio/steady_timer.hpp"

namespace orvo::fix::link::testing {

std::string exchange(asio::io_context& io, Link& link, const std::string& text,
                     const std::function<bool(const std::string&)>& done, bool keepOpen) {
  std::string received;
  char chunk[8192];
  bool writing = true;
  bool reading = true;
  bool failed = false;
  link.asyncWrite(asio::buffer(text), [&](const std::error_code& e, std::size_t) {
    writing = false;
    failed = failed || static_cast<bool>(e);
  });
  IoHandler onRead = [&](const std::error_code& e, std::size_t n) {
    received.append(chunk, n);
    if (e || done(received)) {
      reading = false;
      failed = failed || static_cast<bool>(e);
      return;
    }
    link.asyncReadSome(asio::buffer(chunk), onRead);
  };
  link.asyncReadSome(asio::buffer(chunk), onRead);
  asio::steady_timer bound(io, std::chrono::seconds(5));
  bool late = false;
  bound.async_wait([&](const std::error_code& e) { late = !e; });
  io.restart();
  while (!late && !failed && (writing || reading)) io.run_one();
  bound.cancel();
  // Ends an operation still pending, which refers to this frame.
  if (!keepOpen || writing || reading) link.close();
  io.restart();
  io.run();
  return received;
}

std::string echo(asio::io_context& io, Link& link, const std::string& text) {
  return exchange(io, link, text,
                  [&](const std::string& received) { return received.size() >= text.size(); });
}

std::string logonMessage() {
  char sent[32];
  std::time_t now = std::time(nullptr);
  std::strftime(sent, sizeof sent, "%Y%m%d-%H:%M:%S", std::gmtime(&now));  // one thread here
  std::string body = std::string(
                         "35=A\x01"
                         "34=1\x01"
                         "49=CLIENT\x01"
                         "52=") +
                     sent +
                     "\x01"
                     "56=SERVER\x01"
                     "98=0\x01"
                     "108=30\x01"
                     "141=Y\x01";
  std::string message =
      "8=FIX.4.4\x01"
      "9=" +
      std::to_string(body.size()) + "\x01" + body;
  unsigned sum = 0;
  for (unsigned char c : message) sum += c;
  char trailer[16];
  std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
  return message + trailer;
}

std::string logOn(asio::io_context& io, Link& link) {
  return exchange(io, link, logonMessage(), [](const std::string& received) {
    return received.find(
               "\x01"
               "35=A\x01") != std::string::npos &&
           received.find(
               "\x01"
               "10=",
               received.find("\x01"
                             "35=A\x01")) != std::string::npos;
  });
}

}  // namespace orvo::fix::link::testing
