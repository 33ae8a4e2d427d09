// The FIX transport's connection layer, one round trip at a time: a 200-byte message out to an
// echo server on 127.0.0.1 and back, through a Link (orvo) beside the same exchange on a bare Asio
// socket or TLS stream (the floor), with allocations per round trip. Then the Link through
// tinyproxy (HTTP CONNECT) and microsocks (SOCKS5), plain and TLS, when they are installed: those
// rows have no floor of their own and show what the proxy's hop costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "asio/connect.hpp"
#include "asio/read.hpp"
#include "asio/ssl.hpp"
#include "asio/write.hpp"
#include "child_process.h"
#include "link/connect.h"
#include "local_servers.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "ratio_reporter.h"
#include "test_pki.h"

namespace {

using orvo::fix::link::Link;
namespace testing = orvo::fix::link::testing;
constexpr std::size_t messageSize = 200;

// Echoes over TLS, one connection at a time, on a thread of its own.
class TlsEchoServer {
 public:
  // Port 0 lets the system pick a free port, which is read back for the clients. The thread starts
  // last, once the certificate, key and port are in place.
  TlsEchoServer(const std::string& certificate, const std::string& key)
      : context_(asio::ssl::context::tls_server),
        acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    context_.use_certificate_chain_file(certificate);
    context_.use_private_key_file(key, asio::ssl::context::pem);
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  // The accept in serve blocks, so after the flag is set a throwaway connection wakes it and serve
  // returns on seeing the flag. If a client is still connected, the join waits until that client
  // closes.
  ~TlsEchoServer() {
    stopping_ = true;
    asio::io_context io;
    asio::ip::tcp::socket wake(io);
    std::error_code ignored;
    wake.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)},
                 ignored);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      // A TLS stream holds the state of one session, so each connection gets a new one.
      asio::ssl::stream<asio::ip::tcp::socket> tls(io_, context_);
      std::error_code error;
      acceptor_.accept(tls.next_layer(), error);
      if (error || stopping_) return;
      tls.next_layer().set_option(asio::ip::tcp::no_delay(true));
      // A failed handshake leaves error set, which skips the echo loop and goes back to accept. A
      // client that closes ends the loop in the same way, through the error from read_some.
      tls.handshake(asio::ssl::stream_base::server, error);
      char data[4096];
      while (!error) {
        std::size_t n = tls.read_some(asio::buffer(data), error);
        if (!error) asio::write(tls, asio::buffer(data, n), error);
      }
    }
  }

  asio::io_context io_;
  asio::ssl::context context_;
  asio::ip::tcp::acceptor acceptor_;
  int port_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// The servers that the benchmarks share. A proxy that is not installed leaves its optional empty,
// which linkRoundTrip tests before connecting. Members are destroyed in reverse order, so the
// proxies go before the echo servers behind them.
struct Peers {
  std::unique_ptr<testing::TestPki> pki;
  std::unique_ptr<testing::EchoServer> echo;
  std::unique_ptr<TlsEchoServer> tlsEcho;
  int httpProxy = 0, socksProxy = 0;
  std::optional<testing::ChildProcess> tinyproxy, microsocks;
};
// Benchmarks are registered before main runs and take no such argument, so they reach the servers
// through this pointer. It is valid only while main is running them.
Peers* peers = nullptr;

// Builds the connection parameters for one row. The host and port name the echo server even when a
// proxy is used; the proxy has its own host and port. A null proxyType means a direct connection,
// and a type other than HTTP selects the SOCKS port.
ConParams route(bool secure, const char* proxyType) {
  ConParams params;
  params.setHost("127.0.0.1");
  params.setPort(secure ? peers->tlsEcho->port() : peers->echo->port());
  params.setSecure(secure);
  params.setCAInfoFilePath(peers->pki->caFile.c_str());
  if (proxyType != nullptr) {
    params.setUseProxy(true);
    params.setProxyType(proxyType);
    params.setProxyHost("127.0.0.1");
    params.setProxyPort(std::string(proxyType) == "HTTP" ? peers->httpProxy : peers->socksProxy);
  }
  return params;
}

// One round trip through link: write as the FIX session does (what the link takes at once, the
// rest through asyncWrite), then read until the message is back. The handlers hold one pointer,
// which std::function keeps without allocating: what is counted is the link's.
struct Exchange {
  Link* link;
  std::string* in;
  // Bytes received so far, which is also the offset in the input buffer where the next read goes.
  std::size_t got;
  bool broken;
};

// The size of in decides when the trip is over, so it must equal the size of out: a larger one
// would wait for bytes that the echo never sends. Both buffers must stay alive until the loop
// ends, because pending operations point into them.
void roundTrip(asio::io_context& io, Link& link, const std::string& out, std::string& in) {
  Exchange exchange{&link, &in, 0, false};
  Exchange* ex = &exchange;
  std::size_t written = 0;
  // When the immediate write is refused, the count is reset so that the whole message goes through
  // asyncWrite. If it takes 150 of 200 bytes, the remaining 50 are sent from offset 150.
  if (!link.tryWriteNow(asio::buffer(out), written)) written = 0;
  if (written < out.size()) {
    link.asyncWrite(asio::buffer(out) + written, [ex](const std::error_code& error, std::size_t) {
      if (error) ex->broken = true;
    });
  }
  orvo::fix::link::IoHandler onRead = [ex](const std::error_code& error, std::size_t n) {
    ex->got += n;
    if (error) ex->broken = true;
  };
  // A read may bring only part of the message. After 120 of 200 bytes the next pass asks for the
  // last 80 at offset 120. A write still pending from above is driven by the same run call.
  while (!exchange.broken && exchange.got < in.size()) {
    link.asyncReadSome(asio::buffer(&in[exchange.got], in.size() - exchange.got), onRead);
    // Once run has returned for lack of work, the context counts as stopped, and another run would
    // return at once without this restart.
    io.restart();
    io.run();
  }
  if (exchange.broken) throw std::runtime_error("the echo broke off");
}

// Connects once outside the measured part, so the rows show the cost of an exchange on an open
// connection and not of the connect, the TLS handshake or the proxy negotiation.
void linkRoundTrip(benchmark::State& state, bool secure, const char* proxyType) {
  if (proxyType != nullptr &&
      (std::string(proxyType) == "HTTP" ? !peers->tinyproxy : !peers->microsocks)) {
    state.SkipWithError("proxy not installed");
    return;
  }
  asio::io_context io;
  std::unique_ptr<Link> link;
  try {
    link = orvo::fix::link::connect(io, route(secure, proxyType), std::chrono::seconds(5));
  } catch (GenericException* e) {
    state.SkipWithError(e->getMessage());
    delete e;
    return;
  }
  const std::string out(messageSize, 'x');
  std::string in(messageSize, '\0');
  for (int i = 0; i < 100; ++i) roundTrip(io, *link, out, in);  // warm: the first ones allocate
  orvo_bench::runCountingAllocations(state, [&] { roundTrip(io, *link, out, in); });
}

// Starts the write and the read together and lets one run finish both. async_read completes only
// when in is full, so no loop over partial reads is needed as in roundTrip. The handlers capture
// nothing and so add no state of their own to the floor.
template <class Stream>
void rawRoundTrip(asio::io_context& io, Stream& stream, const std::string& out, std::string& in) {
  asio::async_write(stream, asio::buffer(out), [](const std::error_code&, std::size_t) {});
  asio::async_read(stream, asio::buffer(in), [](const std::error_code&, std::size_t) {});
  io.restart();
  io.run();
}

void rawTcp(benchmark::State& state) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(
      {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(peers->echo->port())});
  // Turns off Nagle's algorithm so that small messages are not held back waiting for
  // acknowledgements, which would swamp the round-trip time.
  socket.set_option(asio::ip::tcp::no_delay(true));
  const std::string out(messageSize, 'x');
  std::string in(messageSize, '\0');
  for (int i = 0; i < 100; ++i) rawRoundTrip(io, socket, out, in);
  orvo_bench::runCountingAllocations(state, [&] { rawRoundTrip(io, socket, out, in); });
}

void rawTls(benchmark::State& state) {
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.load_verify_file(peers->pki->caFile);
  asio::ssl::stream<asio::ip::tcp::socket> tls(io, context);
  tls.next_layer().connect(
      {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(peers->tlsEcho->port())});
  tls.next_layer().set_option(asio::ip::tcp::no_delay(true));
  // Must be set before the handshake, which is where the server's certificate is checked against
  // the CA file loaded above.
  tls.set_verify_mode(asio::ssl::verify_peer);
  tls.handshake(asio::ssl::stream_base::client);
  const std::string out(messageSize, 'x');
  std::string in(messageSize, '\0');
  for (int i = 0; i < 100; ++i) rawRoundTrip(io, tls, out, in);
  orvo_bench::runCountingAllocations(state, [&] { rawRoundTrip(io, tls, out, in); });
}

// The part of a name after the slash is the side, link or raw, matching the names given to the
// reporter in main; the part before it pairs the rows. The captured arguments are secure and
// proxyType.
BENCHMARK(rawTcp)->Name("tcp/raw");
BENCHMARK_CAPTURE(linkRoundTrip, tcp, false, nullptr)->Name("tcp/link");
BENCHMARK(rawTls)->Name("tls/raw");
BENCHMARK_CAPTURE(linkRoundTrip, tls, true, nullptr)->Name("tls/link");
BENCHMARK_CAPTURE(linkRoundTrip, http, false, "HTTP")->Name("http-proxy/link");
BENCHMARK_CAPTURE(linkRoundTrip, socks5, false, "SOCKS5")->Name("socks5-proxy/link");
BENCHMARK_CAPTURE(linkRoundTrip, tlsHttp, true, "HTTP")->Name("tls-http-proxy/link");
BENCHMARK_CAPTURE(linkRoundTrip, tlsSocks5, true, "SOCKS5")->Name("tls-socks5-proxy/link");

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the generated name over the trailing X characters, so this has to be a writable
  // array.
  char dir[] = "/tmp/orvo-link-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  Peers started;
  // Must be set before the benchmarks run, since route and the raw benchmarks dereference it
  // without a check.
  peers = &started;
  started.pki = std::make_unique<testing::TestPki>(dir);
  started.echo = std::make_unique<testing::EchoServer>();
  started.tlsEcho = std::make_unique<TlsEchoServer>(started.pki->good, started.pki->serverKey);
  if (testing::ChildProcess::available("tinyproxy")) {
    started.httpProxy = testing::freePort();
    const std::string config = std::string(dir) + "/tinyproxy.conf";
    // The temporary stream is closed at the end of this statement, so the configuration is
    // complete on disk before tinyproxy starts and reads it.
    std::ofstream(config) << "Port " << started.httpProxy
                          << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 8\nAllow 127.0.0.1\n";
    // The -d option keeps tinyproxy in the foreground, so the process started here is the proxy
    // itself and not a parent that exits at once.
    started.tinyproxy.emplace("tinyproxy", std::vector<std::string>{"-d", "-c", config},
                              started.httpProxy, std::string(dir) + "/tinyproxy.log");
  }
  if (testing::ChildProcess::available("microsocks")) {
    started.socksProxy = testing::freePort();
    started.microsocks.emplace(
        "microsocks",
        std::vector<std::string>{"-i", "127.0.0.1", "-p", std::to_string(started.socksProxy)},
        started.socksProxy, std::string(dir) + "/microsocks.log");
  }
  orvo_bench::RatioReporter reporter("link", "raw", 1, {"allocs/op"});
  int result = orvo_bench::runWithRatios(argc, argv, reporter);
  // The servers are still running here; they stop when started goes out of scope on return.
  peers = nullptr;
  std::system(("rm -rf " + std::string(dir)).c_str());
  return result;
}
