#include "quickfix_trader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <quickfix/Application.h>
#include <quickfix/MessageStore.h>
#include <quickfix/Session.h>
#include <quickfix/SessionSettings.h>
#include <quickfix/SocketInitiator.h>
#include <quickfix/ThreadedSSLSocketInitiator.h>
#include <quickfix/ThreadedSocketInitiator.h>

namespace orvo_bench {
namespace {

// An application that does nothing but what its subclass says, and tells fills apart.
struct Trading : public FIX::Application {
  void onCreate(const FIX::SessionID&) override {}
  void onLogout(const FIX::SessionID&) override {}
  void toAdmin(FIX::Message&, const FIX::SessionID&) override {}
  // C++17 no longer accepts exception specifications that list types, so this code has to be built
  // as C++14 or older.
  void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
  void fromAdmin(const FIX::Message&,
                 const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                              FIX::IncorrectTagValue, FIX::RejectLogon) override {}

  // An ExecutionReport with OrdStatus 2.
  static bool isFill(const FIX::Message& message) {
    // The type is in the header, OrdStatus in the body. isSetField comes first because getField
    // throws FieldNotFound on an absent field. A partial fill (39=1) does not count.
    return message.getHeader().getField(35) == "8" && message.isSetField(39) &&
           message.getField(39) == "2";
  }
};

// The NewOrderSingle of orvo's benchmarks (new_order.h), as QuickFIX makes it.
FIX::Message newOrder(const std::string& clOrdId) {
  FIX::Message order;
  // Only the message type is set in the header; the session adds the comp IDs, sequence number and
  // sending time when it sends.
  order.getHeader().setField(35, "D");
  order.setField(11, clOrdId);
  order.setField(55, "EUR/USD");
  order.setField(54, "1");
  order.setField(40, "2");
  order.setField(38, "1000");
  order.setField(44, "1.25");
  order.setField(60, "20260101-00:00:00.000");
  return order;
}

}  // namespace

struct QuickFixTrader::Impl : public Trading {
  void onLogon(const FIX::SessionID& id) override {
    std::lock_guard<std::mutex> lock(mutex);
    // sendOrder addresses its orders with this ID, so no order can go before the first logon.
    session = id;
    loggedOn = true;
    changed.notify_all();
  }
  void onLogout(const FIX::SessionID&) override {
    std::lock_guard<std::mutex> lock(mutex);
    loggedOn = false;
    changed.notify_all();
  }
  void fromApp(const FIX::Message& message,
               const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                            FIX::IncorrectTagValue,
                                            FIX::UnsupportedMessageType) override {
    if (!isFill(message)) return;
    if (chainLeft > 0) {
      // The next order goes from here; only the last fill wakes the waiting thread.
      const auto now = std::chrono::steady_clock::now();
      // The sample uses the time read on entry, so growth of the vector is not measured. The clock
      // is read again below, which keeps this bookkeeping out of the next sample too.
      chainSamples->push_back(std::chrono::duration<double, std::micro>(now - chainSent).count());
      // With chain(3), the first two fills leave chainLeft at 2 and 1, and each sends another
      // order and returns. The third leaves 0 and falls through to the count, so a whole chain
      // adds one to filled.
      if (--chainLeft > 0) {
        chainSent = std::chrono::steady_clock::now();
        sendOrder();
        return;
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++filled;
    changed.notify_all();
  }

  void sendOrder() {
    static long next = 0;  // ClOrdIDs unique over every trader of the process
    FIX::Message order = newOrder("QF-" + std::to_string(++next));
    FIX::Session::sendToTarget(order, session);
  }

  // The chain in progress: orders still to be filled, when the last one went, and its samples.
  int chainLeft = 0;
  std::chrono::steady_clock::time_point chainSent;
  // Borrowed from the caller of chain; fromApp uses it only while chainLeft is above zero.
  std::vector<double>* chainSamples = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  FIX::SessionID session;
  bool loggedOn = false;
  // Never reset, so trade and chain wait for a target relative to its value when they start.
  long filled = 0;
  std::unique_ptr<FIX::SessionSettings> settings;
  FIX::MemoryStoreFactory store;
  // Declared last so that it is destroyed first, before the settings and store it was built from.
  std::unique_ptr<FIX::Initiator> initiator;
};

QuickFixTrader::QuickFixTrader(int port, const std::string& sender, const std::string& caFile)
    : impl_(new Impl) {
  std::ostringstream config;
  // Settings under [DEFAULT] apply to the session below. Equal start and end times keep it open
  // around the clock, and ResetOnLogon restarts the sequence numbers at each logon.
  config << "[DEFAULT]\nConnectionType=initiator\nSocketConnectHost=127.0.0.1\nSocketConnectPort="
         << port
         << "\nHeartBtInt=30\nReconnectInterval=1\nStartTime=00:00:00\nEndTime=00:00:00\n"
            "UseDataDictionary=N\nResetOnLogon=Y\nSocketNodelay=Y\n";
  if (!caFile.empty()) config << "CertificationAuthoritiesFile=" << caFile << "\n";
  config << "[SESSION]\nBeginString=FIX.4.4\nSenderCompID=" << sender << "\nTargetCompID=EXCH\n";
  std::istringstream text(config.str());
  impl_->settings.reset(new FIX::SessionSettings(text));
  if (caFile.empty()) {
    impl_->initiator.reset(
        new FIX::ThreadedSocketInitiator(*impl_, impl_->store, *impl_->settings));
  } else {
    impl_->initiator.reset(
        new FIX::ThreadedSSLSocketInitiator(*impl_, impl_->store, *impl_->settings));
  }
  impl_->initiator->start();
  // A logon that came before this lock is not lost, since the wait tests loggedOn before it
  // sleeps.
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->loggedOn; })) {
    // Stopping can call onLogout, which takes this mutex. The stop has to happen here, because a
    // constructor that throws never gets its destructor run.
    lock.unlock();
    impl_->initiator->stop(true);
    throw std::runtime_error("the QuickFIX initiator did not log on");
  }
}

QuickFixTrader::~QuickFixTrader() {
  // The callbacks run on Impl, so the initiator stops before impl_ is released.
  impl_->initiator->stop();
}

bool QuickFixTrader::trade(int orders, int window) {
  const long target = impl_->filled + orders;
  for (int i = 0; i < orders; ++i) {
    {
      std::unique_lock<std::mutex> lock(impl_->mutex);
      // With no fills yet and a window of 4, orders 0 to 3 have limits of -4 to -1 and go at once.
      // Order 4 has limit 0 and waits for the first fill.
      const long limit = target - orders + i - window;  // fills needed before order i goes
      if (!impl_->changed.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return impl_->filled > limit; })) {
        return false;
      }
    }
    // Sent after the lock's block has ended, so fromApp can count fills meanwhile. The ten seconds
    // apply to each wait, not to the whole run.
    impl_->sendOrder();
  }
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return impl_->filled >= target; });
}

bool QuickFixTrader::chain(int orders, std::vector<double>& samples) {
  long target = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // One more, whatever the number of orders, because only the chain's last fill reaches the
    // counter.
    target = impl_->filled + 1;
  }
  impl_->chainSamples = &samples;
  // The chain's state is set before the first send, as the fill may arrive before sendOrder
  // returns.
  impl_->chainLeft = orders;
  impl_->chainSent = std::chrono::steady_clock::now();
  impl_->sendOrder();
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return impl_->filled >= target; });
}

struct QuickFixFleet::Impl : public Trading {
  void onLogon(const FIX::SessionID&) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++loggedOn;
    changed.notify_all();
  }
  void fromApp(const FIX::Message& message,
               const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                            FIX::IncorrectTagValue,
                                            FIX::UnsupportedMessageType) override {
    if (isFill(message)) {
      std::lock_guard<std::mutex> lock(mutex);
      // Nothing is notified: the only wait on changed is the constructor's, for logons.
      ++filled;
    }
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  int loggedOn = 0;
  long filled = 0;
  std::vector<FIX::SessionID> sessions;
  std::unique_ptr<FIX::SessionSettings> settings;
  FIX::MemoryStoreFactory store;
  std::unique_ptr<FIX::Initiator> initiator;
};

QuickFixFleet::QuickFixFleet(int port, int sessions, const std::string& prefix,
                             int heartbeatSeconds)
    : impl_(new Impl) {
  std::ostringstream config;
  config << "[DEFAULT]\nConnectionType=initiator\nSocketConnectHost=127.0.0.1\nSocketConnectPort="
         << port << "\nHeartBtInt=" << heartbeatSeconds
         << "\nReconnectInterval=1\nStartTime=00:00:00\nEndTime=00:00:00\n"
            "UseDataDictionary=N\nResetOnLogon=Y\nSocketNodelay=Y\n";
  for (int i = 0; i < sessions; ++i) {
    config << "[SESSION]\nBeginString=FIX.4.4\nSenderCompID=" << prefix << i
           << "\nTargetCompID=EXCH\n";
    // Must match the session written above, since sendToTarget looks it up by this ID. Prefix "C"
    // with two sessions gives C0 and C1, at indexes 0 and 1.
    impl_->sessions.emplace_back("FIX.4.4", prefix + std::to_string(i), "EXCH");
  }
  std::istringstream text(config.str());
  impl_->settings.reset(new FIX::SessionSettings(text));
  impl_->initiator.reset(new FIX::SocketInitiator(*impl_, impl_->store, *impl_->settings));
  impl_->initiator->start();
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (!impl_->changed.wait_for(lock, std::chrono::seconds(60),
                               [&] { return impl_->loggedOn >= sessions; })) {
    // Released first, as in the trader, so that callbacks can still take the mutex during the
    // stop.
    lock.unlock();
    impl_->initiator->stop(true);
    throw std::runtime_error("the QuickFIX sessions did not all log on");
  }
}

QuickFixFleet::~QuickFixFleet() {
  impl_->initiator->stop();
}

void QuickFixFleet::send(int index) {
  static long next = 0;  // one sending thread
  // The QFF- prefix keeps these IDs apart from the trader's QF- ones, which have a counter of
  // their own.
  FIX::Message order = newOrder("QFF-" + std::to_string(++next));
  // The index must be from 0 to one less than the number of sessions; the vector does not check
  // it.
  FIX::Session::sendToTarget(order, impl_->sessions[static_cast<std::size_t>(index)]);
}

long QuickFixFleet::filled() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->filled;
}

}  // namespace orvo_bench
