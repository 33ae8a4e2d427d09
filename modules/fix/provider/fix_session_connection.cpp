// FixSession's connection, on the worker: connecting, reading, the timer, losing the
// connection, reconnecting with back-off, and the close.
#include <algorithm>
#include <chrono>
#include <utility>

#include <orvo/cxx/result.h>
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

void FixSession::begin_connect() {
  unsigned long timeout = 0;
  {
    const kit::MutexLock lock(mutex_);
    if (closing_ || !active_) return;
    wire_ = Wire::kConnecting;
    timeout = getTimeout();
  }
  std::unique_ptr<GenericException> refused = orvo::catchException([&] {
    attempt_ = link::asyncConnect(io_, route_, std::chrono::milliseconds(timeout),
                                  guarded([this](std::unique_ptr<link::Link> connection,
                                                 std::unique_ptr<GenericException> error) {
                                    on_connected(std::move(connection), std::move(error));
                                  }));
  });
  if (refused) on_connected(nullptr, std::move(refused));
}

void FixSession::on_connected(std::unique_ptr<link::Link> connection,
                              std::unique_ptr<GenericException> error) {
  attempt_.reset();
  bool log_on = false;
  bool retry = false;
  bool wake_now = false;
  {
    kit::MutexLock lock(mutex_);
    if (closing_ || !active_) {
      if (connection) connection->close();
      wire_ = Wire::kNone;
      ++connects_;
      done_.notify_all();
      return;
    }
    if (error) {
      wire_ = Wire::kNone;
      report_locked(kit::kError, ISessionStatus::MSGCODE_CONNFAILED, error.get());
      if (reconnecting_) {
        retry = true;
      } else {
        if (want_logged_on_) {
          // A logon that had to connect again first.
          ++logons_;
          want_logged_on_ = false;
        }
        last_failure_ = std::move(error);
        ++connects_;
        wake_now = true;
      }
    } else {
      lock.unlock();
      close_link();  // what is left of the previous connection
      lock.lock();
      link_ = std::move(connection);
      ++generation_;
      wire_ = Wire::kUp;
      close_after_write_ = false;
      // Which TLS, and whether the server's certificate was checked: with CHECK_SSL_ERROR "N"
      // this record is where the client learns that it was not.
      const std::string secured = link_->info().secure ? link_->info().summary() : std::string();
      report_locked(kit::kConnected, ISessionStatus::MSGCODE_CONNECTED, nullptr,
                    secured.empty() ? nullptr : secured.c_str());
      ++connects_;
      wake_now = true;
      log_on = want_logged_on_;
    }
  }
  // Once the lock is free: a waiter woken under it would wait for the lock at once.
  if (wake_now) done_.notify_all();
  bool up = false;
  {
    const kit::MutexLock lock(mutex_);
    up = link_ != nullptr;
  }
  if (up) {
    start_read();
    if (log_on) start_logon();
  }
  if (retry) schedule_reconnect();
}

void FixSession::start_logon() {
  {
    const kit::MutexLock lock(mutex_);
    if (wire_ != Wire::kUp || layer_ == nullptr) return;
    report_locked(kit::kLoggingIn, ISessionStatus::MSGCODE_SENDINGREQUEST);
    layer_->setLogonTimeout(std::chrono::milliseconds(logon_wait()));
    abandoned_write_ = 0;  // too late to count for the connection before
    layer_->connected(Clock::now(), pin_);
  }
  after_layer();
}

void FixSession::start_read() {
  const kit::MutexLock lock(mutex_);
  const std::uint64_t generation = generation_;
  link_->asyncReadSome(asio::buffer(read_buffer_, sizeof read_buffer_),
                       guarded([this, generation](const std::error_code& error, std::size_t bytes) {
                         on_read(error, bytes, generation);
                       }));
}

void FixSession::on_read(const std::error_code& error, std::size_t bytes,
                         std::uint64_t generation) {
  DeliveryBatch deliveries;  // what this read brings is delivered at the end, below
  {
    const kit::MutexLock lock(mutex_);
    if (generation != generation_ || !link_) return;
  }
  if (error) {
    link_lost(Failure::kCommunication,
              error == asio::error::eof ? "the server closed the connection"
                                        : "the connection broke: " + error.message(),
              false);
    return;
  }
  bool up = false;
  {
    const kit::MutexLock lock(mutex_);
    countReceived(
        static_cast<long>(layer_->received(std::string_view(read_buffer_, bytes), Clock::now())));
    log_pending_ = log_ != nullptr;
    up = !dropped_;
  }
  after_layer();
  {
    const kit::MutexLock lock(mutex_);
    up = up && link_ && generation == generation_;
  }
  if (up) start_read();
  deliveries.run();
}

void FixSession::after_layer() {
  std::optional<std::pair<Failure, std::string>> dropped;
  {
    const kit::MutexLock lock(mutex_);
    dropped.swap(dropped_);
    if (std::exchange(trading_sessions_due_, false) && !dropped) ask_trading_sessions_locked();
  }
  write_out();
  if (dropped) link_lost(dropped->first, dropped->second, true);
  arm_timer();  // the layer's next deadline may have come closer
}

void FixSession::arm_timer() {
  const Clock::time_point now = Clock::now();
  Clock::time_point due = now + kIdleWait;
  {
    const kit::MutexLock lock(mutex_);
    if (!active_) return;
    if (layer_ != nullptr) due = std::min(due, layer_->nextTick(now));
    // What the message log holds goes to the system soon after it was written.
    if (log_ != nullptr && log_pending_) due = std::min(due, now + kLogFlushDelay);
  }
  if (close_after_write_) due = std::min(due, close_after_write_since_ + kLastWriteWait);
  // Only ever brought forward: a timer that fires early finds nothing due and is armed again,
  // which is cheaper than moving it at every message.
  if (timer_armed_ && due >= timer_due_) return;
  timer_armed_ = true;
  timer_due_ = due;
  timer_.expires_at(due);
  timer_.async_wait(guarded([this](const std::error_code& error) {
    if (error) return;  // moved, or cancelled by the close
    timer_armed_ = false;
    on_tick();
  }));
}

void FixSession::on_tick() {
  const Clock::time_point now = Clock::now();
  {
    const kit::MutexLock lock(mutex_);
    if (!active_) return;
    if (layer_ != nullptr) layer_->tick(now);
    if (log_ != nullptr) log_->flush();
    log_pending_ = false;
  }
  if (close_after_write_ && now - close_after_write_since_ >= kLastWriteWait) {
    close_link();  // the server does not take what is left; the session is over anyway
  }
  after_layer();
}

void FixSession::link_lost(Failure failure, const std::string& reason, bool flush_first) {
  bool retry = false;
  bool writing = false;
  {
    const kit::MutexLock lock(mutex_);
    writing = writing_;
    if (layer_ != nullptr && layer_->state() != SessionLayer::State::kDisconnected) {
      layer_->connectionLost();
    }
    const bool was_logging_on = want_logged_on_ && !isLoggedOn() && !reconnecting_;
    markLoggedOn(false);
    if (wire_ == Wire::kUp) wire_ = Wire::kNone;
    // What was not written yet is in the store: the counterpart asks for it after the next logon.
    out_buffer_.clear();
    out_count_ = 0;
    if (failure == Failure::kNone) {
      report_locked(kit::kReady, ISessionStatus::MSGCODE_NONE);
      ++logoffs_;
      done_.notify_all();
      want_logged_on_ = false;
    } else {
      const std::unique_ptr<GenericException> error = make_failure(failure, reason);
      const int code = failure == Failure::kAuthentication ? ISessionStatus::MSGCODE_LOGINFAILED
                       : failure == Failure::kTimeout      ? ISessionStatus::MSGCODE_TIMEOUT
                                                           : ISessionStatus::MSGCODE_COMMBROKEN;
      report_locked(kit::kError, code, error.get());
      if (was_logging_on) {
        last_failure_ = make_failure(failure, reason);
        ++logons_;
        done_.notify_all();
      }
      if (settings_.reconnect && want_logged_on_ && !closing_ &&
          failure != Failure::kAuthentication && failure != Failure::kUnrecoverable) {
        reconnecting_ = true;
        retry = true;
      } else {
        ended_by_itself(reason);
      }
    }
  }
  done_.notify_all();  // a flush waits for the wire too
  // A Logout the layer queued goes out before the connection closes.
  if (flush_first && writing) {
    close_after_write_ = true;
    close_after_write_since_ = Clock::now();
  } else {
    close_link();
  }
  if (retry) schedule_reconnect();
}

void FixSession::close_link() {
  close_after_write_ = false;
  // Under the lock, and once a write from send() through the link has ended.
  kit::MutexLock lock(mutex_);
  ++write_waiters_;
  lock.wait(done_, [this]() ORVO_REQUIRES(mutex_) { return !direct_writing_; });
  --write_waiters_;
  if (!link_) return;
  // The write in progress ends with operation_aborted and what it wrote, once the link is gone.
  if (writing_) abandoned_write_ = generation_;
  link_->close();
  link_.reset();
  ++generation_;
  if (wire_ == Wire::kUp) wire_ = Wire::kNone;
  writing_ = false;
  writing_count_ = 0;
  lock.unlock();
  done_.notify_all();  // a flush waits for the write and the wire
}

void FixSession::schedule_reconnect() {
  std::chrono::milliseconds delay = settings_.reconnectMinDelay;
  {
    const kit::MutexLock lock(mutex_);
    if (settings_.reconnectAttempts > 0 && reconnect_attempt_ >= settings_.reconnectAttempts) {
      CommunicationException failure(("the connection could not be restored in " +
                                      std::to_string(reconnect_attempt_) + " attempts")
                                         .c_str(),
                                     -1);
      report_locked(kit::kError, ISessionStatus::MSGCODE_CONNFAILED, &failure);
      ended_by_itself(failure.getMessage());
      return;
    }
    for (int i = 0; i < reconnect_attempt_ && delay < settings_.reconnectMaxDelay; ++i) delay *= 2;
    delay = std::min(delay, settings_.reconnectMaxDelay);
    ++reconnect_attempt_;
    report_locked(kit::kConnecting, ISessionStatus::MSGCODE_RECONNETING);
  }
  reconnect_timer_.expires_after(delay);
  reconnect_timer_.async_wait(guarded([this](const std::error_code& error) {
    if (!error) begin_connect();
  }));
}

void FixSession::close_on_worker() {
  if (attempt_) attempt_->cancel();
  attempt_.reset();
  reconnect_timer_.cancel();
  timer_.cancel();
  timer_armed_ = false;
  close_link();
  {
    const kit::MutexLock lock(mutex_);
    if (layer_ != nullptr && layer_->state() != SessionLayer::State::kDisconnected) {
      layer_->connectionLost();
    }
    want_logged_on_ = false;
    reconnecting_ = false;
    active_ = false;
    wire_ = Wire::kNone;
    out_buffer_.clear();
    out_count_ = 0;
    unsent_ = 0;
    sync_store();  // nothing is left to tell of a store that cannot be made durable now
    if (log_ != nullptr) log_->flush();
    // The kit reports the close itself.
    ++closes_;
    closing_ = false;
  }
  done_.notify_all();
}

}  // namespace orvo::fix::transport
