// FixSession: one FIX initiator session behind ITransportSession.
//
// A worker thread of its own (a CThread running an asio::io_context) owns the connection, the
// timers and every delivery to listeners; the session layer (SessionLayer) decides what goes on
// the wire. send() is callable from any thread: it numbers, stores and queues the message under
// the session's lock and wakes the worker to write it.
//
// Ownership: the session owns its connection, store, log and worker; it copies the ConParams and
// every message it is given. Lifetime follows docs/transport.md: the last release() closes the
// session, and a release from a listener's callback destroys it once that callback is done.
// Threads: every operation from any thread; the waiting ones (open, logon, logoff, request,
// flush) throw IllegalRequestException* on the worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <orvo/fix/framer.h>
#include <orvo/kit/listener_list.h>
#include <orvo/orvo.h>

#include "asio/executor_work_guard.hpp"
#include "asio/io_context.hpp"
#include "asio/steady_timer.hpp"
#include "fix_registry.h"
#include "link/connect.h"
#include "session/fix_codec.h"
#include "session/message_log.h"
#include "session/message_store.h"
#include "session/session_layer.h"
#include "session/settings.h"

namespace orvo::fix::transport {

class FixSession final : public ITransportSession, private SessionPeer {
 public:
  FixSession(std::shared_ptr<Registry> registry, const ConParams& params, Settings settings,
             std::string sessionId, unsigned long timeoutMilliseconds);
  ~FixSession() override;

  // Counted under the registry's lock, so that the provider never hands out a session whose
  // last reference is being released.
  long addRef() override;
  long release() override;
  long addRefLocked();
  bool releasedLocked() const;

  ITransportProvider* getProvider() override;
  const char* getSessionId() const override;
  const ConParams& getConParams() const override;
  void addMessageListener(IMessageListener* listener) override;
  void removeMessageListener(IMessageListener* listener) override;
  void addStatusListener(ISessionStatusListener* listener) override;
  void removeStatusListener(ISessionStatusListener* listener) override;
  void open() override;
  void close() override;
  bool isOpen() const override;
  void logon(const char* pin) override;
  void logoff() override;
  bool isLoggedOn() const override;
  void getStatus(GenericSessionStatus& status) const override;
  int getStatusCode() const override;
  void send(const IMessage& message) override;
  IMessage* request(const IMessage& message, unsigned long timeoutMilliseconds) override;
  bool flush(unsigned long timeoutMilliseconds) override;
  void ping() override;
  void setHeartbeatInterval(long seconds) override;
  long getHeartbeatInterval() const override;
  void setTimeout(unsigned long milliseconds) override;
  unsigned long getTimeout() const override;
  long subscribe(const IMessage& request) override;
  void unsubscribe(long subscriptionId) override;
  long getSubscriptionCount() const override;
  long getTradingSessionCount() const override;
  bool getTradingSession(long index, TradingSessionDesc& out) const override;
  void selectTradingSession(const TradingSessionDesc& tradingSession) override;
  long getQueueSize() const override;
  long getSentCount() const override;
  long getReceivedCount() const override;

 private:
  class Worker;
  struct Delivery {
    std::unique_ptr<UniversalMessage> message;
    std::unique_ptr<GenericSessionStatus> status;
  };
  struct Reply {
    std::string tag;
    std::string value;
    std::unique_ptr<UniversalMessage> message;  // set when it came
  };
  // Where the connection stands.
  enum class Wire { kNone, kConnecting, kUp };

  // SessionPeer: called by the layer with mutex_ held; they only record.
  void transmit(std::string_view wire) override;
  void deliver(std::unique_ptr<UniversalMessage> message) override;
  void loggedOn() override;
  void disconnect(Failure failure, const std::string& reason) override;
  void problem(const std::string& reason) override;

  int work();
  // Worker-side steps.
  void beginConnect();
  void onConnected(std::unique_ptr<link::Link> connection, std::unique_ptr<GenericException> error);
  void startLogon();
  void startRead();
  void onRead(const std::error_code& error, std::size_t bytes, std::uint64_t generation);
  void writeOut();
  void onWritten(const std::error_code& error, std::uint64_t generation);
  void armTimer();
  void onTick();
  // After a call into the layer on the worker: acts on a disconnect it asked for, writes what it
  // queued and delivers.
  void afterLayer();
  // flushFirst: what the layer queued last (its Logout) is written before the link closes.
  void connectionLost(Failure failure, const std::string& reason, bool flushFirst);
  void closeLink();
  void scheduleReconnect();
  void closeOnWorker();
  // Off the worker, with mutex_ held by lock: closes on the worker, waits, and stops it.
  void endWorker(std::unique_lock<std::mutex>& lock);
  // Delivers what the layer and the steps queued, outside the lock, then wakes the waiters.
  void deliverPending();

  // A message that answers a waiting request() goes to it (true) instead of the listeners.
  bool takenAsReply(std::unique_ptr<UniversalMessage>& message);
  // Records a TradingSessionStatus the server sent.
  void noteTradingSession(const UniversalMessage& message);
  // Asks the server for its trading sessions, from the worker.
  void askTradingSessions();

  void reportLocked(int statusCode, int messageCode, GenericException* error = nullptr);
  void refuseOnWorker(const char* operation) const;
  void requireLoggedOnLocked() const;
  std::unique_ptr<UniversalMessage> stampedCopy(const IMessage& message) const;
  void wakeWriterLocked();
  // Writes what is queued straight from the calling thread when the link can and no write is in
  // progress (one round through the worker less); otherwise wakes the worker to write it. lock
  // holds mutex_, and is let go during the write itself.
  void writeNow(std::unique_lock<std::mutex>& lock);
  // Waits on done_ until ready() and what was queued up to the step it waits for is delivered;
  // false when the time is up.
  template <class Ready>
  bool waitFor(std::unique_lock<std::mutex>& lock, unsigned long milliseconds, Ready ready) {
    return done_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [&] { return ready() && delivered_ >= eventMark_; });
  }
  unsigned long waitLimit(unsigned long milliseconds) const;
  // How long a logon waits for the server's answer.
  unsigned long logonWaitLocked() const;
  std::unique_ptr<GenericException> makeFailure(Failure failure, const std::string& reason) const;

  const std::shared_ptr<Registry> registry_;
  const ConParams params_;
  const Settings settings_;
  const std::string sessionId_;
  long references_ = 1;           // guarded by registry_->mutex; mirrors the base's count
  bool deleteRequested_ = false;  // worker thread only

  orvo::kit::ListenerList<IMessageListener> messageListeners_;
  orvo::kit::ListenerList<ISessionStatusListener> statusListeners_;

  std::mutex lifecycleMutex_;  // one open, logon, logoff or close at a time, off the worker
  mutable std::mutex mutex_;   // guards everything below that is not the worker's alone
  std::condition_variable done_;
  bool open_ = false;
  bool loggedOn_ = false;
  bool wantLoggedOn_ = false;  // logon asked and not logged off: reconnection logs on again
  bool closing_ = false;
  Wire wire_ = Wire::kNone;
  bool reconnecting_ = false;    // the connection was lost and is being restored
  std::uint64_t queued_ = 0;     // deliveries put into pending_, ever
  std::uint64_t delivered_ = 0;  // deliveries whose listeners have all been called
  std::uint64_t eventMark_ = 0;  // queued_ when the last awaited step (connect, logon...) ended
  std::uint64_t connects_ = 0;   // connection attempts that ended, for the waiters
  std::uint64_t logons_ = 0;     // logons that ended (answered or failed)
  std::uint64_t logoffs_ = 0;
  std::uint64_t closes_ = 0;
  std::unique_ptr<GenericException> lastFailure_;  // why the last connect or logon failed
  std::string closeReason_;  // why the session last closed by itself; empty when it did not
  int reconnectAttempt_ = 0;
  std::string pin_;
  GenericSessionStatus status_;
  std::vector<Delivery> pending_;
  std::string outBuffer_;  // encoded messages waiting for the writer
  long outCount_ = 0;      // messages in outBuffer_
  long writingCount_ = 0;  // messages in the write in progress
  bool writing_ = false;
  bool directWriting_ = false;  // send() is writing directBuffer_ through link_ without the lock
  std::string directBuffer_;    // what send() writes; guarded by directWriting_
  bool writePosted_ = false;
  bool closeAfterWrite_ = false;
  std::optional<std::pair<Failure, std::string>> dropped_;  // set by disconnect()
  long sent_ = 0;
  long received_ = 0;
  long pings_ = 0;
  long heartbeatSeconds_;
  long heldBack_ = 0;  // messages stored while there was no logon, waiting for the resend
  unsigned long timeout_;
  long lastSubscription_ = 0;
  std::map<long, UniversalMessage> subscriptions_;
  std::vector<std::shared_ptr<Reply>> replies_;
  std::vector<TradingSessionDesc> tradingSessions_;
  TradingSessionDesc selectedTradingSession_;
  std::unique_ptr<MessageStore> store_;
  std::unique_ptr<MessageLog> log_;
  FixCodec codec_;
  std::unique_ptr<SessionLayer> layer_;

  // The worker's own.
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning_;
  asio::steady_timer timer_;
  asio::steady_timer reconnectTimer_;
  std::shared_ptr<link::ConnectAttempt> attempt_;
  std::unique_ptr<link::Link> link_;
  std::uint64_t generation_ = 0;  // of link_: handlers of an older connection do nothing
  std::chrono::steady_clock::time_point closeAfterWriteSince_{};
  orvo::fix::Framer framer_;
  std::string writeBuffer_;
  char readBuffer_[65536];
  std::unique_ptr<Worker> worker_;
};

}  // namespace orvo::fix::transport
