// orvo_fix_trader: the first program a trading developer writes, on the typed FIX 4.4 vocabulary
// and the client façade. It logs on, subscribes to a symbol's bid and offer and prints three
// updates, unsubscribes, sends a limit order that rests, replaces its quantity, cancels it, sends
// a marketable order and waits for its fill, printing each report; then it logs out.
//   orvo_fix_trader --url FIX:HOST:PORT --sender ID --target ID [--symbol SYM]
//                   [--secure --ca-file F] [--log-dir DIR] [--quiet]
// Last line: trader: subscribed U updates, orders O, replaced R, canceled C, filled F
// Exit status: 0 done, 1 with one line saying what failed, 2 wrong arguments.
#include <orvo/fix/client.h>
#include <orvo/fix/fix44.h>
#include <orvo/fix/timestamp.h>

#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace orvo::fix44;
namespace fix = orvo::fix;

// What arrived, for the main thread to wait on; filled on the session's thread.
class Inbox {
 public:
  void add(const IMessage& message) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fix::is<ExecutionReport>(message)) {
      reports_.push_back(Report{fix::get<ClOrdID>(message).value_or(""),
                                fix::get<ExecType>(message).value_or(ExecType::New)});
      if (!quiet) std::cout << describe(message) << std::endl;
    } else if (fix::is<MarketDataSnapshotFullRefresh>(message) ||
               fix::is<MarketDataIncrementalRefresh>(message)) {
      if (!quiet) std::cout << describe(message) << std::endl;
      ++updates_;
    }
    changed_.notify_all();
  }
  void closed(const std::string& why) {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = why.empty() ? "the session closed" : "the session closed: " + why;
    changed_.notify_all();
  }
  // Waits for a report on order id of the given type; throws when none comes in time.
  void waitFor(const std::string& id, Code<ExecType> type) {
    wait("no " + std::string(type.name()) + " report for " + id, [&] {
      for (const Report& r : reports_) {
        if (r.id == id && r.type == type) return true;
      }
      return false;
    });
  }
  int waitForUpdates(int count) {
    wait("no market data", [&] { return updates_ >= count; });
    return updates_;
  }
  int count(Code<ExecType> type) {
    const std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Report& r : reports_) n += r.type == type ? 1 : 0;
    return n;
  }
  bool quiet = false;

 private:
  struct Report {
    std::string id;
    Code<ExecType> type;
  };

  // "ExecutionReport ExecType=TRADE OrdStatus=FILLED ClOrdID=... CumQty=1000 AvgPx=1.25",
  // "MarketData BID=99.5 OFFER=100.5".
  static std::string describe(const IMessage& m) {
    if (fix::is<ExecutionReport>(m)) {
      return "ExecutionReport" +
             fix::describe<ExecType, OrdStatus, ClOrdID, OrderQty, CumQty, AvgPx>(m);
    }
    std::string line = "MarketData";
    for (const IFieldGroup& entry : fix::entries<NoMDEntries>(m)) {
      const auto type = fix::get<MDEntryType>(entry);
      const auto price = fix::get<MDEntryPx>(entry);
      if (type && price) line += " " + fix::to_text(*type) + "=" + fix::to_text(*price);
    }
    return line;
  }

  void wait(const std::string& what, const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return ready() || !closed_.empty(); })) {
      throw std::runtime_error(what + " within 10 s");
    }
    if (!ready()) throw std::runtime_error(closed_);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  int updates_ = 0;
  std::string closed_;
};

struct Options {
  fix::ClientSettings settings;
  std::string symbol = "EUR/USD";
  bool quiet = false;
};

bool parse(int argc, char** argv, Options& o, std::string& error) {
  const std::map<std::string, std::string*> values = {{"--url", &o.settings.url},
                                                      {"--sender", &o.settings.sender_comp_id},
                                                      {"--target", &o.settings.target_comp_id},
                                                      {"--symbol", &o.symbol},
                                                      {"--ca-file", &o.settings.ca_file},
                                                      {"--log-dir", &o.settings.log_directory}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = values.find(arg);
    if (arg == "--quiet" || arg == "--secure") {
      (arg == "--quiet" ? o.quiet : o.settings.secure) = true;
    } else if (value != values.end() && i + 1 < argc) {
      *value->second = argv[++i];
    } else {
      error = value != values.end() ? "missing value after " + arg : "unknown option " + arg;
      return false;
    }
  }
  error = "--url, --sender and --target are required";
  return !o.settings.url.empty() && !o.settings.sender_comp_id.empty() &&
         !o.settings.target_comp_id.empty();
}

NewOrderSingle limitOrder(const std::string& id, const std::string& symbol, double price) {
  NewOrderSingle order;
  order.set<ClOrdID>(id)
      .set<Symbol>(symbol)
      .set<Side>(Side::Buy)
      .set<OrderQty>(1000)
      .set<OrdType>(OrdType::Limit)
      .set<Price>(price)
      .set<TransactTime>(fix::format_timestamp(fix::now()));
  return order;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parse(argc, argv, options, error)) {
    std::cerr << "orvo_fix_trader: " << error
              << "\nusage: orvo_fix_trader --url FIX:HOST:PORT --sender ID --target ID "
                 "[--symbol SYM] [--secure --ca-file F] [--log-dir DIR] [--quiet]\n";
    return 2;
  }
  Inbox inbox;
  inbox.quiet = options.quiet;
  try {
    fix::Client client(options.settings);
    client.on_message([&](const IMessage& m) { inbox.add(m); });
    client.on_status([&](const fix::ClientStatus& s) {
      if (s.code == -1) inbox.closed(s.error);
    });
    client.logon();

    // Market data: the symbol's bid and offer, three updates.
    MarketDataRequest request;
    request.set<MDReqID>("MD-1")
        .set<SubscriptionRequestType>(SubscriptionRequestType::SnapshotAndUpdates)
        .set<MarketDepth>(1);
    for (const auto side : {MDEntryType::Bid, MDEntryType::Offer}) {
      request.add<NoMDEntryTypes>(fix::Group().set<MDEntryType>(side));
    }
    request.add<NoRelatedSym>(fix::Group().set<Symbol>(options.symbol));
    const long subscription = client.subscribe(request);
    const int updates = inbox.waitForUpdates(3);
    client.unsubscribe(subscription);

    // A limit order below the market rests; its quantity is replaced, then it is canceled.
    const std::string run = fix::format_timestamp(fix::now());
    client.send(limitOrder(run + "-1", options.symbol, 0.5));
    inbox.waitFor(run + "-1", ExecType::New);

    OrderCancelReplaceRequest replace;
    replace.set<OrigClOrdID>(run + "-1")
        .set<ClOrdID>(run + "-2")
        .set<Symbol>(options.symbol)
        .set<Side>(Side::Buy)
        .set<OrderQty>(2000)
        .set<OrdType>(OrdType::Limit)
        .set<Price>(0.5)
        .set<TransactTime>(fix::format_timestamp(fix::now()));
    client.send(replace);
    inbox.waitFor(run + "-2", ExecType::Replaced);

    OrderCancelRequest cancel;
    cancel.set<OrigClOrdID>(run + "-2")
        .set<ClOrdID>(run + "-3")
        .set<Symbol>(options.symbol)
        .set<Side>(Side::Buy)
        .set<OrderQty>(2000)
        .set<TransactTime>(fix::format_timestamp(fix::now()));
    client.send(cancel);
    inbox.waitFor(run + "-3", ExecType::Canceled);

    // A marketable order fills.
    client.send(limitOrder(run + "-4", options.symbol, 1.25));
    inbox.waitFor(run + "-4", ExecType::Trade);

    client.logout();
    std::cout << "trader: subscribed " << updates << " updates, orders "
              << inbox.count(ExecType::New) << ", replaced " << inbox.count(ExecType::Replaced)
              << ", canceled " << inbox.count(ExecType::Canceled) << ", filled "
              << inbox.count(ExecType::Trade) << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "orvo_fix_trader: " << e.what() << "\n";
    return 1;
  }
}
