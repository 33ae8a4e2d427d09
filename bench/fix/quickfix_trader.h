// The QuickFIX initiator of the round-trip benchmark, behind a narrow interface: its headers stay
// in a C++14 object library, and the benchmark program (C++17) sees only these declarations.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvo_bench {

// One QuickFIX initiator session (ThreadedSocketInitiator, memory store, no log) that sends
// NewOrderSingle messages and counts their fills, as orvo_fix_client does.
class QuickFixTrader {
 public:
  // Connects to 127.0.0.1:port as sender (to EXCH) and waits for the logon; throws
  // std::runtime_error when it does not come within a few seconds. With a CA file it connects
  // over TLS (ThreadedSSLSocketInitiator), trusting that file.
  QuickFixTrader(int port, const std::string& sender, const std::string& caFile = "");
  ~QuickFixTrader();
  QuickFixTrader(const QuickFixTrader&) = delete;
  QuickFixTrader& operator=(const QuickFixTrader&) = delete;

  // Sends orders, at most window outstanding, and waits until all are filled; false when a
  // fill did not come within ten seconds.
  bool trade(int orders, int window);
  // Sends one order, and each of the rest from the callback of the previous one's fill; waits
  // for the last fill. Each order's round trip, send to fill, in microseconds, goes to samples.
  bool chain(int orders, std::vector<double>& samples);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Many QuickFIX initiator sessions in one SocketInitiator (one thread for all of them, the
// initiator QuickFIX offers for many sessions), SenderCompIDs prefix0, prefix1, ... to EXCH.
class QuickFixFleet {
 public:
  // Starts them against 127.0.0.1:port and waits until all are logged on (at most a minute);
  // throws std::runtime_error otherwise.
  QuickFixFleet(int port, int sessions, const std::string& prefix, int heartbeatSeconds);
  ~QuickFixFleet();
  QuickFixFleet(const QuickFixFleet&) = delete;
  QuickFixFleet& operator=(const QuickFixFleet&) = delete;

  // Sends one order on session index.
  void send(int index);
  // Fills so far, over every session.
  long filled() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvo_bench
