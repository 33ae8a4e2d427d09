// The fault relay itself, between a plain socket and an echo: each fault does what it says, and
// nothing else. Bounded waits on 127.0.0.1 only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "hostile/fault_relay.h"
#include "link/local_servers.h"

namespace orvo::fix::transport::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A client socket to the relay.
class Client {
 public:
  explicit Client(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Succeeds as soon as the kernel completes the handshake for the listener, so it proves
    // nothing yet about the server behind the relay.
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(socket_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  // ASSERT_EQ needs a void function, and its failure leaves only this one: the calling test runs
  // on.
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // What arrives within timeout, stopping early once want bytes are there; closed tells whether
  // the relay closed the connection.
  std::string read(std::size_t want, std::chrono::milliseconds timeout, bool* closed = nullptr) {
    std::string got;
    const Clock::time_point deadline = Clock::now() + timeout;
    // want is a threshold, not a limit: one recv may bring more, and all of it is returned. The 20
    // ms polls let the deadline be checked when nothing arrives.
    while (got.size() < want && Clock::now() < deadline) {
      pollfd p{socket_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
      // A recv error, such as a reset, counts as a close too.
      if (n <= 0) {
        if (closed != nullptr) *closed = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int socket_;
  bool connected_ = false;
};

TEST(FaultRelay, DelayStallAndDropHoldOrLoseBytesAsTheySay) {
  link::testing::EchoServer echo;
  FaultRelay relay(echo.port());
  Client client(relay.port());
  ASSERT_TRUE(client.connected());
  client.send("plain");
  EXPECT_EQ(client.read(5, 2s), "plain");

  relay.delay(150ms);  // each way
  Clock::time_point start = Clock::now();
  client.send("late");
  EXPECT_EQ(client.read(4, 100ms), "");
  EXPECT_EQ(client.read(4, 2s), "late");
  // The echo crosses the relay twice, so 150 ms up and 150 ms down make at least 300 ms.
  EXPECT_GE(Clock::now() - start, 300ms);
  relay.delay(0ms);

  relay.stall(true);
  client.send("held");
  EXPECT_EQ(client.read(4, 300ms), "");
  relay.stall(false);
  EXPECT_EQ(client.read(4, 2s), "held");

  relay.drop(true);
  client.send("lost");
  // The wait also gives the relay time to read and discard the bytes before drop is switched off;
  // bytes merely held would turn up ahead of "kept".
  EXPECT_EQ(client.read(4, 300ms), "");
  relay.drop(false);
  client.send("kept");
  EXPECT_EQ(client.read(4, 2s), "kept");
  EXPECT_EQ(relay.accepted(), 1);
}

TEST(FaultRelay, ACutClosesAndAPartitionHoldsNewConnectionsUntilItEnds) {
  link::testing::EchoServer echo;
  FaultRelay relay(echo.port());
  {
    Client client(relay.port());
    client.send("x");
    // The round trip shows that the relay has accepted the link, since a cut closes only links
    // already in its list.
    ASSERT_EQ(client.read(1, 2s), "x");
    relay.cut();
    bool closed = false;
    client.read(1, 2s, &closed);
    EXPECT_TRUE(closed);
  }
  relay.partition(400ms);
  const Clock::time_point start = Clock::now();
  Client during(relay.port());
  during.send("after");
  EXPECT_EQ(during.read(5, 200ms), "");
  EXPECT_EQ(during.read(5, 3s), "after");
  EXPECT_GE(Clock::now() - start, 400ms);
  // One connection for each client: the second reached the echo only after the partition. The
  // relay's first link went with the cut, so one is open.
  EXPECT_EQ(echo.accepted(), 2);
  EXPECT_EQ(relay.open(), 1);
}

}  // namespace
}  // namespace orvo::fix::transport::test
