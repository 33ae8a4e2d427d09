// FixSession's part of the kit's standard sequence: the hooks that open, log on, log off and
// close, each handing its step to the session's thread and waiting for it to end there.
#include <algorithm>
#include <cstring>

#include <orvo/kit/delivery_thread.h>
#include <orvo/kit/status_steps.h>

#include "asio/post.hpp"
#include "fix_session.h"

namespace orvo::fix::transport {

unsigned long FixSession::logon_wait() const {
  // A client that shortens the session's timeout shortens the logon's wait with it.
  return std::min(static_cast<unsigned long>(settings_.logonTimeout.count()), getTimeout());
}

void FixSession::prepare() {
  {
    // A close asked for from a callback may still be ending on the session's thread.
    kit::MutexLock lock(mutex_);
    lock.wait(done_, [this]() ORVO_REQUIRES(mutex_) { return !closing_; });
  }
  // Opened before the first status: a store that cannot be opened fails the open at once.
  std::unique_ptr<MessageStore> store = openStore(settings_.storeDirectory, settings_.fileStem());
  std::unique_ptr<MessageLog> log;
  if (!settings_.logDirectory.empty()) {
    log = std::make_unique<MessageLog>(settings_.logDirectory, settings_.fileStem(),
                                       settings_.logNames ? &codec_ : nullptr);
  }
  const kit::MutexLock lock(mutex_);
  prepared_store_ = std::move(store);
  prepared_log_ = std::move(log);
}

void FixSession::connect() {
  kit::MutexLock lock(mutex_);
  layer_.reset();
  store_ = std::move(prepared_store_);
  log_ = std::move(prepared_log_);
  SessionPeer& peer = *this;
  layer_ = std::make_unique<SessionLayer>(settings_, codec_, *store_, peer, log_.get());
  layer_->setHeartbeatInterval(static_cast<int>(getHeartbeatInterval()));
  active_ = true;
  closing_ = false;
  want_logged_on_ = false;
  reconnecting_ = false;
  reconnect_attempt_ = 0;
  unsent_ = 0;
  out_buffer_.clear();
  out_count_ = 0;
  last_failure_.reset();
  close_reason_.clear();
  const std::uint64_t before = connects_;
  post_to_thread([this] {
    begin_connect();
    arm_timer();
  });
  if (!lock.waitFor(done_, std::chrono::milliseconds(getTimeout() + 1000),
                    [&]() ORVO_REQUIRES(mutex_) { return connects_ != before; })) {
    end_worker(lock);
    throw new SessionTimeoutException("the FIX session could not connect in time");
  }
  if (last_failure_) {
    std::unique_ptr<GenericException> failure = std::move(last_failure_);
    end_worker(lock);
    link::throwAsItsClass(std::move(failure));
  }
}

void FixSession::end_worker(kit::MutexLock& lock) {
  closing_ = true;
  const std::uint64_t before = closes_;
  post_to_thread([this] { close_on_worker(); });
  lock.waitFor(done_, std::chrono::milliseconds(5000),
               [&]() ORVO_REQUIRES(mutex_) { return closes_ != before; });
}

void FixSession::logon(const char* pin) {
  if (!isOpen()) {
    // The kit's refusal, with the reason when the session closed by itself.
    const kit::MutexLock lock(mutex_);
    if (!close_reason_.empty()) {
      throw new SessionInactiveException(("the FIX session has closed: " + close_reason_).c_str());
    }
  }
  SessionBase::logon(pin);
}

void FixSession::authenticate(const char* pin) {
  if (pin != nullptr && std::strpbrk(pin, "\x01") != nullptr) {
    throw new IllegalRequestException("the PIN holds a control character");
  }
  kit::MutexLock lock(mutex_);
  if (!active_) {  // ended by itself while the open was still being confirmed
    throw new SessionInactiveException(("the FIX session has closed: " + close_reason_).c_str());
  }
  pin_ = pin != nullptr ? pin : "";
  want_logged_on_ = true;
  last_failure_.reset();
  const std::uint64_t before = logons_;
  post_to_thread([this] {
    bool connected = false;
    {
      const kit::MutexLock inner(mutex_);
      connected = wire_ == Wire::kUp;
    }
    // After a logoff the server has closed the connection: connect again first.
    if (connected) {
      start_logon();
    } else {
      begin_connect();
    }
  });
  const unsigned long limit = logon_wait() + getTimeout() + 1000;
  if (!lock.waitFor(done_, std::chrono::milliseconds(limit),
                    [&]() ORVO_REQUIRES(mutex_) { return logons_ != before; })) {
    want_logged_on_ = false;
    throw new SessionTimeoutException("the FIX logon did not end in time");
  }
  if (last_failure_) link::throwAsItsClass(std::move(last_failure_));
}

void FixSession::logoff() {
  refuseOnWorker("logoff");
  {
    // Also while the connection is being restored: it then is not logged on again.
    const kit::MutexLock lock(mutex_);
    want_logged_on_ = false;
  }
  SessionBase::logoff();
  kit::MutexLock lock(mutex_);
  if (logout_timed_out_) {
    logout_timed_out_ = false;
    throw new SessionTimeoutException("the FIX logout did not end in time");
  }
}

void FixSession::deauthenticate() noexcept {
  kit::MutexLock lock(mutex_);
  want_logged_on_ = false;
  logout_timed_out_ = false;
  const std::uint64_t before = logoffs_;
  post_to_thread([this] {
    {
      const kit::MutexLock inner(mutex_);
      if (layer_ != nullptr) layer_->logout("", std::chrono::steady_clock::now());
    }
    after_layer();
  });
  // On a delivery thread (a close from a callback) the Logout goes out unanswered.
  if (kit::onDeliveryThread()) return;
  const unsigned long limit = static_cast<unsigned long>(settings_.logonTimeout.count()) + 1000;
  if (!lock.waitFor(done_, std::chrono::milliseconds(limit),
                    [&]() ORVO_REQUIRES(mutex_) { return logoffs_ != before; })) {
    logout_timed_out_ = true;
    return;
  }
  if (const std::unique_ptr<GenericException> failure = sync_store()) {
    report_locked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, failure.get());
  }
}

void FixSession::disconnect() noexcept {
  kit::MutexLock lock(mutex_);
  if (!active_ || closing_) return;
  // On any session's worker, the close only asks: waiting there could wait for itself.
  if (kit::onDeliveryThread()) {
    closing_ = true;
    post_to_thread([this] { close_on_worker(); });
    return;
  }
  end_worker(lock);
}

void FixSession::loggedOn() {
  markLoggedOn(true);
  const bool restored = reconnecting_;
  reconnecting_ = false;
  reconnect_attempt_ = 0;
  report_locked(kit::kLoggedIn, restored ? ISessionStatus::MSGCODE_COMMRESTORED
                                         : ISessionStatus::MSGCODE_CONNECTED);
  ++logons_;
  done_.notify_all();
  trading_sessions_due_ = true;
}

void FixSession::ended_by_itself(const std::string& reason) {
  want_logged_on_ = false;
  reconnecting_ = false;
  unsent_ = 0;
  active_ = false;
  close_reason_ = reason;
  ++closes_;
  done_.notify_all();
  connectionLost(nullptr);  // the kit's: it reports the close and lets its deliveries end
}

}  // namespace orvo::fix::transport
