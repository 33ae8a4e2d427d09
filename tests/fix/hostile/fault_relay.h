// A TCP relay with faults on demand, to put between a client and a server: it listens on
// 127.0.0.1 (a port from binding port 0) and joins each connection it accepts to a new
// connection to the upstream port, passing bytes both ways on a thread of its own. The faults
// hold for every connection, and may be changed at any time from any thread:
//   delay      each chunk is passed on that long after it arrived (order kept);
//   stall      nothing is passed on until the stall ends; then everything held, in order;
//   drop       what arrives is thrown away (the connection stays up: a broken middle box);
//   cut        every connection is closed at once, on both sides;
//   partition  for a while nothing passes and no new connection reaches the server; what was
//              sent meanwhile then arrives (as TCP would deliver it once the network is back),
//              unless the connection is cut first.
// Linux only (POSIX sockets and poll). The destructor closes everything and joins the thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo::fix::transport::test {

class FaultRelay {
 public:
  explicit FaultRelay(int upstreamPort);
  ~FaultRelay();
  FaultRelay(const FaultRelay&) = delete;
  FaultRelay& operator=(const FaultRelay&) = delete;

  int port() const { return port_; }
  // Connections accepted so far, and open now.
  int accepted() const { return accepted_.load(); }
  int open() const;

  void delay(std::chrono::milliseconds each);
  void stall(bool on);
  void drop(bool on);
  void cut();
  void partition(std::chrono::milliseconds duration);

 private:
  struct Link;
  void run();
  void acceptOne();
  bool pump(Link& link, std::chrono::steady_clock::time_point now);

  const int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;  // the faults and the links
  std::chrono::milliseconds delay_{0};
  bool stalled_ = false;
  bool dropping_ = false;
  bool cutPending_ = false;
  std::chrono::steady_clock::time_point partitionUntil_{};
  std::vector<std::unique_ptr<Link>> links_;
  std::thread thread_;
};

}  // namespace orvo::fix::transport::test
