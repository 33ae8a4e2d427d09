/// @file
/// orvo::kit::SessionBase: the part of a transport session that every transport shares.
///
/// A provider author derives a session from SessionBase and writes what is the transport's own:
/// send(), and the hooks connect(), disconnect(), authenticate() and deauthenticate() that open(),
/// close(), logon() and logoff() call between the statuses of the standard sequence
/// (orvo/kit/status_steps.h). The base owns the rest:
/// - a delivery worker (a CThread) that calls the listeners one at a time, in the order things
/// @code
///   were queued with deliver(), report() and post(); flush() waits for what is queued. A
///   transport with an event loop of its own gives the session a DeliveryExecutor instead
///   (orvo/kit/delivery_executor.h): the same deliveries then run on the executor's thread, in
///   the same order, and the session starts no thread ("the worker" below is then that thread);
/// @endcode
/// - the listener lists, with the removal rule of orvo/kit/listener_list.h;
/// - the reference count: the last release() closes the session and destroys it, also when it
/// @code
///   comes from a listener's callback on the session's own worker (the session then ends once
///   that callback and the closing statuses are done) or on another session's worker;
/// @endcode
/// - default answers for what a transport does not offer: request, ping, subscriptions and
/// @code
///   trading sessions throw IllegalRequestException* saying so;
/// @endcode
/// - the latest status, the heartbeat interval (negative refused), the timeout (kDefaultTimeout
/// @code
///   unless set), and the sent and received counters, which restart at each open.
/// @endcode
///
/// A transport whose steps happen on its own thread (a connection made there, a logon answered
/// there) keeps the standard sequence with prepare(), reportsOwnStep() and report(record): it
/// reports those steps from its thread, in order with what arrives, and the base the others.
///
/// Deadlock freedom: on any delivery thread (any session's worker, orvo/kit/delivery_thread.h)
/// nothing of SessionBase waits for a worker: a listener removal does not wait for a callback in
/// progress, close() asks for the end without waiting, and a last release() hands the destruction
/// to the session's own worker. So sessions may remove each other's listeners and release each
/// other's last references from their callbacks. The operations that wait for the worker (open,
/// logon, logoff, flush, and request where offered) throw IllegalRequestException* on the
/// session's own worker.
///
/// Ownership: the session keeps a copy of its ConParams; messages given to deliver() belong to
/// the queue. The session and its provider share a SessionRegistry, so a session may outlive its
/// provider (getProvider() then answers null).
/// Threads: every public operation may be called from any thread. Hooks run on the thread of the
/// operation that calls them, without the base's locks held; disconnect() and deauthenticate()
/// may run on the delivery worker (a close from a callback, or the last release there) and must
/// not wait for it. onIdle() runs on the worker (the kit's own: a transport with an executor keeps
/// its own timers, and onIdle() is not called). A derived destructor may run on the worker, after
/// close(); it must not wait for the worker either.
///
/// Example:
/// @code
///   class EchoSession final : public orvo::kit::SessionBase {
///    public:
///     using SessionBase::SessionBase;
///     void send(const IMessage& message) override {
///       std::unique_ptr<UniversalMessage> copy = stampedCopy(message);
///       requireLoggedOn();
///       countSent();
///       countReceived();
///       deliver(std::move(copy));  // back to the message listeners, from the worker
///     }
///   };
/// @endcode
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "orvo/connection.h"
#include "orvo/exceptions.h"
#include "orvo/kit/delivery_executor.h"
#include "orvo/kit/delivery_thread.h"
#include "orvo/kit/listener_list.h"
#include "orvo/kit/mutex.h"
#include "orvo/kit/session_helpers.h"
#include "orvo/kit/status_steps.h"
#include "orvo/message.h"
#include "orvo/status.h"
#include "orvo/thread.h"
#include "orvo/trading.h"
#include "orvo/transport.h"

namespace orvo::kit {

class SessionBase;

/// The default timeout of every kit provider and its sessions, in milliseconds.
inline constexpr unsigned long kDefaultTimeout = 10000;

/// What a provider and its sessions share; see ProviderBase. Guarded by mutex.
struct SessionRegistry {
  SessionRegistry(ITransportProvider* owner, std::string providerName)
      : provider(owner), name(std::move(providerName)) {}

  Mutex mutex;
  ITransportProvider* provider ORVO_GUARDED_BY(mutex);  ///< null once the provider is gone
  const std::string name;                               ///< the provider's name, for messages
  /// Each session until its destructor ends.
  std::vector<SessionBase*> sessions ORVO_GUARDED_BY(mutex);
  /// Numbers handed to ProviderBase::makeSession.
  long lastSessionNumber ORVO_GUARDED_BY(mutex) = 0;
  /// Milliseconds, for new sessions: how long open, logon, logoff, flush and request wait.
  unsigned long defaultTimeout ORVO_GUARDED_BY(mutex) = kDefaultTimeout;
  bool shutDown ORVO_GUARDED_BY(mutex) = false;  ///< no new sessions
};

class SessionBase : public ITransportSession {
 public:
  /// Registers the session with the registry (IllegalRequestException* once the provider is
  /// shut down). sessionId is what the session stamps into "SID".
  SessionBase(std::shared_ptr<SessionRegistry> registry, const ConParams& params,
              std::string sessionId)
      : SessionBase(std::move(registry), params, std::move(sessionId), nullptr) {}
  /// The same, with executor running the deliveries in place of a worker thread of the session's
  /// own (null: the session's own worker).
  SessionBase(std::shared_ptr<SessionRegistry> registry, const ConParams& params,
              std::string sessionId, std::shared_ptr<DeliveryExecutor> executor)
      : registry_(std::move(registry)),
        params_(params),
        sessionId_(std::move(sessionId)),
        executor_(std::move(executor)),
        worker_(executor_ == nullptr ? std::make_unique<Worker>(*this) : nullptr) {
    fillStatus(status_, kDisconnected, ISessionStatus::MSGCODE_NONE, params_, 0, nullptr);
    const MutexLock lock(registry_->mutex);
    if (registry_->shutDown) {
      throw new IllegalRequestException(
          ("the " + registry_->name + " provider has been shut down").c_str());
    }
    timeout_ = registry_->defaultTimeout;
    registry_->sessions.push_back(this);
  }

  SessionBase(const SessionBase&) = delete;
  SessionBase& operator=(const SessionBase&) = delete;

  /// ---- reference counting
  long addRef() override { return count_.fetch_add(1, std::memory_order_seq_cst) + 1; }
  /// The last release closes the session and destroys it (see the header comment); the
  /// pointer is then no longer usable.
  long release() override {
    const long left = count_.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (left == 0) destroy();
    return left;
  }
  /// A new reference unless the last one is gone already (the session is being destroyed).
  bool tryAddRef() {
    long count = count_.load();
    while (count > 0) {
      if (count_.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
  }

  /// ---- identity
  ITransportProvider* getProvider() override {
    const MutexLock lock(registry_->mutex);
    return registry_->provider;
  }
  const char* getSessionId() const final { return sessionId_.c_str(); }
  /// Whether the session's identifier is id; not virtual, so a registry may ask while the
  /// session is being destroyed.
  bool hasSessionId(const char* id) const noexcept { return id != nullptr && sessionId_ == id; }
  const ConParams& getConParams() const override { return params_; }

  /// ---- listeners
  void addMessageListener(IMessageListener* listener) override { messages_.add(listener); }
  void removeMessageListener(IMessageListener* listener) override { messages_.remove(listener); }
  void addStatusListener(ISessionStatusListener* listener) override { statuses_.add(listener); }
  void removeStatusListener(ISessionStatusListener* listener) override {
    statuses_.remove(listener);
  }

  /// ---- the standard sequence
  /// Starts the worker, reports kConnecting, calls connect(), reports kConnected and waits until
  /// both are delivered. When connect() throws, reports kError with the failure and
  /// kDisconnected, and passes the exception on.
  void open() override {
    refuseOnWorker("open");
    const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    {
      const MutexLock lock(mutex_);
      if (state_ == State::kOpen) return;
    }
    prepare();
    joinWorker();  // a worker closed from a callback may still be ending
    {
      const MutexLock lock(mutex_);
      state_ = State::kOpening;
      lostWhileOpening_ = false;
      lostWhy_.reset();
      loggedOn_ = false;
      stopRequested_ = false;
      workerRunning_ = true;
      sent_ = 0;  // the statistics count from this open
      received_ = 0;
    }
    if (worker_ != nullptr && !worker_->start()) {
      {
        const MutexLock lock(mutex_);
        workerRunning_ = false;
        state_ = State::kClosed;
      }
      throw new CommunicationException(
          ("the " + transportName() + " session cannot start its worker thread").c_str(), -1);
    }
    reportStep(kConnecting);
    try {
      connect();
    } catch (GenericException* e) {
      failOpen(e);
      throw;
    } catch (...) {
      failOpen(nullptr);
      throw;
    }
    {
      const MutexLock lock(mutex_);
      state_ = State::kOpen;
    }
    reportStep(kConnected);
    bool lost = false;
    std::unique_ptr<GenericException> why;
    {
      const MutexLock lock(mutex_);
      lost = std::exchange(lostWhileOpening_, false);
      why = std::move(lostWhy_);
    }
    if (lost) connectionLost(why.get());
    confirm("open");
  }

  /// Reports kDisconnecting, calls deauthenticate() and reports kReady when logged on, then calls
  /// disconnect() and reports kDisconnected; waits until all of it is delivered, except on a
  /// delivery thread. Never throws.
  void close() override {
    const bool waiting = !onDeliveryThread();
    std::unique_lock<std::mutex> lifecycle(lifecycleMutex_, std::defer_lock);
    if (waiting) lifecycle.lock();
    bool wasLoggedOn = false;
    {
      MutexLock lock(mutex_);
      if (state_ != State::kOpen) {
        lock.unlock();
        if (waiting) joinWorker();  // a close from a callback may still be delivering
        return;
      }
      state_ = State::kClosing;
      wasLoggedOn = loggedOn_;
    }
    if (wasLoggedOn) endLogon();
    disconnect();
    {
      const MutexLock lock(mutex_);
      state_ = State::kClosed;
    }
    reportStep(kDisconnected);
    requestStop();
    if (waiting) joinWorker();
  }

  bool isOpen() const override {
    const MutexLock lock(mutex_);
    return state_ == State::kOpen;
  }

  /// Reports kLoggingIn, calls authenticate(pin), reports kLoggedIn and waits until they are
  /// delivered. SessionInactiveException* when not open; what authenticate() throws is reported
  /// as kError and passed on once the statuses so far are delivered.
  void logon(const char* pin) override {
    refuseOnWorker("logon");
    const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    {
      const MutexLock lock(mutex_);
      if (state_ != State::kOpen) {
        throw new SessionInactiveException(
            ("open the " + transportName() + " session before logging on").c_str());
      }
      if (loggedOn_) return;
    }
    reportStep(kLoggingIn);
    try {
      authenticate(pin);
    } catch (GenericException* e) {
      if (!reportsOwnStep(kError)) reportFailure(*e, ISessionStatus::MSGCODE_LOGINFAILED);
      waitForStatuses(getTimeout());  // the failure's statuses are heard before it is thrown
      throw;
    }
    {
      // A close from a callback, or a lost connection, may have ended the session meanwhile.
      const MutexLock lock(mutex_);
      if (state_ != State::kOpen) {
        throw new SessionInactiveException(
            ("the " + transportName() + " session was closed during the logon").c_str());
      }
      loggedOn_ = true;
    }
    reportStep(kLoggedIn);
    confirm("logon");
  }

  /// Reports kDisconnecting, calls deauthenticate(), reports kReady and waits until they are
  /// delivered. Does nothing when not logged on.
  void logoff() override {
    refuseOnWorker("logoff");
    const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    {
      const MutexLock lock(mutex_);
      if (!loggedOn_) return;
    }
    endLogon();
    confirm("logoff");
  }

  bool isLoggedOn() const override {
    const MutexLock lock(mutex_);
    return loggedOn_;
  }

  void getStatus(GenericSessionStatus& status) const override {
    const MutexLock lock(mutex_);
    status = status_;
  }
  int getStatusCode() const override {
    const MutexLock lock(mutex_);
    return status_.getStatusCode();
  }

  /// ---- messages
  /// Not offered unless a transport overrides it.
  IMessage* request(const IMessage& /*message*/, unsigned long /*timeoutMilliseconds*/) override {
    refuse("has no request/reply");
  }
  /// Waits until everything queued for delivery has been delivered (0: the session's timeout);
  /// true at once when not open. A transport with a send queue of its own waits for it first.
  bool flush(unsigned long timeoutMilliseconds) override {
    refuseOnWorker("flush");
    return waitForDelivery(effectiveTimeout(timeoutMilliseconds));
  }
  void ping() override { refuse("has no test requests"); }

  /// Negative intervals throw IllegalRequestException*; 0 turns heartbeats off.
  void setHeartbeatInterval(long seconds) override {
    if (seconds < 0) throw new IllegalRequestException("a heartbeat interval cannot be negative");
    {
      const MutexLock lock(mutex_);
      heartbeatSeconds_ = seconds;
    }
    wake_.notify_all();  // the worker recomputes its wait
  }
  long getHeartbeatInterval() const override {
    const MutexLock lock(mutex_);
    return heartbeatSeconds_;
  }
  /// 0 throws IllegalRequestException*: it would fail every wait.
  void setTimeout(unsigned long milliseconds) override {
    if (milliseconds == 0) throw new IllegalRequestException("a timeout of 0 ms fails every wait");
    const MutexLock lock(mutex_);
    timeout_ = milliseconds;
  }
  unsigned long getTimeout() const override {
    const MutexLock lock(mutex_);
    return timeout_;
  }

  long subscribe(const IMessage& /*request*/) override {
    refuse("has no market data or news to subscribe to");
  }
  void unsubscribe(long subscriptionId) override {
    refuse("has no subscription " + std::to_string(subscriptionId));
  }
  long getSubscriptionCount() const override { return 0; }

  long getTradingSessionCount() const override { return 0; }
  bool getTradingSession(long /*index*/, TradingSessionDesc& /*out*/) const override {
    return false;
  }
  void selectTradingSession(const TradingSessionDesc& /*tradingSession*/) override {
    refuse("offers no trading sessions to choose from");
  }

  /// Messages queued for the message listeners and not yet delivered.
  long getQueueSize() const override {
    const MutexLock lock(mutex_);
    return pendingMessages_;
  }
  long getSentCount() const override {
    const MutexLock lock(mutex_);
    return sent_;
  }
  long getReceivedCount() const override {
    const MutexLock lock(mutex_);
    return received_;
  }

 protected:
  /// Runs after close() (see release()); only unregisters the session.
  ~SessionBase() override {
    const MutexLock lock(registry_->mutex);
    auto& sessions = registry_->sessions;
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
  }

  /// ---- hooks
  /// Connects; throw a CommunicationException* when the server cannot be reached.
  virtual void connect() {}
  /// Disconnects; must not throw. May run on the worker.
  virtual void disconnect() noexcept {}
  /// Authenticates with the parameters' uid and password; throw AuthenticationException* when
  /// refused.
  virtual void authenticate(const char* /*pin*/) {}
  /// Tells the server of the logoff; must not throw. May run on the worker.
  virtual void deauthenticate() noexcept {}
  /// On the worker, after getHeartbeatInterval() seconds without deliveries while logged on.
  virtual void onIdle() {}
  /// First in open(), before any status: what it throws passes on with nothing reported.
  virtual void prepare() {}
  /// True for a step of the standard sequence (a status code) that the transport reports
  /// itself, with report(record), from its worker in order with what arrives: a step that
  /// happens there (a connection's TLS summary, a logon's answer), or kError for a transport
  /// that reports its failures with codes of its own. The base then leaves that step out of
  /// open, logon, logoff, close and connectionLost.
  virtual bool reportsOwnStep(int /*statusCode*/) const { return false; }

  /// ---- delivery (from any thread; dropped while the worker does not run, before open and
  /// after close)
  /// Queues message for the message listeners.
  void deliver(std::unique_ptr<IMessage> message) {
    Delivery delivery;
    delivery.message = std::move(message);
    enqueue(std::move(delivery));
  }
  /// Makes the latest status a record of the step (standardMessageCode() unless given) and
  /// queues a copy for the status listeners. Calls getQueueSize() first: do not call report()
  /// while holding a lock that getQueueSize() takes.
  void report(int statusCode) { report(statusCode, standardMessageCode(statusCode), nullptr); }
  void report(int statusCode, int messageCode, GenericException* error = nullptr) {
    auto record = std::make_unique<GenericSessionStatus>();
    fillStatus(*record, statusCode, messageCode, params_, getQueueSize(), error);
    const MutexLock lock(mutex_);
    status_ = *record;
    Delivery delivery;
    delivery.status = std::move(record);
    enqueueLocked(std::move(delivery));
  }
  /// Makes record, filled by the transport (fillStatus, then what is its own), the latest status
  /// and queues a copy. Unlike report(code), it calls nothing of the transport's: it may be
  /// called with the transport's own locks held.
  void report(GenericSessionStatus& record) {
    auto copy = std::make_unique<GenericSessionStatus>(record);
    const MutexLock lock(mutex_);
    status_ = record;
    Delivery delivery;
    delivery.status = std::move(copy);
    enqueueLocked(std::move(delivery));
  }
  /// For a transport whose logon ends or comes back by itself (a server's logout, a restored
  /// connection): what isLoggedOn() answers from now on. Reports nothing.
  void markLoggedOn(bool loggedOn) {
    const MutexLock lock(mutex_);
    loggedOn_ = loggedOn && state_ == State::kOpen;
  }
  /// Reports kError holding a clone of error.
  void reportFailure(GenericException& error, int messageCode = ISessionStatus::MSGCODE_REQFAILED) {
    report(kError, messageCode, &error);
  }
  /// Runs task on the worker, in order with the deliveries. What it throws is discarded.
  void post(std::function<void()> task) {
    Delivery delivery;
    delivery.task = std::move(task);
    enqueue(std::move(delivery));
  }
  /// Waits until everything queued so far has been delivered; false when the time ran out
  /// (0xFFFFFFFF waits without limit) or when called on the worker itself.
  bool waitForDelivery(unsigned long timeoutMilliseconds) {
    auto done = std::make_shared<bool>(false);  // guarded by mutex_
    MutexLock lock(mutex_);
    if (!workerRunning_) return true;
    if (onWorker()) return false;
    // On an executor, nothing queued and no drain under way means all was delivered: no
    // marker, and no round through the executor's thread.
    if (executor_ != nullptr && queue_.empty() && !drainPosted_) return true;
    Delivery marker;
    marker.task = [this, done] {
      {
        const MutexLock guard(mutex_);
        *done = true;
      }
      delivered_.notify_all();
    };
    enqueueLocked(std::move(marker));
    const auto ready = [&] { return *done; };
    if (timeoutMilliseconds >= 0xFFFFFFFFul) {
      lock.wait(delivered_, ready);
      return true;
    }
    return lock.waitFor(delivered_, std::chrono::milliseconds(timeoutMilliseconds), ready);
  }
  /// Waits until every status reported so far has been delivered, not for what was queued
  /// after it (a message that came meanwhile may be in a callback that waits for the caller);
  /// false when the time ran out (0xFFFFFFFF waits without limit) or when called on the worker.
  /// open, logon and logoff confirm their steps so.
  bool waitForStatuses(unsigned long timeoutMilliseconds) {
    MutexLock lock(mutex_);
    if (!workerRunning_) return true;
    if (onWorker()) return false;
    const std::uint64_t mark = statusesQueued_;
    const auto ready = [&]() ORVO_REQUIRES(mutex_) {
      return statusesDelivered_ >= mark || !workerRunning_;
    };
    if (timeoutMilliseconds >= 0xFFFFFFFFul) {
      lock.wait(delivered_, ready);
      return true;
    }
    return lock.waitFor(delivered_, std::chrono::milliseconds(timeoutMilliseconds), ready);
  }

  /// The transport's connection ended by itself: reports kError with why (when given) and
  /// kDisconnected, and lets the worker end. disconnect() is not called; the next open() calls
  /// connect() again. Called while open() is under way (a transport whose worker runs the
  /// connection may lose it before open() has reported it), the loss is reported once open()
  /// has reported the connection, and open() still returns. To fail the open instead, throw
  /// from connect().
  void connectionLost(GenericException* why) {
    {
      const MutexLock lock(mutex_);
      if (state_ == State::kOpening) {
        lostWhileOpening_ = true;
        if (why != nullptr && lostWhy_ == nullptr) lostWhy_.reset(why->clone());
        return;
      }
      if (state_ != State::kOpen) return;
      state_ = State::kClosed;
      loggedOn_ = false;
    }
    if (why != nullptr && !reportsOwnStep(kError)) {
      report(kError, ISessionStatus::MSGCODE_COMMBROKEN, why);
    }
    reportStep(kDisconnected);
    requestStop();
  }

  /// ---- helpers for the transport's own operations
  /// Throws IllegalRequestException* on the session's own worker, where operation would wait
  /// for itself.
  void refuseOnWorker(const char* operation) const {
    if (!onWorker()) return;
    throw new IllegalRequestException(
        (std::string(operation) +
         " waits for the session's worker thread and cannot be called from a listener")
            .c_str());
  }
  /// Throws SessionInactiveException* when not logged on.
  void requireLoggedOn() const {
    const MutexLock lock(mutex_);
    if (!loggedOn_) {
      throw new SessionInactiveException(
          ("the " + transportName() + " session is not logged on").c_str());
    }
  }
  /// Throws IllegalRequestException* "the <provider> transport <what>".
  [[noreturn]] void refuse(const std::string& what) const {
    throw new IllegalRequestException(("the " + transportName() + " transport " + what).c_str());
  }
  /// A copy of message with the session's "SID" when it had none.
  std::unique_ptr<UniversalMessage> stampedCopy(const IMessage& message) const {
    return kit::stampedCopy(message, sessionId_.c_str());
  }
  void countSent(long messages = 1) {
    const MutexLock lock(mutex_);
    sent_ += messages;
  }
  void countReceived(long messages = 1) {
    const MutexLock lock(mutex_);
    received_ += messages;
  }
  /// 0 stands for the session's timeout.
  unsigned long effectiveTimeout(unsigned long milliseconds) const {
    return milliseconds == 0 ? getTimeout() : milliseconds;
  }
  const std::string& transportName() const { return registry_->name; }
  /// True on the thread that delivers this session's deliveries (its worker or its executor's).
  bool onWorker() const {
    return executor_ != nullptr ? executor_->isCurrentThread() : worker_->onWorker();
  }
  const std::shared_ptr<SessionRegistry>& registry() const { return registry_; }

 private:
  enum class State { kClosed, kOpening, kOpen, kClosing };

  struct Delivery {
    std::unique_ptr<IMessage> message;
    std::unique_ptr<GenericSessionStatus> status;
    std::function<void()> task;
  };

  class Worker final : public CThread {
   public:
    explicit Worker(SessionBase& session) : session_(session) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() override { join(0xFFFFFFFFul); }  // returns at once on the worker itself
    bool onWorker() const { return isWorkerThread(); }

   protected:
    int run() override { return session_.work(); }

   private:
    SessionBase& session_;
  };

  void enqueue(Delivery delivery) {
    const MutexLock lock(mutex_);
    enqueueLocked(std::move(delivery));
  }
  void enqueueLocked(Delivery delivery) ORVO_REQUIRES(mutex_) {
    if (!workerRunning_) return;
    if (delivery.message) ++pendingMessages_;
    if (delivery.status) ++statusesQueued_;
    queue_.push_back(std::move(delivery));
    wakeLocked();
  }
  /// Has the worker look at the queue and the stop request.
  void wakeLocked() ORVO_REQUIRES(mutex_) {
    if (executor_ == nullptr) {
      wake_.notify_all();
      return;
    }
    // One drain posted at a time: it takes everything queued until it ends, in order.
    if (drainPosted_ || !workerRunning_) return;
    drainPosted_ = true;
    executor_->post([this] { drain(); });
  }
  void requestStop() {
    const MutexLock lock(mutex_);
    stopRequested_ = true;
    wakeLocked();
  }
  /// Off the worker: waits for a worker asked to stop to drain its queue and end.
  void joinWorker() {
    if (onWorker()) return;
    if (worker_ != nullptr) {
      worker_->join(0xFFFFFFFFul);
      return;
    }
    MutexLock lock(mutex_);
    lock.wait(delivered_, [this]() ORVO_REQUIRES(mutex_) { return !workerRunning_; });
  }
  void confirm(const char* step) {
    if (!waitForStatuses(getTimeout())) {
      throw new SessionTimeoutException(
          ("the " + transportName() + " session did not confirm the " + step + " in time").c_str());
    }
  }
  void reportStep(int statusCode) {
    if (!reportsOwnStep(statusCode)) report(statusCode);
  }
  void endLogon() {
    reportStep(kDisconnecting);
    deauthenticate();
    {
      const MutexLock lock(mutex_);
      loggedOn_ = false;
    }
    reportStep(kReady);
  }
  void failOpen(GenericException* failure) {
    if (failure != nullptr && !reportsOwnStep(kError)) {
      reportFailure(*failure, ISessionStatus::MSGCODE_CONNFAILED);
    }
    {
      const MutexLock lock(mutex_);
      state_ = State::kClosed;
    }
    reportStep(kDisconnected);
    requestStop();
    joinWorker();
  }

  /// The last reference is gone. On a delivery thread, while the worker runs, the worker ends
  /// the session after the callback in progress and the closing statuses; elsewhere it ends here.
  void destroy() {
    if (onDeliveryThread()) {
      bool running = false;
      {
        const MutexLock lock(mutex_);
        running = workerRunning_;
      }
      if (running) close();  // asks without waiting
      MutexLock lock(mutex_);
      if (running && workerRunning_) {
        destroyPending_ = true;
        stopRequested_ = true;
        wakeLocked();  // under the lock: once it is released the worker may end the session
        return;
      }
      if (executor_ != nullptr && !executor_->isCurrentThread()) {
        // A transport's destructor may wait for its own thread, which may be the one that
        // waits for this delivery thread: the executor's thread ends the session instead.
        lock.unlock();
        executor_->post([this] { destroyNow(); });
        return;
      }
    }
    destroyNow();
  }
  void destroyNow() {
    close();
    joinWorker();
    delete this;
  }

  /// The worker's loop: delivers until asked to stop with nothing left, then ends (and ends the
  /// session when its last reference went meanwhile).
  int work() {
    using Clock = std::chrono::steady_clock;
    const DeliveryThreadScope delivering;
    Clock::time_point lastActivity = Clock::now();
    MutexLock lock(mutex_);
    for (;;) {
      if (!queue_.empty()) {
        Delivery delivery = std::move(queue_.front());
        queue_.pop_front();
        if (delivery.message) --pendingMessages_;
        lock.unlock();
        run(delivery);
        lastActivity = Clock::now();
        lock.lock();
        countDelivered(delivery);
        continue;
      }
      if (stopRequested_) break;
      const long heartbeatSeconds = loggedOn_ ? heartbeatSeconds_ : 0;
      if (heartbeatSeconds <= 0) {
        lock.wait(wake_);
        continue;
      }
      const Clock::time_point due = lastActivity + std::chrono::seconds(heartbeatSeconds);
      if (Clock::now() < due) {
        lock.waitUntil(wake_, due);
        continue;
      }
      lock.unlock();
      try {
        onIdle();
      } catch (GenericException* e) {
        delete e;
      } catch (...) {  // NOLINT(bugprone-empty-catch): a worker has nobody to report to
      }
      lastActivity = Clock::now();
      lock.lock();
    }
    workerRunning_ = false;
    const bool destroyPending = destroyPending_;
    lock.unlock();
    if (destroyPending) delete this;  // touch nothing afterwards
    return 0;
  }

  /// On the executor's thread: delivers what is queued, then ends like work() when asked to stop.
  void drain() {
    const DeliveryThreadScope delivering;
    MutexLock lock(mutex_);
    while (!queue_.empty()) {
      Delivery delivery = std::move(queue_.front());
      queue_.pop_front();
      if (delivery.message) --pendingMessages_;
      lock.unlock();
      run(delivery);
      lock.lock();
      countDelivered(delivery);
    }
    drainPosted_ = false;
    if (!stopRequested_ || !workerRunning_) return;
    workerRunning_ = false;
    const bool destroyPending = destroyPending_;
    // Under the lock: once it is released, a joinWorker() may return and destroy the session.
    delivered_.notify_all();
    lock.unlock();
    if (destroyPending) delete this;  // touch nothing afterwards
  }

  void countDelivered(const Delivery& delivery) ORVO_REQUIRES(mutex_) {
    if (!delivery.status) return;
    ++statusesDelivered_;
    delivered_.notify_all();
  }

  void run(Delivery& delivery) {
    if (delivery.message) {
      messages_.forEach(
          [&](IMessageListener* listener) { listener->onMessage(this, *delivery.message); });
    }
    if (delivery.status) {
      statuses_.forEach([&](ISessionStatusListener* listener) {
        listener->onSessionStatus(this, *delivery.status);
      });
    }
    if (delivery.task) {
      try {
        delivery.task();
      } catch (GenericException* e) {
        delete e;
      } catch (...) {  // NOLINT(bugprone-empty-catch): a worker has nobody to report to
      }
    }
  }

  const std::shared_ptr<SessionRegistry> registry_;
  const ConParams params_;
  const std::string sessionId_;
  std::atomic<long> count_{1};

  ListenerList<IMessageListener> messages_;
  ListenerList<ISessionStatusListener> statuses_;

  std::mutex lifecycleMutex_;          ///< one open, logon, logoff or waiting close at a time
  mutable Mutex mutex_;                ///< guards everything marked so below
  std::condition_variable wake_;       ///< the worker waits for work
  std::condition_variable delivered_;  ///< waiters for a delivery marker
  State state_ ORVO_GUARDED_BY(mutex_) = State::kClosed;
  bool loggedOn_ ORVO_GUARDED_BY(mutex_) = false;
  GenericSessionStatus status_ ORVO_GUARDED_BY(mutex_);
  std::deque<Delivery> queue_ ORVO_GUARDED_BY(mutex_);
  long pendingMessages_ ORVO_GUARDED_BY(mutex_) = 0;
  /// From open until the worker ends; deliveries queue meanwhile.
  bool workerRunning_ ORVO_GUARDED_BY(mutex_) = false;
  /// The worker ends once the queue is empty ...
  bool stopRequested_ ORVO_GUARDED_BY(mutex_) = false;
  /// ... and then destroys the session.
  bool destroyPending_ ORVO_GUARDED_BY(mutex_) = false;
  /// Statuses queued and delivered, ever: what waitForStatuses() compares.
  std::uint64_t statusesQueued_ ORVO_GUARDED_BY(mutex_) = 0;
  std::uint64_t statusesDelivered_ ORVO_GUARDED_BY(mutex_) = 0;
  /// connectionLost() came while open() was under way, and why, for open() to report.
  bool lostWhileOpening_ ORVO_GUARDED_BY(mutex_) = false;
  std::unique_ptr<GenericException> lostWhy_ ORVO_GUARDED_BY(mutex_);
  /// With an executor: a drain() is posted and has not yet ended.
  bool drainPosted_ ORVO_GUARDED_BY(mutex_) = false;
  long sent_ ORVO_GUARDED_BY(mutex_) = 0;
  long received_ ORVO_GUARDED_BY(mutex_) = 0;
  long heartbeatSeconds_ ORVO_GUARDED_BY(mutex_) = 0;
  unsigned long timeout_ ORVO_GUARDED_BY(mutex_) = kDefaultTimeout;

  const std::shared_ptr<DeliveryExecutor> executor_;  ///< null: the session's own worker_
  std::unique_ptr<Worker> worker_;  ///< last: destroyed first, while the rest still exists
};

}  // namespace orvo::kit
