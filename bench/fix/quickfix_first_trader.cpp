// The first trading program of examples/fix_trader written on QuickFIX instead, step for step the
// same (log on, three market data updates, unsubscribe, a resting order replaced and canceled, a
// marketable order filled, each report printed, log out, the same last line), so that the two
// can be set side by side: their lines and the concepts each asks a newcomer to learn
// (bench/README.md). Runs against the simulator like orvo_fix_trader:
//   quickfix_first_trader --port PORT --sender ID --target ID [--symbol SYM]
#include <quickfix/Application.h>
#include <quickfix/MessageCracker.h>
#include <quickfix/MessageStore.h>
#include <quickfix/Session.h>
#include <quickfix/SessionSettings.h>
#include <quickfix/SocketInitiator.h>
#include <quickfix/fix44/ExecutionReport.h>
#include <quickfix/fix44/MarketDataIncrementalRefresh.h>
#include <quickfix/fix44/MarketDataRequest.h>
#include <quickfix/fix44/MarketDataSnapshotFullRefresh.h>
#include <quickfix/fix44/NewOrderSingle.h>
#include <quickfix/fix44/OrderCancelReplaceRequest.h>
#include <quickfix/fix44/OrderCancelRequest.h>

#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Two threads meet here. QuickFIX calls the callbacks on the initiator's thread, and they record
// what came and notify changed_; the main thread sends a request, then blocks in one of the wait
// methods until the matching record is there. What the callbacks record is written under mutex_.
// Nothing is taken out of the records, so an answer that arrives before its wait begins still
// counts.
class Trader : public FIX::Application, public FIX::MessageCracker {
 public:
  void onCreate(const FIX::SessionID&) override {}
  // The id is stored before the lock is released with loggedOn_ set, so whoever returns from
  // waitLoggedOn finds session_ filled in.
  void onLogon(const FIX::SessionID& id) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    session_ = id;
    loggedOn_ = true;
    changed_.notify_all();
  }
  void onLogout(const FIX::SessionID&) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    loggedOn_ = false;
    changed_.notify_all();
  }
  void toAdmin(FIX::Message&, const FIX::SessionID&) override {}
  void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
  void fromAdmin(const FIX::Message&,
                 const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                              FIX::IncorrectTagValue, FIX::RejectLogon) override {}
  void fromApp(const FIX::Message& message,
               const FIX::SessionID& id) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                               FIX::IncorrectTagValue,
                                               FIX::UnsupportedMessageType) override {
    // Picks the onMessage overload by MsgType. A type with no overload here reaches the base
    // class's default, which throws UnsupportedMessageType.
    crack(message, id);
  }

  void onMessage(const FIX44::ExecutionReport& report, const FIX::SessionID&) override {
    FIX::ClOrdID id;
    FIX::ExecType type;
    FIX::OrdStatus status;
    FIX::CumQty cumQty;
    FIX::AvgPx avgPx;
    // get throws FieldNotFound when the field is absent, so a report lacking one of the five is
    // neither printed nor recorded.
    report.get(id);
    report.get(type);
    report.get(status);
    report.get(cumQty);
    report.get(avgPx);
    std::cout << "ExecutionReport ExecType=" << type.getValue()
              << " OrdStatus=" << status.getValue() << " ClOrdID=" << id.getValue()
              << " CumQty=" << cumQty.getValue() << " AvgPx=" << avgPx.getValue() << std::endl;
    // Recorded only after it was printed: when waitFor returns, the report's line is already out.
    const std::lock_guard<std::mutex> lock(mutex_);
    reports_.emplace_back(id.getValue(), type.getValue());
    changed_.notify_all();
  }
  // A snapshot and an incremental refresh each count as one update, however many entries they
  // hold.
  void onMessage(const FIX44::MarketDataSnapshotFullRefresh&, const FIX::SessionID&) override {
    update();
  }
  void onMessage(const FIX44::MarketDataIncrementalRefresh&, const FIX::SessionID&) override {
    update();
  }

  void waitLoggedOn() {
    wait([&] { return loggedOn_; });
  }
  // Searches all the reports so far for this exact pair. For a marketable order, New under the
  // same id does not end a wait for Trade, while the first Trade does, whatever its OrdStatus. An
  // order answered with another ExecType, such as a reject, ends in wait's timeout.
  void waitFor(const std::string& id, char type) {
    wait([&] {
      for (const auto& r : reports_) {
        if (r.first == id && r.second == type) return true;
      }
      return false;
    });
  }
  int waitForUpdates(int count) {
    wait([&] { return updates_ >= count; });
    return updates_;
  }
  // Takes mutex_ itself, so it must not be called from a predicate given to wait, which already
  // holds it.
  int count(char type) {
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& r : reports_) n += r.second == type ? 1 : 0;
    return n;
  }
  // Holds no usable id until onLogon has run: call waitLoggedOn first.
  const FIX::SessionID& session() const { return session_; }

 private:
  void update() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++updates_;
    changed_.notify_all();
  }
  // ready runs with mutex_ held, and is tried once before sleeping. The 10 s cover the whole wait;
  // notifications that leave ready false do not extend them. The exception ends the run through
  // main's catch, with exit code 1.
  void wait(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(10), ready)) {
      throw std::runtime_error("nothing came within 10 s");
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  FIX::SessionID session_;
  bool loggedOn_ = false;
  int updates_ = 0;
  // ClOrdID and ExecType of each report, in order of arrival.
  std::vector<std::pair<std::string, char>> reports_;
};

FIX44::NewOrderSingle limitOrder(const std::string& id, const std::string& symbol, double price) {
  FIX44::NewOrderSingle order(FIX::ClOrdID(id), FIX::Side(FIX::Side_BUY), FIX::TransactTime(),
                              FIX::OrdType(FIX::OrdType_LIMIT));
  order.set(FIX::Symbol(symbol));
  order.set(FIX::OrderQty(1000));
  order.set(FIX::Price(price));
  return order;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  std::string sender;
  std::string target;
  std::string symbol = "EUR/USD";
  // Arguments go in pairs, and a last name without a value is ignored. Any name but the first
  // three sets the symbol.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    (arg == "--port"     ? port
     : arg == "--sender" ? sender
     : arg == "--target" ? target
                         : symbol) = argv[i + 1];
  }
  try {
    // Equal StartTime and EndTime keep the session open round the clock. Without a data dictionary
    // no specification file has to be found at run time.
    std::istringstream config(
        "[DEFAULT]\nConnectionType=initiator\nSocketConnectHost=127.0.0.1\nSocketConnectPort=" +
        port + "\nHeartBtInt=30\nReconnectInterval=1\nStartTime=00:00:00\nEndTime=00:00:00\n" +
        "UseDataDictionary=N\n[SESSION]\nBeginString=FIX.4.4\nSenderCompID=" + sender +
        "\nTargetCompID=" + target + "\n");
    FIX::SessionSettings settings(config);
    Trader trader;
    // The initiator keeps references to trader and store, so both are declared before it and
    // destroyed after it.
    FIX::MemoryStoreFactory store;
    FIX::SocketInitiator initiator(trader, store, settings);
    // Returns before the logon is done, which is why the wait must follow before anything is sent.
    initiator.start();
    trader.waitLoggedOn();

    FIX44::MarketDataRequest request(
        FIX::MDReqID("MD-1"),
        FIX::SubscriptionRequestType(FIX::SubscriptionRequestType_SNAPSHOT_PLUS_UPDATES),
        FIX::MarketDepth(1));
    // addGroup copies the group, so one object serves for both entries, bid and then offer.
    FIX44::MarketDataRequest::NoMDEntryTypes types;
    for (const char side : {FIX::MDEntryType_BID, FIX::MDEntryType_OFFER}) {
      types.set(FIX::MDEntryType(side));
      request.addGroup(types);
    }
    FIX44::MarketDataRequest::NoRelatedSym instrument;
    instrument.set(FIX::Symbol(symbol));
    request.addGroup(instrument);
    FIX::Session::sendToTarget(request, trader.session());
    // Copied before the unsubscribe goes out: updates still on their way do not change the number
    // in the last line.
    const int updates = trader.waitForUpdates(3);
    // The same message again with only this field replaced, so MDReqID still names the
    // subscription to end.
    request.set(FIX::SubscriptionRequestType(
        FIX::SubscriptionRequestType_DISABLE_PREVIOUS_SNAPSHOT_PLUS_UPDATE_REQUEST));
    FIX::Session::sendToTarget(request, trader.session());

    // The time in milliseconds starts each ClOrdID, so that ids differ from one run to the next.
    const std::string run = FIX::UtcTimeStampConvertor::convert(FIX::UtcTimeStamp(), 3);
    FIX44::NewOrderSingle resting = limitOrder(run + "-1", symbol, 0.5);
    FIX::Session::sendToTarget(resting, trader.session());
    trader.waitFor(run + "-1", FIX::ExecType_NEW);

    // Each request names the ClOrdID before it and brings its own: -1 is replaced by -2, and -2 is
    // canceled by -3. The waits look for the new id.
    FIX44::OrderCancelReplaceRequest replace(FIX::OrigClOrdID(run + "-1"), FIX::ClOrdID(run + "-2"),
                                             FIX::Side(FIX::Side_BUY), FIX::TransactTime(),
                                             FIX::OrdType(FIX::OrdType_LIMIT));
    replace.set(FIX::Symbol(symbol));
    replace.set(FIX::OrderQty(2000));
    replace.set(FIX::Price(0.5));
    FIX::Session::sendToTarget(replace, trader.session());
    trader.waitFor(run + "-2", FIX::ExecType_REPLACED);

    FIX44::OrderCancelRequest cancel(FIX::OrigClOrdID(run + "-2"), FIX::ClOrdID(run + "-3"),
                                     FIX::Side(FIX::Side_BUY), FIX::TransactTime());
    cancel.set(FIX::Symbol(symbol));
    // The quantity as replaced, 2000, not the first 1000.
    cancel.set(FIX::OrderQty(2000));
    FIX::Session::sendToTarget(cancel, trader.session());
    trader.waitFor(run + "-3", FIX::ExecType_CANCELED);

    FIX44::NewOrderSingle marketable = limitOrder(run + "-4", symbol, 1.25);
    FIX::Session::sendToTarget(marketable, trader.session());
    trader.waitFor(run + "-4", FIX::ExecType_TRADE);

    // Logs out and ends the initiator's thread, so no report can come between the counts below.
    initiator.stop();
    // These count reports, not orders: an order filled in two parts would add 2 to filled.
    std::cout << "trader: subscribed " << updates << " updates, orders "
              << trader.count(FIX::ExecType_NEW) << ", replaced "
              << trader.count(FIX::ExecType_REPLACED) << ", canceled "
              << trader.count(FIX::ExecType_CANCELED) << ", filled "
              << trader.count(FIX::ExecType_TRADE) << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "quickfix_first_trader: " << e.what() << "\n";
    return 1;
  }
}
