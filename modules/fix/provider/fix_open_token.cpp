/*
 * Opens a session on a background thread and lets callers wait for the outcome. The opener stores
 * a failure if there was one, sets done_ under mutex_ and wakes the waiters, who get a reference
 * of their own or a copy of the exception. Cancelling and destruction join the opener first, so
 * the session is not released while open() still runs.
 */
#include "fix_open_token.h"

#include <chrono>
#include <system_error>

namespace orvo::fix::transport {

FixOpenToken::FixOpenToken(ITransportSession* session) : session_(session) {
  const auto openIt = [this, session] {
    std::unique_ptr<GenericException> failure;
    try {
      session->open();
    } catch (GenericException* e) {
      failure.reset(e);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::move(failure);
    done_ = true;
    ended_.notify_all();
  };
  try {
    opener_ = std::thread(openIt);
  } catch (const std::system_error&) {
    openIt();  // without a thread the open happens here and now
  }
}

void FixOpenToken::joinOpener() {
  const std::lock_guard<std::mutex> lock(joinMutex_);
  if (opener_.joinable()) opener_.join();
}

FixOpenToken::~FixOpenToken() {
  joinOpener();
  if (session_ != nullptr) session_->release();
}

ITransportSession* FixOpenToken::waitForSession(unsigned long timeoutMilliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (cancelled_) throw new IllegalRequestException("the open was cancelled");
  const auto ended = [this] { return done_ || cancelled_; };
  // The largest 32-bit value means no time limit.
  if (timeoutMilliseconds >= 0xFFFFFFFFul) {
    ended_.wait(lock, ended);
  } else if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), ended)) {
    return nullptr;
  }
  if (cancelled_) throw new IllegalRequestException("the open was cancelled");
  // The token keeps the original, so each waiter can be thrown its own copy.
  if (failure_ != nullptr) throw failure_->clone();
  session_->addRef();
  return session_;
}

void FixOpenToken::cancel() {
  joinOpener();  // an open in progress cannot be cut short
  ITransportSession* session = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // Taken out under the lock but closed after it, so close() does not hold up waiters.
    session = session_;
    session_ = nullptr;
    ended_.notify_all();
  }
  if (session != nullptr) {
    session->close();
    session->release();
  }
}

}  // namespace orvo::fix::transport
