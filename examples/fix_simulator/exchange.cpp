#include "exchange.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

#include <quickfix/Session.h>

namespace orvo_sim {
namespace {

std::string field(const FIX::FieldMap& message, int tag) {
  return message.isSetField(tag) ? message.getField(tag) : std::string();
}

bool headerFlag(const FIX::Message& message, int tag) {
  return message.getHeader().isSetField(tag) && message.getHeader().getField(tag) == "Y";
}

std::string typeOf(const FIX::Message& message) {
  return message.getHeader().getField(FIX::FIELD::MsgType);
}

std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

Exchange::Exchange(ExchangeOptions options) : options_(std::move(options)) {
  if (!options_.stateDirectory.empty()) {
    const std::string path = options_.stateDirectory + "/simulator-orders.txt";
    std::ifstream known(path);
    std::string what;
    std::string id;
    while (known >> what >> id) {
      if (what == "new" || what == "resent") seen_.emplace(id, false);
      if (what == "filled") seen_[id] = true;
    }
    seenFile_.open(path, std::ios::app);
  }
  ticker_ = std::thread([this] { tick(); });
}

Exchange::~Exchange() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  ticker_.join();
}

void Exchange::onLogout(const FIX::SessionID& session) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
    it = it->second.session == session ? subscriptions_.erase(it) : std::next(it);
  }
}

void Exchange::fromAdmin(const FIX::Message& message,
                         const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                                      FIX::IncorrectTagValue, FIX::RejectLogon) {
  if (typeOf(message) != "A") return;
  if (!options_.user.empty() && field(message, 553) != options_.user) {
    throw FIX::RejectLogon("unknown user");
  }
  if (!options_.password.empty() && field(message, 554) != options_.password) {
    throw FIX::RejectLogon("wrong password");
  }
}

void Exchange::fromApp(const FIX::Message& message,
                       const FIX::SessionID& session) throw(FIX::FieldNotFound,
                                                            FIX::IncorrectDataFormat,
                                                            FIX::IncorrectTagValue,
                                                            FIX::UnsupportedMessageType) {
  const std::string type = typeOf(message);
  if (type == "D") {
    newOrder(message, session);
  } else if (type == "F") {
    cancel(message, session);
  } else if (type == "G") {
    replace(message, session);
  } else if (type == "V") {
    marketData(message, session);
  } else if (type == "g") {
    tradingSessionStatus(message, session);
  } else {
    throw FIX::UnsupportedMessageType();
  }
}

FIX::Message Exchange::report(const FIX::Message& order, const FIX::SessionID& session,
                              const std::string& execType, const std::string& ordStatus,
                              double cumQty, double lastPx) {
  const bool fix42 = session.getBeginString() == "FIX.4.2";
  const double quantity = std::atof(field(order, 38).c_str());
  FIX::Message report;
  report.getHeader().setField(FIX::FIELD::MsgType, "8");
  report.setField(37, "SIM-" + field(order, 11));
  report.setField(11, field(order, 11));
  if (order.isSetField(41)) report.setField(41, field(order, 41));
  report.setField(17, "EX-" + std::to_string(++execIds_));
  if (fix42) report.setField(20, "0");
  // FIX 4.2 names a fill 2 in ExecType, FIX 4.4 names every trade F.
  report.setField(150, fix42 && execType == "F" ? "2" : execType);
  report.setField(39, ordStatus);
  report.setField(55, field(order, 55).empty() ? "N/A" : field(order, 55));
  report.setField(54, field(order, 54).empty() ? "1" : field(order, 54));
  report.setField(38, number(quantity));
  report.setField(151, number(ordStatus == "0" ? quantity - cumQty : 0));
  report.setField(14, number(cumQty));
  report.setField(6, number(cumQty > 0 ? lastPx : 0));
  if (execType == "F") {
    report.setField(32, number(quantity));
    report.setField(31, number(lastPx));
  }
  return report;
}

void Exchange::newOrder(const FIX::Message& order, const FIX::SessionID& session) {
  const std::string id = field(order, 11);
  const double price = order.isSetField(44) ? std::atof(field(order, 44).c_str()) : 100.0;
  const bool fills = !order.isSetField(44) || price >= 1.0;
  bool drop = false;
  bool acknowledge = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool possDup = headerFlag(order, 43);
    const auto known = seen_.find(id);
    if (known != seen_.end()) {
      // Taken before: a resend of an order must not fill twice. Without PossDupFlag the client
      // broke the rule.
      logOrder(possDup ? "resent-again" : "repeated", id);
      if (known->second || !fills || !possDup) return;
      acknowledge = false;  // stopped between its reports: only the fill is missing
    } else {
      seen_[id] = false;
      logOrder(possDup ? "resent" : "new", id);
      ++orders_;
      drop = options_.dropAfter > 0 && orders_ == options_.dropAfter && !dropped_;
      if (drop) dropped_ = true;
    }
  }
  FIX::Session* target = FIX::Session::lookupSession(session);
  if (field(order, 55) == "GAP" && target != nullptr) {
    // A message number skipped: the client has to ask for it.
    target->setNextSenderMsgSeqNum(target->getExpectedSenderNum() + 1);
  }
  if (acknowledge) {
    FIX::Message accepted = report(order, session, "0", "0", 0, 0);
    FIX::Session::sendToTarget(accepted, session);
  }
  if (fills) {
    const double quantity = std::atof(field(order, 38).c_str());
    FIX::Message filled = report(order, session, "F", "2", quantity, price);
    FIX::Session::sendToTarget(filled, session);
    std::lock_guard<std::mutex> lock(mutex_);
    seen_[id] = true;
    logOrder("filled", id);
  }
  if (drop && target != nullptr) target->disconnect();
}

void Exchange::cancel(const FIX::Message& request, const FIX::SessionID& session) {
  FIX::Message canceled = report(request, session, "4", "4", 0, 0);
  FIX::Session::sendToTarget(canceled, session);
}

void Exchange::replace(const FIX::Message& request, const FIX::SessionID& session) {
  // The order keeps resting with its new quantity.
  FIX::Message replaced = report(request, session, "5", "0", 0, 0);
  FIX::Session::sendToTarget(replaced, session);
}

void Exchange::marketData(const FIX::Message& request, const FIX::SessionID& session) {
  const std::string id = field(request, 262);
  if (field(request, 263) == "2") {
    std::lock_guard<std::mutex> lock(mutex_);
    subscriptions_.erase(id);
    return;
  }
  // The first instrument of NoRelatedSym (146), which the session's dictionary parsed as a
  // repeating group, or a Symbol at the top as a lenient client may send it.
  std::string symbol = field(request, 55);
  if (request.groupCount(146) > 0) symbol = field(request.getGroupRef(1, 146), 55);
  if (symbol.empty()) symbol = "N/A";
  FIX::Message snapshot;
  snapshot.getHeader().setField(FIX::FIELD::MsgType, "W");
  snapshot.setField(262, id);
  snapshot.setField(55, symbol);
  const char* sides[] = {"0", "1"};
  for (int i = 0; i < 2; ++i) {
    FIX::Group entry(268, 269, FIX::message_order(269, 270, 271, 0));
    entry.setField(269, sides[i]);
    entry.setField(270, i == 0 ? "99.5" : "100.5");
    entry.setField(271, "1000");
    snapshot.addGroup(entry);
  }
  FIX::Session::sendToTarget(snapshot, session);
  if (field(request, 263) == "1") {
    std::lock_guard<std::mutex> lock(mutex_);
    subscriptions_[id] = Subscription{session, symbol, 0};
  }
}

void Exchange::tradingSessionStatus(const FIX::Message& request, const FIX::SessionID& session) {
  FIX::Message status;
  status.getHeader().setField(FIX::FIELD::MsgType, "h");
  if (request.isSetField(335)) status.setField(335, field(request, 335));
  status.setField(336, "SIM");
  status.setField(340, "2");  // open
  FIX::Session::sendToTarget(status, session);
}

void Exchange::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::milliseconds(100));
    if (stopping_) break;
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
      Subscription& subscription = it->second;
      FIX::Message increment;
      increment.getHeader().setField(FIX::FIELD::MsgType, "X");
      increment.setField(262, it->first);
      FIX::Group entry(268, 279, FIX::message_order(279, 269, 55, 270, 271, 0));
      entry.setField(279, "1");  // change
      entry.setField(269, subscription.sent % 2 == 0 ? "0" : "1");
      entry.setField(55, subscription.symbol);
      entry.setField(270, number(100 + (subscription.sent % 2 == 0 ? -0.25 : 0.25)));
      entry.setField(271, std::to_string(500 + 100 * subscription.sent));
      increment.addGroup(entry);
      const FIX::SessionID session = subscription.session;
      const std::string id = it->first;
      if (++subscription.sent >= 50) subscriptions_.erase(it);  // at most 50 increments
      lock.unlock();
      FIX::Session::sendToTarget(increment, session);
      lock.lock();
      if (stopping_) break;
      it = subscriptions_.upper_bound(id);
    }
  }
}

void Exchange::logOrder(const char* what, const std::string& clOrdId) {
  // One line per event, flushed: the one record a killed simulator leaves.
  if (seenFile_.is_open()) seenFile_ << what << ' ' << clOrdId << std::endl;
}

}  // namespace orvo_sim
