// FixSession: one FIX initiator session behind ITransportSession, on the provider kit's
// SessionBase.
//
// The kit owns what every transport shares: the reference count and the provider's registry, the
// listeners, the standard sequence of open, logon, logoff and close (and their waits and the
// refusals on the session's thread), the latest status and the counters. Its deliveries run on
// the session's I/O thread (one of the provider's IoPool threads, through a ContextExecutor),
// where the connection, the timer and the session layer (SessionLayer, which decides what goes on
// the wire) run too. What happens on that thread is reported from it, in order with what
// arrives: the connection (with its TLS summary), the logon's steps and answer, the server's
// logout, every failure with its own code, and reconnection.
//
// send() is callable from any thread: it numbers, stores and queues the message under the
// session's lock and writes it straight to the socket, or has the session's thread write it.
//
// Ownership: the session owns its connection, store and log; it shares the pool, and copies the
// ConParams and every message it is given. Lifetime follows docs/transport.md: the last release()
// closes the session, and a release from a listener's callback destroys it on the session's
// thread once that callback is done.
// Failures: held as std::unique_ptr<GenericException> (orvo::catchException takes a thrown one
// over), thrown as their class (link::throwAsItsClass) only from the interface's operations.
// Threads: every operation from any thread; the waiting ones (open, logon, logoff, request,
// flush) throw IllegalRequestException* on the session's thread. Lock order: the session's
// mutex_, then the kit's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvo/kit/mutex.h>
#include <orvo/kit/session_base.h>
#include <orvo/orvo.h>

#include "asio/io_context.hpp"
#include "asio/post.hpp"
#include "asio/steady_timer.hpp"
#include "io_pool.h"
#include "link/connect.h"
#include "session/fix_codec.h"
#include "session/message_log.h"
#include "session/message_store.h"
#include "session/session_layer.h"
#include "session/settings.h"

namespace orvo::fix::transport {

class FixSession final : public kit::SessionBase, private SessionPeer {
 public:
  // Runs on io, one of pool's threads. params are read already: into settings, and into route,
  // which every connection takes. Throws IllegalRequestException* once the provider is shut
  // down.
  FixSession(std::shared_ptr<kit::SessionRegistry> registry, std::shared_ptr<IoPool> pool,
             asio::io_context& io, const ConParams& params, Settings settings,
             link::PreparedRoute route, std::string session_id);
  ~FixSession() override;

  void logon(const char* pin) override;
  void logoff() override;
  void send(const IMessage& message) override;
  IMessage* request(const IMessage& message, unsigned long timeoutMilliseconds) override;
  bool flush(unsigned long timeoutMilliseconds) override;
  void ping() override;
  void setHeartbeatInterval(long seconds) override;
  long subscribe(const IMessage& request) override;
  void unsubscribe(long subscriptionId) override;
  long getSubscriptionCount() const override;
  long getTradingSessionCount() const override;
  bool getTradingSession(long index, TradingSessionDesc& out) const override;
  void selectTradingSession(const TradingSessionDesc& tradingSession) override;
  long getQueueSize() const override;

 private:
  struct Reply {
    std::string tag;
    std::string value;
    std::unique_ptr<UniversalMessage> message;  // set when it came
  };
  // Where the connection stands.
  enum class Wire { kNone, kConnecting, kUp };

  // The kit's hooks, between the statuses it reports.
  void prepare() override;
  void connect() override;
  void authenticate(const char* pin) override;
  void deauthenticate() noexcept override;
  void disconnect() noexcept override;
  bool reportsOwnStep(int status_code) const override;

  // SessionPeer: called by the layer with mutex_ held; they only record.
  void transmit(std::string_view wire) override ORVO_REQUIRES(mutex_);
  // The bytes wait in out_buffer_; every write tells the layer how many reached the socket.
  bool queuesWrites() const override { return true; }
  void unsent(std::size_t messages) override { unsent_ = static_cast<long>(messages); }
  void deliver(std::unique_ptr<UniversalMessage> message) override ORVO_REQUIRES(mutex_);
  void loggedOn() override ORVO_REQUIRES(mutex_);
  void disconnect(Failure failure, const std::string& reason) override ORVO_REQUIRES(mutex_);
  void problem(const std::string& reason) override ORVO_REQUIRES(mutex_);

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
  void post_to_thread(F f) {
    asio::post(io_, guarded(std::move(f)));
  }
  // Worker-side steps.
  void begin_connect();
  void on_connected(std::unique_ptr<link::Link> connection,
                    std::unique_ptr<GenericException> error);
  void start_logon();
  void start_read();
  void on_read(const std::error_code& error, std::size_t bytes, std::uint64_t generation);
  void write_out();
  void on_written(const std::error_code& error, std::size_t bytes, std::uint64_t generation);
  void arm_timer();
  void on_tick();
  // After a call into the layer on the worker: acts on a disconnect it asked for and writes what
  // it queued.
  void after_layer();
  // flush_first: what the layer queued last (its Logout) is written before the link closes.
  void link_lost(Failure failure, const std::string& reason, bool flush_first);
  void close_link();
  void schedule_reconnect();
  void close_on_worker();
  // Off the worker, with mutex_ held by lock: closes on the worker and waits for it.
  void end_worker(kit::MutexLock& lock) ORVO_REQUIRES(mutex_);
  // The session ended by itself (no reconnection, or none left): the kit reports the close.
  void ended_by_itself(const std::string& reason) ORVO_REQUIRES(mutex_);

  // A message that answers a waiting request() goes to it (true) instead of the listeners.
  bool taken_as_reply(std::unique_ptr<UniversalMessage>& message) ORVO_REQUIRES(mutex_);
  // Records a TradingSessionStatus the server sent.
  void note_trading_session(const UniversalMessage& message) ORVO_REQUIRES(mutex_);
  // Asks the server for its trading sessions, from the worker after a logon's own steps.
  void ask_trading_sessions_locked() ORVO_REQUIRES(mutex_);

  // A status of the session's own (its message text its own, when given).
  void report_locked(int status_code, int message_code, GenericException* error = nullptr,
                     const char* message = nullptr) ORVO_REQUIRES(mutex_);
  void require_logged_on_locked() const ORVO_REQUIRES(mutex_);
  void wake_writer_locked() ORVO_REQUIRES(mutex_);
  // Writes what is queued straight from the calling thread when the link can and no write is in
  // progress (one round through the worker less); otherwise wakes the worker to write it. Lets
  // mutex_ go during the write itself.
  void write_now() ORVO_REQUIRES(mutex_);
  // Application messages accepted and not yet written to the socket, as the layer counts them.
  long queue_size() const { return unsent_; }
  // Makes the store durable; the failure when the disk refuses, else null.
  std::unique_ptr<GenericException> sync_store() ORVO_REQUIRES(mutex_);
  // How long a logon waits for the server's answer.
  unsigned long logon_wait() const;
  std::unique_ptr<GenericException> make_failure(Failure failure, const std::string& reason) const;

  const Settings settings_;
  const link::PreparedRoute route_;
  // The pool, and the io_context of the pool's thread that runs this session: declared before
  // every member that holds its sockets or timers, which must go first.
  const std::shared_ptr<IoPool> pool_;
  asio::io_context& io_;
  // Expires when the session is being destroyed; see guarded().
  std::shared_ptr<char> alive_ = std::make_shared<char>();

  // Guards what is marked so; the worker's own members are below.
  mutable kit::Mutex mutex_;
  std::condition_variable done_;
  // The connection machinery runs: from connect() until the close, or the session's own end.
  bool active_ ORVO_GUARDED_BY(mutex_) = false;
  // A logon asked for and not logged off: reconnection logs on again.
  bool want_logged_on_ ORVO_GUARDED_BY(mutex_) = false;
  // A close is asked for and close_on_worker() has not yet ended.
  bool closing_ ORVO_GUARDED_BY(mutex_) = false;
  Wire wire_ ORVO_GUARDED_BY(mutex_) = Wire::kNone;
  // The connection was lost and is being restored.
  bool reconnecting_ ORVO_GUARDED_BY(mutex_) = false;
  // Steps that ended, for the waiters: connection attempts, logons (answered or failed)...
  std::uint64_t connects_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t logons_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t logoffs_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t closes_ ORVO_GUARDED_BY(mutex_) = 0;
  // The last logoff's Logout went unanswered.
  bool logout_timed_out_ ORVO_GUARDED_BY(mutex_) = false;
  // Why the last connect or logon failed.
  std::unique_ptr<GenericException> last_failure_ ORVO_GUARDED_BY(mutex_);
  // Why the session last closed by itself; empty when it did not.
  std::string close_reason_ ORVO_GUARDED_BY(mutex_);
  int reconnect_attempt_ ORVO_GUARDED_BY(mutex_) = 0;
  std::string pin_ ORVO_GUARDED_BY(mutex_);
  // Encoded messages waiting for the writer, and how many.
  std::string out_buffer_ ORVO_GUARDED_BY(mutex_);
  // The counts below are written under mutex_ and read without it: the kit asks for
  // getQueueSize() while the session holds mutex_ to report.
  std::atomic<long> out_count_{0};
  // A write is in progress (the worker's or a caller's), and the messages in it.
  bool writing_ ORVO_GUARDED_BY(mutex_) = false;
  std::atomic<long> writing_count_{0};
  // A caller's send() writes direct_buffer_ through the link without the lock; while set, the
  // buffer is that caller's alone and the link stays.
  bool direct_writing_ ORVO_GUARDED_BY(mutex_) = false;
  std::string direct_buffer_ ORVO_GUARDED_BY(mutex_);
  bool write_posted_ ORVO_GUARDED_BY(mutex_) = false;
  // Threads waiting on done_ for a write to end (flush, close_link): only then does the end of a
  // write wake anyone.
  int write_waiters_ ORVO_GUARDED_BY(mutex_) = 0;
  // The generation of a write that close_link() cut short, until its handler says what it wrote.
  std::uint64_t abandoned_write_ ORVO_GUARDED_BY(mutex_) = 0;
  // Set by disconnect(Failure, reason).
  std::optional<std::pair<Failure, std::string>> dropped_ ORVO_GUARDED_BY(mutex_);
  long pings_ ORVO_GUARDED_BY(mutex_) = 0;
  // What getQueueSize() tells: see SessionPeer::unsent().
  std::atomic<long> unsent_{0};
  long last_subscription_ ORVO_GUARDED_BY(mutex_) = 0;
  std::map<long, UniversalMessage> subscriptions_ ORVO_GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<Reply>> replies_ ORVO_GUARDED_BY(mutex_);
  std::vector<TradingSessionDesc> trading_sessions_ ORVO_GUARDED_BY(mutex_);
  TradingSessionDesc selected_trading_session_ ORVO_GUARDED_BY(mutex_);
  // Opened by prepare(), taken over by connect().
  std::unique_ptr<MessageStore> prepared_store_ ORVO_GUARDED_BY(mutex_);
  std::unique_ptr<MessageLog> prepared_log_ ORVO_GUARDED_BY(mutex_);
  std::unique_ptr<MessageStore> store_ ORVO_GUARDED_BY(mutex_);
  std::unique_ptr<MessageLog> log_ ORVO_GUARDED_BY(mutex_);
  bool log_pending_ ORVO_GUARDED_BY(mutex_) = false;  // lines written since the last flush
  // A logon was answered: after_layer() asks for the trading sessions, ahead of what a client
  // sends once it hears of the logon.
  bool trading_sessions_due_ ORVO_GUARDED_BY(mutex_) = false;
  // Of link_: handlers of an older connection do nothing. Written on the worker under the lock.
  std::uint64_t generation_ ORVO_GUARDED_BY(mutex_) = 0;
  // The connection: set and reset by the worker under the lock; a caller's send() writes through
  // it under the lock (and keeps it with direct_writing_).
  std::unique_ptr<link::Link> link_ ORVO_GUARDED_BY(mutex_);
  FixCodec codec_;
  std::unique_ptr<SessionLayer> layer_ ORVO_GUARDED_BY(mutex_);

  // The worker's own.
  // Armed for the earliest of the layer's next deadline, the message log's flush and the last
  // write's limit; timer_due_ is when, while timer_armed_.
  asio::steady_timer timer_;
  bool timer_armed_ = false;
  std::chrono::steady_clock::time_point timer_due_{};
  asio::steady_timer reconnect_timer_;
  std::shared_ptr<link::ConnectAttempt> attempt_;
  bool close_after_write_ = false;  // the link closes once the write in progress ends
  std::chrono::steady_clock::time_point close_after_write_since_{};
  std::string write_buffer_;
  char read_buffer_[65536];
};

}  // namespace orvo::fix::transport
