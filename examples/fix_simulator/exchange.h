// Exchange: the exchange simulator's QuickFIX application. It answers each NewOrderSingle with
// an ExecutionReport New and then a fill (an order priced below 1 rests unfilled instead, so that
// it can be canceled), each OrderCancelRequest with a Canceled report, each
// OrderCancelReplaceRequest with a Replaced report (the order keeps resting), each
// MarketDataRequest with a snapshot and then an increment every 100 ms until it is unsubscribed,
// and each TradingSessionStatusRequest with the status of its one trading session.
//
// Every order's ClOrdID is remembered, and whether its fill went out: an order sent again with
// PossDupFlag that was seen before is not filled twice, and one whose fill the simulator did not
// get to send before it was stopped gets it then. With a state directory this is a file there,
// simulator-orders.txt, that a restarted simulator reads again: one flushed line per event,
// "new <ClOrdID>", "resent <ClOrdID>" (PossDup, first seen now), "filled <ClOrdID>",
// "resent-again <ClOrdID>" (PossDup, seen before) or "repeated <ClOrdID>" (seen before without
// PossDup: the client's fault).
//
// Faults for the tests: the connection dropped after the Nth new order, a gap in the outgoing
// sequence numbers before the report of an order for symbol "GAP".
// Threads: QuickFIX calls the application from its connection threads; the ticker thread sends
// the increments. Everything shared is under one mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <quickfix/Application.h>
#include <quickfix/Message.h>
#include <quickfix/SessionID.h>

namespace orvo_sim {

struct ExchangeOptions {
  std::string user;            // the Username 553 a Logon must carry; empty: any
  std::string password;        // the Password 554 a Logon must carry; empty: any
  std::string stateDirectory;  // where the seen ClOrdIDs are kept; empty: in memory
  long dropAfter = 0;          // disconnect after this many new orders (once); 0: never
};

class Exchange : public FIX::Application {
 public:
  explicit Exchange(ExchangeOptions options);
  ~Exchange() override;

  void onCreate(const FIX::SessionID&) override {}
  void onLogon(const FIX::SessionID&) override {}
  void onLogout(const FIX::SessionID& session) override;
  void toAdmin(FIX::Message&, const FIX::SessionID&) override {}
  void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
  void fromAdmin(const FIX::Message& message,
                 const FIX::SessionID& session) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                      FIX::IncorrectTagValue,
                                                      FIX::RejectLogon) override;
  void fromApp(const FIX::Message& message,
               const FIX::SessionID& session) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                    FIX::IncorrectTagValue,
                                                    FIX::UnsupportedMessageType) override;

 private:
  struct Subscription {
    FIX::SessionID session;
    std::string symbol;
    int sent = 0;
  };

  void newOrder(const FIX::Message& order, const FIX::SessionID& session);
  void cancel(const FIX::Message& request, const FIX::SessionID& session);
  void replace(const FIX::Message& request, const FIX::SessionID& session);
  void marketData(const FIX::Message& request, const FIX::SessionID& session);
  void tradingSessionStatus(const FIX::Message& request, const FIX::SessionID& session);
  FIX::Message report(const FIX::Message& order, const FIX::SessionID& session,
                      const std::string& execType, const std::string& ordStatus, double cumQty,
                      double lastPx);
  void tick();
  void logOrder(const char* what, const std::string& clOrdId);

  const ExchangeOptions options_;
  std::mutex mutex_;
  std::map<std::string, bool> seen_;  // ClOrdIDs of the orders taken: filled yet?
  std::ofstream seenFile_;
  long orders_ = 0;
  std::atomic<long> execIds_{0};  // reports are made outside the lock, by every session at once
  bool dropped_ = false;
  std::map<std::string, Subscription> subscriptions_;  // by MDReqID
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread ticker_;
};

}  // namespace orvo_sim
