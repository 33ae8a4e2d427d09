// FixSession: one FIX initiator session behind ITransportSession.
//
// One of the provider's I/O threads (IoPool) runs the session: its connection, its timer and
// every delivery to listeners happen in handlers on that thread's io_context; the session layer
// (SessionLayer) decides what goes on the wire. send() is callable from any thread: it numbers,
// stores and queues the message under the session's lock and writes it straight to the socket,
// or has the session's thread write it.
//
// Ownership: the session owns its connection, store and log; it shares the pool, and copies the
// ConParams and every message it is given. Lifetime follows docs/transport.md: the last release()
// closes the session, and a release from a listener's callback destroys it on the session's
// thread once that callback is done.
// Threads: every operation from any thread; the waiting ones (open, logon, logoff, request,
// flush) throw IllegalRequestException* on the session's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <orvo/kit/listener_list.h>
#include <orvo/kit/mutex.h>
#include <orvo/orvo.h>

#include "asio/io_context.hpp"
#include "asio/post.hpp"
#include "asio/steady_timer.hpp"
#include "fix_registry.h"
#include "io_pool.h"
#include "link/connect.h"
#include "session/fix_codec.h"
#include "session/message_log.h"
#include "session/message_store.h"
#include "session/session_layer.h"
#include "session/settings.h"

namespace orvo::fix::transport {

class FixSession final : public ITransportSession, private SessionPeer {
 public:
  // Runs on one of pool's threads. Throws CommunicationException* when that thread cannot start.
  // params are read already: into settings, and into route, which every connection takes.
  FixSession(std::shared_ptr<Registry> registry, std::shared_ptr<IoPool> pool,
             const ConParams& params, Settings settings, link::PreparedRoute route,
             std::string sessionId, unsigned long timeoutMilliseconds);
  ~FixSession() override;

  // The session counts its references itself (the base's count stays unused), so that the
  // provider can refuse to hand out a session whose last reference is gone.
  long addRef() override;
  long release() override;
  // A new reference unless the last one is gone already (the session is being destroyed).
  bool tryAddRef();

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
  void transmit(std::string_view wire) override ORVO_REQUIRES(mutex_);
  // The bytes wait in outBuffer_; every write tells the layer how many reached the socket.
  bool queuesWrites() const override { return true; }
  void deliver(std::unique_ptr<UniversalMessage> message) override ORVO_REQUIRES(mutex_);
  void loggedOn() override ORVO_REQUIRES(mutex_);
  void disconnect(Failure failure, const std::string& reason) override ORVO_REQUIRES(mutex_);
  void problem(const std::string& reason) override ORVO_REQUIRES(mutex_);

  // True on the pool thread that runs this session.
  bool onOwnThread() const { return io_.get_executor().running_in_this_thread(); }
  // f, made to do nothing once the session is being destroyed: every handler the session leaves
  // with its io_context goes through here, since one may still run after the session is gone
  // (a name lookup that ends late, for instance).
  template <class F>
  auto guarded(F f) {
    return [alive = std::weak_ptr<char>(alive_), f = std::move(f)](auto&&... args) mutable {
      if (!alive.expired()) f(std::forward<decltype(args)>(args)...);
    };
  }
  // Posts f to the session's thread, guarded.
  template <class F>
  void postToThread(F f) {
    asio::post(io_, guarded(std::move(f)));
  }
  // The last reference is gone: closes and deletes, on the session's thread when called on a
  // delivery thread (which must not wait).
  void destroy();
  // Worker-side steps.
  void beginConnect();
  void onConnected(std::unique_ptr<link::Link> connection, std::unique_ptr<GenericException> error);
  void startLogon();
  void startRead();
  void onRead(const std::error_code& error, std::size_t bytes, std::uint64_t generation);
  void writeOut();
  void onWritten(const std::error_code& error, std::size_t bytes, std::uint64_t generation);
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
  // Off the worker, with mutex_ held by lock: closes on the worker and waits for it; the caller
  // then lets the lock go and stops the worker.
  void endWorker(kit::MutexLock& lock) ORVO_REQUIRES(mutex_);
  // Delivers what the layer and the steps queued, outside the lock, then wakes the waiters.
  void deliverPending();

  // A message that answers a waiting request() goes to it (true) instead of the listeners.
  bool takenAsReply(std::unique_ptr<UniversalMessage>& message) ORVO_REQUIRES(mutex_);
  // Records a TradingSessionStatus the server sent.
  void noteTradingSession(const UniversalMessage& message) ORVO_REQUIRES(mutex_);
  // Asks the server for its trading sessions, from the worker.
  void askTradingSessions();

  void reportLocked(int statusCode, int messageCode, GenericException* error = nullptr)
      ORVO_REQUIRES(mutex_);
  void refuseOnWorker(const char* operation) const;
  void requireLoggedOnLocked() const ORVO_REQUIRES(mutex_);
  std::unique_ptr<UniversalMessage> stampedCopy(const IMessage& message) const;
  void wakeWriterLocked() ORVO_REQUIRES(mutex_);
  // Writes what is queued straight from the calling thread when the link can and no write is in
  // progress (one round through the worker less); otherwise wakes the worker to write it. Lets
  // mutex_ go during the write itself.
  void writeNow() ORVO_REQUIRES(mutex_);
  // Waits on done_ until ready() and what was queued up to the step it waits for is delivered;
  // false when the time is up.
  template <class Ready>
  bool waitFor(kit::MutexLock& lock, unsigned long milliseconds, Ready ready)
      ORVO_REQUIRES(mutex_) {
    const auto done = [&]() ORVO_REQUIRES(mutex_) { return ready() && delivered_ >= eventMark_; };
    return lock.waitFor(done_, std::chrono::milliseconds(milliseconds), done);
  }
  unsigned long waitLimit(unsigned long milliseconds) const ORVO_REQUIRES(mutex_);
  // How long a logon waits for the server's answer.
  unsigned long logonWaitLocked() const ORVO_REQUIRES(mutex_);
  std::unique_ptr<GenericException> makeFailure(Failure failure, const std::string& reason) const;

  const std::shared_ptr<Registry> registry_;
  const ConParams params_;
  const Settings settings_;
  const link::PreparedRoute route_;
  const std::string sessionId_;
  // The pool, and the io_context of the pool's thread that runs this session: declared before
  // every member that holds its sockets or timers, which must go first.
  const std::shared_ptr<IoPool> pool_;
  asio::io_context& io_;
  // Expires when the session is being destroyed; see guarded().
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  std::atomic<long> references_{1};

  orvo::kit::ListenerList<IMessageListener> messageListeners_;
  orvo::kit::ListenerList<ISessionStatusListener> statusListeners_;

  // One open, logon, logoff or close at a time, off the worker; guards no data.
  std::mutex lifecycleMutex_;
  // Guards what is marked so; the worker's own members are below.
  mutable kit::Mutex mutex_;
  std::condition_variable done_;
  bool open_ ORVO_GUARDED_BY(mutex_) = false;
  bool loggedOn_ ORVO_GUARDED_BY(mutex_) = false;
  // A logon asked for and not logged off: reconnection logs on again.
  bool wantLoggedOn_ ORVO_GUARDED_BY(mutex_) = false;
  bool closing_ ORVO_GUARDED_BY(mutex_) = false;
  Wire wire_ ORVO_GUARDED_BY(mutex_) = Wire::kNone;
  // The connection was lost and is being restored.
  bool reconnecting_ ORVO_GUARDED_BY(mutex_) = false;
  // Deliveries put into pending_, ever, and those whose listeners have all been called.
  std::uint64_t queued_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t delivered_ ORVO_GUARDED_BY(mutex_) = 0;
  // queued_ when the last awaited step (connect, logon...) ended.
  std::uint64_t eventMark_ ORVO_GUARDED_BY(mutex_) = 0;
  // Steps that ended, for the waiters: connection attempts, logons (answered or failed)...
  std::uint64_t connects_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t logons_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t logoffs_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t closes_ ORVO_GUARDED_BY(mutex_) = 0;
  // Why the last connect or logon failed.
  std::unique_ptr<GenericException> lastFailure_ ORVO_GUARDED_BY(mutex_);
  // Why the session last closed by itself; empty when it did not.
  std::string closeReason_ ORVO_GUARDED_BY(mutex_);
  int reconnectAttempt_ ORVO_GUARDED_BY(mutex_) = 0;
  std::string pin_ ORVO_GUARDED_BY(mutex_);
  GenericSessionStatus status_ ORVO_GUARDED_BY(mutex_);
  std::vector<Delivery> pending_ ORVO_GUARDED_BY(mutex_);
  // Encoded messages waiting for the writer, and how many.
  std::string outBuffer_ ORVO_GUARDED_BY(mutex_);
  long outCount_ ORVO_GUARDED_BY(mutex_) = 0;
  // A write is in progress (the worker's or a caller's), and the messages in it.
  bool writing_ ORVO_GUARDED_BY(mutex_) = false;
  long writingCount_ ORVO_GUARDED_BY(mutex_) = 0;
  // A caller's send() writes directBuffer_ through the link without the lock; while set, the
  // buffer is that caller's alone and the link stays.
  bool directWriting_ ORVO_GUARDED_BY(mutex_) = false;
  std::string directBuffer_ ORVO_GUARDED_BY(mutex_);
  bool writePosted_ ORVO_GUARDED_BY(mutex_) = false;
  // The generation of a write that closeLink() cut short, until its handler says what it wrote.
  std::uint64_t abandonedWrite_ ORVO_GUARDED_BY(mutex_) = 0;
  // Set by disconnect().
  std::optional<std::pair<Failure, std::string>> dropped_ ORVO_GUARDED_BY(mutex_);
  long sent_ ORVO_GUARDED_BY(mutex_) = 0;
  long received_ ORVO_GUARDED_BY(mutex_) = 0;
  long pings_ ORVO_GUARDED_BY(mutex_) = 0;
  long heartbeatSeconds_ ORVO_GUARDED_BY(mutex_);
  // Messages stored while there was no logon, waiting for the resend.
  long heldBack_ ORVO_GUARDED_BY(mutex_) = 0;
  unsigned long timeout_ ORVO_GUARDED_BY(mutex_);
  long lastSubscription_ ORVO_GUARDED_BY(mutex_) = 0;
  std::map<long, UniversalMessage> subscriptions_ ORVO_GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<Reply>> replies_ ORVO_GUARDED_BY(mutex_);
  std::vector<TradingSessionDesc> tradingSessions_ ORVO_GUARDED_BY(mutex_);
  TradingSessionDesc selectedTradingSession_ ORVO_GUARDED_BY(mutex_);
  std::unique_ptr<MessageStore> store_ ORVO_GUARDED_BY(mutex_);
  std::unique_ptr<MessageLog> log_ ORVO_GUARDED_BY(mutex_);
  bool logPending_ ORVO_GUARDED_BY(mutex_) = false;  // lines written since the last flush
  // Of link_: handlers of an older connection do nothing. Written on the worker under the lock.
  std::uint64_t generation_ ORVO_GUARDED_BY(mutex_) = 0;
  // The connection: set and reset by the worker under the lock; a caller's send() writes through
  // it under the lock (and keeps it with directWriting_).
  std::unique_ptr<link::Link> link_ ORVO_GUARDED_BY(mutex_);
  FixCodec codec_;
  std::unique_ptr<SessionLayer> layer_ ORVO_GUARDED_BY(mutex_);

  // The worker's own.
  // Armed for the earliest of the layer's next deadline, the message log's flush and the last
  // write's limit; timerDue_ is when, while timerArmed_.
  asio::steady_timer timer_;
  bool timerArmed_ = false;
  std::chrono::steady_clock::time_point timerDue_{};
  asio::steady_timer reconnectTimer_;
  std::shared_ptr<link::ConnectAttempt> attempt_;
  bool closeAfterWrite_ = false;  // the link closes once the write in progress ends
  std::chrono::steady_clock::time_point closeAfterWriteSince_{};
  std::string writeBuffer_;
  char readBuffer_[65536];
};

}  // namespace orvo::fix::transport
