// FixSession's standard sequence: open, logon, logoff and close, each waiting for the worker to
// report the step's end.
#include <algorithm>
#include <cstring>

#include <orvo/kit/delivery_thread.h>
#include <orvo/kit/status_steps.h>

#include "asio/post.hpp"
#include "fix_session.h"

namespace orvo::fix::transport {

unsigned long FixSession::waitLimit(unsigned long milliseconds) const {
  return milliseconds == 0 ? timeout_ : milliseconds;
}

unsigned long FixSession::logonWaitLocked() const {
  // A client that shortens the session's timeout shortens the logon's wait with it.
  return std::min(static_cast<unsigned long>(settings_.logonTimeout.count()), timeout_);
}

void FixSession::open() {
  refuseOnWorker("open");
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  {
    const kit::MutexLock lock(mutex_);
    if (open_) return;
  }
  std::unique_ptr<MessageStore> store = openStore(settings_.storeDirectory, settings_.fileStem());
  std::unique_ptr<MessageLog> log;
  if (!settings_.logDirectory.empty()) {
    log = std::make_unique<MessageLog>(settings_.logDirectory, settings_.fileStem(),
                                       settings_.logNames ? &codec_ : nullptr);
  }
  kit::MutexLock lock(mutex_);
  layer_.reset();
  store_ = std::move(store);
  log_ = std::move(log);
  SessionPeer& peer = *this;
  layer_ = std::make_unique<SessionLayer>(settings_, codec_, *store_, peer, log_.get());
  layer_->setHeartbeatInterval(static_cast<int>(heartbeatSeconds_));
  open_ = true;
  closing_ = false;
  loggedOn_ = false;
  wantLoggedOn_ = false;
  reconnecting_ = false;
  reconnectAttempt_ = 0;
  sent_ = 0;
  received_ = 0;
  heldBack_ = 0;
  outBuffer_.clear();
  outCount_ = 0;
  lastFailure_.reset();
  closeReason_.clear();
  reportLocked(kit::kConnecting, ISessionStatus::MSGCODE_CONNECTING);
  const std::uint64_t before = connects_;
  postToThread([this] {
    beginConnect();
    armTimer();
  });
  if (!waitFor(lock, timeout_ + 1000,
               [&]() ORVO_REQUIRES(mutex_) { return connects_ != before; })) {
    endWorker(lock);
    throw new SessionTimeoutException("the FIX session could not connect in time");
  }
  if (lastFailure_) {
    std::unique_ptr<GenericException> failure = std::move(lastFailure_);
    endWorker(lock);
    link::throwAsItsClass(std::move(failure));
  }
}

void FixSession::endWorker(kit::MutexLock& lock) {
  closing_ = true;
  const std::uint64_t before = closes_;
  postToThread([this] { closeOnWorker(); });
  waitFor(lock, 5000, [&]() ORVO_REQUIRES(mutex_) { return closes_ != before; });
}

void FixSession::logon(const char* pin) {
  refuseOnWorker("logon");
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  kit::MutexLock lock(mutex_);
  if (!open_) {
    throw new SessionInactiveException(
        closeReason_.empty() ? "open the FIX session before logging on"
                             : ("the FIX session has closed: " + closeReason_).c_str());
  }
  if (loggedOn_) return;
  if (pin != nullptr && std::strpbrk(pin, "\x01") != nullptr) {
    throw new IllegalRequestException("the PIN holds a control character");
  }
  pin_ = pin != nullptr ? pin : "";
  wantLoggedOn_ = true;
  lastFailure_.reset();
  const std::uint64_t before = logons_;
  postToThread([this] {
    bool connected = false;
    {
      const kit::MutexLock inner(mutex_);
      connected = wire_ == Wire::kUp;
    }
    // After a logoff the server has closed the connection: connect again first.
    if (connected) {
      startLogon();
    } else {
      beginConnect();
    }
  });
  const unsigned long limit = logonWaitLocked() + timeout_ + 1000;
  if (!waitFor(lock, limit, [&]() ORVO_REQUIRES(mutex_) { return logons_ != before; })) {
    wantLoggedOn_ = false;
    throw new SessionTimeoutException("the FIX logon did not end in time");
  }
  if (lastFailure_) link::throwAsItsClass(std::move(lastFailure_));
}

void FixSession::logoff() {
  refuseOnWorker("logoff");
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  kit::MutexLock lock(mutex_);
  wantLoggedOn_ = false;
  if (!loggedOn_) return;
  reportLocked(kit::kDisconnecting, ISessionStatus::MSGCODE_DISCONNECTING);
  const std::uint64_t before = logoffs_;
  postToThread([this] {
    {
      const kit::MutexLock inner(mutex_);
      if (layer_ != nullptr) layer_->logout("", std::chrono::steady_clock::now());
    }
    afterLayer();
  });
  const unsigned long limit = static_cast<unsigned long>(settings_.logonTimeout.count()) + 1000;
  if (!waitFor(lock, limit, [&]() ORVO_REQUIRES(mutex_) { return logoffs_ != before; })) {
    throw new SessionTimeoutException("the FIX logout did not end in time");
  }
  try {
    store_->sync();
  } catch (GenericException* e) {
    reportLocked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, e);
    delete e;
  }
}

void FixSession::close() {
  // On any session's worker, close only asks: waiting there could wait for itself.
  if (kit::onDeliveryThread()) {
    {
      const kit::MutexLock lock(mutex_);
      if (!open_ || closing_) return;
      closing_ = true;
    }
    postToThread([this] { closeOnWorker(); });
    return;
  }
  if (isLoggedOn()) {
    try {
      logoff();
    } catch (GenericException* e) {
      delete e;  // the close goes on without the server's answer
    }
  }
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  kit::MutexLock lock(mutex_);
  if (!open_) return;
  endWorker(lock);
}

bool FixSession::isOpen() const {
  const kit::MutexLock lock(mutex_);
  return open_;
}

bool FixSession::isLoggedOn() const {
  const kit::MutexLock lock(mutex_);
  return loggedOn_;
}

void FixSession::loggedOn() {
  loggedOn_ = true;
  heldBack_ = 0;  // they go out now, by the counterpart's resend request or straight away
  const bool restored = reconnecting_;
  reconnecting_ = false;
  reconnectAttempt_ = 0;
  reportLocked(kit::kLoggedIn,
               restored ? ISessionStatus::MSGCODE_COMMRESTORED : ISessionStatus::MSGCODE_CONNECTED);
  ++logons_;
  eventMark_ = queued_;
  askTradingSessions();
}

}  // namespace orvo::fix::transport
