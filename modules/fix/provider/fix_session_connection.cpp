// FixSession's connection, on the worker: connecting, reading, the timer, losing the
// connection, reconnecting with back-off, and the close.
#include <algorithm>
#include <chrono>

#include <orvo/kit/status_steps.h>

#include "fix_session.h"

namespace orvo::fix::transport {
namespace {

using Clock = std::chrono::steady_clock;
// The longest the timer sleeps when nothing is due (a disconnected layer has no deadline).
constexpr auto kIdleWait = std::chrono::hours(1);
// How soon after a message the message log goes to the system.
constexpr auto kLogFlushDelay = std::chrono::milliseconds(200);
// How long a last write (the Logout) may take before the link closes anyway.
constexpr auto kLastWriteWait = std::chrono::seconds(2);

}  // namespace

void FixSession::beginConnect() {
  unsigned long timeout = 0;
  {
    const kit::MutexLock lock(mutex_);
    if (closing_ || !open_) return;
    wire_ = Wire::kConnecting;
    timeout = timeout_;
  }
  try {
    attempt_ = link::asyncConnect(io_, route_, std::chrono::milliseconds(timeout),
                                  guarded([this](std::unique_ptr<link::Link> connection,
                                                 std::unique_ptr<GenericException> error) {
                                    onConnected(std::move(connection), std::move(error));
                                  }));
  } catch (GenericException* e) {
    onConnected(nullptr, std::unique_ptr<GenericException>(e));
  }
}

void FixSession::onConnected(std::unique_ptr<link::Link> connection,
                             std::unique_ptr<GenericException> error) {
  attempt_.reset();
  bool logOn = false;
  bool retry = false;
  {
    kit::MutexLock lock(mutex_);
    if (closing_ || !open_) {
      if (connection) connection->close();
      wire_ = Wire::kNone;
      ++connects_;
      eventMark_ = queued_;
      lock.unlock();
      deliverPending();
      return;
    }
    if (error) {
      wire_ = Wire::kNone;
      reportLocked(kit::kError, ISessionStatus::MSGCODE_CONNFAILED, error.get());
      if (reconnecting_) {
        retry = true;
      } else {
        if (wantLoggedOn_) {
          // A logon that had to connect again first.
          ++logons_;
          eventMark_ = queued_;
          wantLoggedOn_ = false;
        }
        lastFailure_ = std::move(error);
        ++connects_;
        eventMark_ = queued_;
      }
    } else {
      lock.unlock();
      closeLink();  // what is left of the previous connection
      lock.lock();
      link_ = std::move(connection);
      ++generation_;
      wire_ = Wire::kUp;
      closeAfterWrite_ = false;
      reportLocked(kit::kConnected, ISessionStatus::MSGCODE_CONNECTED);
      if (link_->info().secure) {
        // Which TLS, and whether the server's certificate was checked: with CHECK_SSL_ERROR "N"
        // this record is where the client learns that it was not.
        const std::string secured = link_->info().summary();
        status_.setStatusMessage(secured.c_str());
        pending_.back().status->setStatusMessage(secured.c_str());
      }
      ++connects_;
      eventMark_ = queued_;
      logOn = wantLoggedOn_;
    }
  }
  bool up = false;
  {
    const kit::MutexLock lock(mutex_);
    up = link_ != nullptr;
  }
  if (up) {
    startRead();
    if (logOn) startLogon();
  }
  if (retry) scheduleReconnect();
  deliverPending();
}

void FixSession::startLogon() {
  {
    const kit::MutexLock lock(mutex_);
    if (wire_ != Wire::kUp || layer_ == nullptr) return;
    reportLocked(kit::kLoggingIn, ISessionStatus::MSGCODE_SENDINGREQUEST);
    layer_->setLogonTimeout(std::chrono::milliseconds(logonWaitLocked()));
    abandonedWrite_ = 0;  // too late to count for the connection before
    layer_->connected(Clock::now(), pin_);
  }
  afterLayer();
}

void FixSession::startRead() {
  const kit::MutexLock lock(mutex_);
  const std::uint64_t generation = generation_;
  link_->asyncReadSome(asio::buffer(readBuffer_, sizeof readBuffer_),
                       guarded([this, generation](const std::error_code& error, std::size_t bytes) {
                         onRead(error, bytes, generation);
                       }));
}

void FixSession::onRead(const std::error_code& error, std::size_t bytes, std::uint64_t generation) {
  {
    const kit::MutexLock lock(mutex_);
    if (generation != generation_ || !link_) return;
  }
  if (error) {
    connectionLost(Failure::kCommunication,
                   error == asio::error::eof ? "the server closed the connection"
                                             : "the connection broke: " + error.message(),
                   false);
    deliverPending();
    return;
  }
  bool up = false;
  {
    const kit::MutexLock lock(mutex_);
    received_ +=
        static_cast<long>(layer_->received(std::string_view(readBuffer_, bytes), Clock::now()));
    logPending_ = log_ != nullptr;
    up = !dropped_;
  }
  afterLayer();
  {
    const kit::MutexLock lock(mutex_);
    up = up && link_ && generation == generation_;
  }
  if (up) startRead();
}

void FixSession::afterLayer() {
  std::optional<std::pair<Failure, std::string>> dropped;
  {
    const kit::MutexLock lock(mutex_);
    dropped.swap(dropped_);
  }
  writeOut();
  if (dropped) connectionLost(dropped->first, dropped->second, true);
  deliverPending();
  armTimer();  // the layer's next deadline may have come closer
}

void FixSession::armTimer() {
  const Clock::time_point now = Clock::now();
  Clock::time_point due = now + kIdleWait;
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) return;
    if (layer_ != nullptr) due = std::min(due, layer_->nextTick(now));
    // What the message log holds goes to the system soon after it was written.
    if (log_ != nullptr && logPending_) due = std::min(due, now + kLogFlushDelay);
  }
  if (closeAfterWrite_) due = std::min(due, closeAfterWriteSince_ + kLastWriteWait);
  // Only ever brought forward: a timer that fires early finds nothing due and is armed again,
  // which is cheaper than moving it at every message.
  if (timerArmed_ && due >= timerDue_) return;
  timerArmed_ = true;
  timerDue_ = due;
  timer_.expires_at(due);
  timer_.async_wait(guarded([this](const std::error_code& error) {
    if (error) return;  // moved, or cancelled by the close
    timerArmed_ = false;
    onTick();
  }));
}

void FixSession::onTick() {
  const Clock::time_point now = Clock::now();
  {
    const kit::MutexLock lock(mutex_);
    if (!open_) return;
    if (layer_ != nullptr) layer_->tick(now);
    if (log_ != nullptr) log_->flush();
    logPending_ = false;
  }
  if (closeAfterWrite_ && now - closeAfterWriteSince_ >= kLastWriteWait) {
    closeLink();  // the server does not take what is left; the session is over anyway
  }
  afterLayer();
}

void FixSession::connectionLost(Failure failure, const std::string& reason, bool flushFirst) {
  bool retry = false;
  bool writing = false;
  {
    const kit::MutexLock lock(mutex_);
    writing = writing_;
    if (layer_ != nullptr && layer_->state() != SessionLayer::State::kDisconnected) {
      layer_->connectionLost();
    }
    const bool wasLoggingOn = wantLoggedOn_ && !loggedOn_ && !reconnecting_;
    loggedOn_ = false;
    if (wire_ == Wire::kUp) wire_ = Wire::kNone;
    // What was not written yet is in the store: the counterpart asks for it after the next logon.
    heldBack_ += outCount_;
    outBuffer_.clear();
    outCount_ = 0;
    if (failure == Failure::kNone) {
      reportLocked(kit::kReady, ISessionStatus::MSGCODE_NONE);
      ++logoffs_;
      eventMark_ = queued_;
      wantLoggedOn_ = false;
    } else {
      const std::unique_ptr<GenericException> error = makeFailure(failure, reason);
      const int code = failure == Failure::kAuthentication ? ISessionStatus::MSGCODE_LOGINFAILED
                       : failure == Failure::kTimeout      ? ISessionStatus::MSGCODE_TIMEOUT
                                                           : ISessionStatus::MSGCODE_COMMBROKEN;
      reportLocked(kit::kError, code, error.get());
      if (wasLoggingOn) {
        lastFailure_ = makeFailure(failure, reason);
        ++logons_;
        eventMark_ = queued_;
      }
      if (settings_.reconnect && wantLoggedOn_ && !closing_ &&
          failure != Failure::kAuthentication && failure != Failure::kUnrecoverable) {
        reconnecting_ = true;
        retry = true;
      } else {
        wantLoggedOn_ = false;
        reconnecting_ = false;
        heldBack_ = 0;
        open_ = false;
        closeReason_ = reason;
        reportLocked(kit::kDisconnected, ISessionStatus::MSGCODE_SESSNCLOSED);
        ++closes_;
        eventMark_ = queued_;
      }
    }
  }
  // A Logout the layer queued goes out before the connection closes.
  if (flushFirst && writing) {
    closeAfterWrite_ = true;
    closeAfterWriteSince_ = Clock::now();
  } else {
    closeLink();
  }
  if (retry) scheduleReconnect();
}

void FixSession::closeLink() {
  closeAfterWrite_ = false;
  // Under the lock, and once a write from send() through the link has ended.
  kit::MutexLock lock(mutex_);
  lock.wait(done_, [this]() ORVO_REQUIRES(mutex_) { return !directWriting_; });
  if (!link_) return;
  // The write in progress ends with operation_aborted and what it wrote, once the link is gone.
  if (writing_) abandonedWrite_ = generation_;
  link_->close();
  link_.reset();
  ++generation_;
  if (wire_ == Wire::kUp) wire_ = Wire::kNone;
  writing_ = false;
  writingCount_ = 0;
}

void FixSession::scheduleReconnect() {
  std::chrono::milliseconds delay = settings_.reconnectMinDelay;
  {
    const kit::MutexLock lock(mutex_);
    if (settings_.reconnectAttempts > 0 && reconnectAttempt_ >= settings_.reconnectAttempts) {
      CommunicationException failure(("the connection could not be restored in " +
                                      std::to_string(reconnectAttempt_) + " attempts")
                                         .c_str(),
                                     -1);
      reportLocked(kit::kError, ISessionStatus::MSGCODE_CONNFAILED, &failure);
      reconnecting_ = false;
      wantLoggedOn_ = false;
      heldBack_ = 0;
      open_ = false;
      closeReason_ = failure.getMessage();
      reportLocked(kit::kDisconnected, ISessionStatus::MSGCODE_SESSNCLOSED);
      ++closes_;
      eventMark_ = queued_;
      return;
    }
    for (int i = 0; i < reconnectAttempt_ && delay < settings_.reconnectMaxDelay; ++i) delay *= 2;
    delay = std::min(delay, settings_.reconnectMaxDelay);
    ++reconnectAttempt_;
    reportLocked(kit::kConnecting, ISessionStatus::MSGCODE_RECONNETING);
  }
  reconnectTimer_.expires_after(delay);
  reconnectTimer_.async_wait(guarded([this](const std::error_code& error) {
    if (!error) beginConnect();
  }));
}

void FixSession::closeOnWorker() {
  if (attempt_) attempt_->cancel();
  attempt_.reset();
  reconnectTimer_.cancel();
  timer_.cancel();
  timerArmed_ = false;
  closeLink();
  {
    const kit::MutexLock lock(mutex_);
    if (layer_ != nullptr && layer_->state() != SessionLayer::State::kDisconnected) {
      layer_->connectionLost();
    }
    const bool wasOpen = open_;
    loggedOn_ = false;
    wantLoggedOn_ = false;
    reconnecting_ = false;
    open_ = false;
    wire_ = Wire::kNone;
    outBuffer_.clear();
    outCount_ = 0;
    heldBack_ = 0;
    if (wasOpen) reportLocked(kit::kDisconnected, ISessionStatus::MSGCODE_SESSNCLOSED);
    ++closes_;
    eventMark_ = queued_;
    try {
      if (store_ != nullptr) store_->sync();
    } catch (GenericException* e) {
      delete e;  // nothing is left to tell
    }
    if (log_ != nullptr) log_->flush();
  }
  deliverPending();
}

}  // namespace orvo::fix::transport
