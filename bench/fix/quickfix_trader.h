// The QuickFIX initiator of the round-trip benchmark, behind a narrow interface: its headers stay
// in a C++14 object library, and the benchmark program (C++17) sees only these declarations.
#pragma once

#include <memory>
#include <string>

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvo_bench
