// Plain TCP links against listeners on 127.0.0.1: bytes both ways, failures that name their hop,
// the deadline, cancellation, and links that go while operations are pending.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "asio/steady_timer.hpp"
#include "asio/write.hpp"
#include "link/connect.h"
#include "link/reading_socket.h"
#include "link_test_support.h"
#include "local_servers.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link {
namespace {

using std::chrono::milliseconds;
using testing::echo;
using testing::EchoServer;
using testing::failureOf;
using testing::messageOf;

// Fills in a logon password although nothing here logs on: the failure test searches its message
// for that text. A port of -1 stands for none given, which leaves the choice to the default passed
// to connect().
ConParams serverAt(int port) {
  ConParams params;
  params.setHost("127.0.0.1");
  params.setPort(port);
  params.setUid("trader");
  params.setUpwd("s3cret-logon");
  return params;
}

TEST(TcpLinkTest, CarriesBytesBothWaysAndDescribesItself) {
  EchoServer server;
  asio::io_context io;
  std::unique_ptr<Link> link = connect(io, serverAt(server.port()), milliseconds(5000));
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(link->info().server, "127.0.0.1:" + port);
  EXPECT_EQ(link->info().route, "direct");
  EXPECT_FALSE(link->info().secure);
  EXPECT_FALSE(link->info().verified);
  EXPECT_EQ(link->info().summary(), "TCP to 127.0.0.1:" + port);

  std::string big(100000, 'x');  // more than one read and one socket buffer
  // The alphabet repeats every 26 bytes, so index 26 is 'a' again. A block shifted by anything but
  // a multiple of 26 breaks the comparison, where a run of 'x' would hide it.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(echo(io, *link, big), big);
  EXPECT_FALSE(link->isOpen());  // echo() closes it
}

TEST(TcpLinkTest, TheDefaultPortServesParametersWithout) {
  EchoServer server;
  asio::io_context io;
  ConParams params = serverAt(-1);
  std::unique_ptr<Link> link = connect(io, params, milliseconds(5000), server.port());
  EXPECT_EQ(echo(io, *link, "ping"), "ping");
}

TEST(TcpLinkTest, AnUnreachableServerIsACommunicationExceptionNamingTheHop) {
  // Nothing may start listening on this port before connect() tries it, or no exception comes.
  const int port = testing::freePort();
  asio::io_context io;
  std::string message = messageOf(
      failureOf<CommunicationException>([&] { connect(io, serverAt(port), milliseconds(5000)); }));
  EXPECT_NE(message.find("cannot connect to server 127.0.0.1:" + std::to_string(port) + ": "),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
}

TEST(TcpLinkTest, OneDeadlineBoundsTheWholeWay) {
  // This proxy takes the connection and answers nothing, so the 200 ms run out in the proxy
  // handshake, after the TCP connect. Port 9880 is never contacted and only shows up in the
  // message.
  EchoServer silentProxy(/*silent=*/true);
  asio::io_context io;
  ConParams params = serverAt(9880);
  params.setUseProxy(true);
  params.setProxyHost("127.0.0.1");
  params.setProxyPort(silentProxy.port());
  auto started = std::chrono::steady_clock::now();
  std::string message =
      messageOf(failureOf<CommunicationException>([&] { connect(io, params, milliseconds(200)); }));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_NE(message.find("connecting to server 127.0.0.1:9880 timed out after 200 ms in the "
                         "handshake with HTTP proxy 127.0.0.1:" +
                         std::to_string(silentProxy.port())),
            std::string::npos)
      << message;
}

TEST(TcpLinkTest, ACancelledAttemptReportsOnceAndLeavesNoWorkBehind) {
  EchoServer silentProxy(/*silent=*/true);
  asio::io_context io;
  ConParams params = serverAt(9880);
  params.setUseProxy(true);
  params.setProxyType("SOCKS5");
  params.setProxyHost("127.0.0.1");
  params.setProxyPort(silentProxy.port());
  int calls = 0;
  std::string message;
  // The limit of 20 s lies far beyond the 3 s checked below, so only the cancel() at 50 ms can end
  // the attempt in time. The handler writes to locals by reference, so they must outlive io.run().
  std::shared_ptr<ConnectAttempt> attempt =
      asyncConnect(io, params, milliseconds(20000),
                   [&](std::unique_ptr<Link> link, std::unique_ptr<GenericException> error) {
                     ++calls;
                     EXPECT_EQ(link, nullptr);
                     if (error) message = error->getMessage();
                   });
  EXPECT_EQ(calls, 0);  // never inside the call
  asio::steady_timer later(io, milliseconds(50));
  later.async_wait([&](const std::error_code&) { attempt->cancel(); });
  auto started = std::chrono::steady_clock::now();
  io.run();  // returns only when nothing of the attempt is left
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(message, "connecting to server 127.0.0.1:9880 was cancelled");
  attempt->cancel();  // after the end: nothing
  // A run() that ran out of work leaves the context stopped. Without restart() the next run()
  // would return at once and a second report would go unnoticed.
  io.restart();
  io.run();
  EXPECT_EQ(calls, 1);
}

TEST(TcpLinkTest, ClosingOrDroppingALinkEndsItsPendingRead) {
  EchoServer server;
  asio::io_context io;
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "closed");
    std::unique_ptr<Link> link = connect(io, serverAt(server.port()), milliseconds(5000));
    char buffer[16];
    std::error_code seen;
    int calls = 0;
    // Nothing has been sent, so the echo server has nothing to return and this read stays pending
    // until the link goes.
    link->asyncReadSome(asio::buffer(buffer), [&](const std::error_code& e, std::size_t) {
      ++calls;
      seen = e;
    });
    if (drop) {
      link.reset();
    } else {
      link->close();
      // Closing twice must not bring a second handler call: calls is still expected to be 1.
      link->close();
      EXPECT_FALSE(link->isOpen());
    }
    io.restart();
    io.run();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, asio::error::operation_aborted);
  }
}

TEST(TcpLinkTest, AServerThatClosesGivesEndOfStream) {
  asio::io_context serverIo;
  asio::ip::tcp::acceptor acceptor(serverIo, {asio::ip::make_address("127.0.0.1"), 0});
  asio::io_context io;
  ConParams params = serverAt(acceptor.local_endpoint().port());
  std::unique_ptr<Link> link = connect(io, params, milliseconds(5000));
  // The kernel completed the handshake from the listen queue, which is why connect() could return
  // before this accept(). Closing the accepted socket at once sends the end of stream that the
  // read then sees.
  acceptor.accept().close();
  char buffer[16];
  std::error_code seen;
  link->asyncReadSome(asio::buffer(buffer),
                      [&](const std::error_code& e, std::size_t) { seen = e; });
  io.restart();
  io.run();
  EXPECT_EQ(seen, asio::error::eof);
  // End of stream ends only the reading; the link counts as open until its owner closes it.
  EXPECT_TRUE(link->isOpen());
}

TEST(TcpLinkTest, ReadsWhatFillsTheBufferAndWhatArrivesLaterInPieces) {
#ifdef __linux__
  EXPECT_TRUE(detail::ReadingSocket::readsWithoutTry());  // what the benchmark's counts rely on
#endif
  asio::io_context serverIo;
  asio::ip::tcp::acceptor acceptor(serverIo, {asio::ip::make_address("127.0.0.1"), 0});
  asio::io_context io;
  std::unique_ptr<Link> link =
      connect(io, serverAt(acceptor.local_endpoint().port()), milliseconds(5000));
  asio::ip::tcp::socket server = acceptor.accept();
  char buffer[16];
  // One read, waiting at most a second; "" when nothing came.
  const auto readOnce = [&] {
    std::string got;
    bool called = false;
    link->asyncReadSome(asio::buffer(buffer), [&](const std::error_code& e, std::size_t n) {
      called = true;
      EXPECT_FALSE(e) << e.message();
      got.assign(buffer, n);
    });
    io.restart();
    for (int i = 0; i < 100 && !called; ++i) io.run_one_for(milliseconds(10));
    EXPECT_TRUE(called);
    return got;
  };
  // Reads that fill the buffer leave the rest in the socket, where the next read must look
  // without being woken (the poll says nothing new).
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  asio::write(server, asio::buffer(forty));
  std::string got = readOnce();
  got += readOnce();
  got += readOnce();
  EXPECT_EQ(got, forty);
  // A read that emptied the socket waits for the next piece, however it comes.
  for (const std::string& piece : {std::string("x"), std::string("yz"), std::string(16, 'w')}) {
    asio::write(server, asio::buffer(piece));
    EXPECT_EQ(readOnce(), piece);
  }
  // The socket is empty: a read waits (and goes with the io_context, unanswered).
  bool answered = false;
  link->asyncReadSome(asio::buffer(buffer),
                      [&](const std::error_code&, std::size_t) { answered = true; });
  io.restart();
  io.run_for(milliseconds(20));
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace orvo::fix::link
