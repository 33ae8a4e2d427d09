// A FIX server that plays a script written by the test, for what no well-behaved server sends:
// wrong CompIDs, silence, duplicates, one byte per write, broken frames, floods. It listens on
// 127.0.0.1 on a port from binding port 0 and serves each connection in turn on a thread of its
// own; every wait is bounded, and the destructor ends a script that is still waiting.
// Linux only (POSIX sockets and poll).
//
// Example:
//   HostileServer server([](HostileConnection& c) {
//     if (!c.expect("A")) return;
//     c.send("A", "98=0|108=30|");
//     c.send("8", "11=X|39=2|", 1);   // a duplicate of the Logon's number
//     c.waitForClose(2s);
//   });
//   ... connect the client to server.port() ...
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orvo/fix/framer.h"

namespace orvo::fix::transport::test {

// One message from the client, its fields by tag (the last value of a repeated tag).
struct ClientMessage {
  std::string wire;
  std::map<int, std::string> fields;
  std::string type() const { return get(35); }
  std::string get(int tag) const {
    const auto it = fields.find(tag);
    return it != fields.end() ? it->second : std::string();
  }
};

// A message from the server: 8, 9, 35=type, 49=sender, 56=target, 34=seq, 52 (now), then fields
// ('|' for SOH), then 10.
std::string serverMessage(const std::string& type, const std::string& fields, std::uint64_t seq,
                          const std::string& sender = "EXCH", const std::string& target = "C1");

// The resident memory of this process in kB (for ceilings in flood tests).
long residentKb();

class HostileConnection {
 public:
  HostileConnection(int socket, const std::atomic<bool>& stopping);
  ~HostileConnection();
  HostileConnection(const HostileConnection&) = delete;
  HostileConnection& operator=(const HostileConnection&) = delete;

  // Reads until a message of type arrives (the others read meanwhile are kept in received());
  // nothing after timeout, at the client's close or at the server's stop.
  std::optional<ClientMessage> expect(const std::string& type,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The next message of any type, on the same terms.
  std::optional<ClientMessage> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Every message read so far, in order.
  const std::vector<ClientMessage>& received() const { return received_; }

  // serverMessage with this connection's CompIDs and the next number (or seq); the next number
  // goes on from the one used.
  std::string build(const std::string& type, const std::string& fields = "",
                    std::optional<std::uint64_t> seq = std::nullopt);
  void send(const std::string& type, const std::string& fields = "",
            std::optional<std::uint64_t> seq = std::nullopt);
  // Writes bytes as they are, perWrite bytes a write (0: all at once). False once the client
  // has gone.
  bool sendRaw(std::string_view bytes, std::size_t perWrite = 0);
  // Says nothing for a while, reading (and keeping) what the client sends.
  void pause(std::chrono::milliseconds duration);
  // Ends the server's side of the stream (the client reads its end) and goes on reading: what
  // the client wrote before it closes still arrives.
  void shutdownWrite();
  // Waits for the client to close the connection; false after timeout.
  bool waitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void close();

  std::string senderCompId = "EXCH";  // the server's, as 49
  std::string targetCompId = "C1";    // the client's, as 56
  std::uint64_t nextSeq = 1;

 private:
  enum class Read { data, timeout, closed };
  Read readSome(std::chrono::steady_clock::time_point deadline);

  int socket_;
  const std::atomic<bool>& stopping_;
  orvo::fix::Framer framer_;
  std::vector<ClientMessage> received_;
  std::size_t handed_ = 0;  // received_ entries handed out by next()
};

class HostileServer {
 public:
  using Script = std::function<void(HostileConnection&)>;

  // Serves each connection with script, one after the other, until destroyed.
  explicit HostileServer(Script script);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  void serve();

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace orvo::fix::transport::test
