// FixSession's core: construction and destruction, the reference count, identity, listeners,
// settings and counters, what the session layer hands up, and the worker's delivery loop.
#include "fix_session.h"

#include <orvo/kit/delivery_thread.h>
#include <orvo/kit/session_helpers.h>
#include <orvo/kit/status_steps.h>

#include <future>

#include "asio/post.hpp"

namespace orvo::fix::transport {

FixSession::FixSession(std::shared_ptr<Registry> registry, std::shared_ptr<IoPool> pool,
                       const ConParams& params, Settings settings, link::PreparedRoute route,
                       std::string sessionId, unsigned long timeoutMilliseconds)
    : registry_(std::move(registry)),
      params_(params),
      settings_(std::move(settings)),
      route_(std::move(route)),
      sessionId_(std::move(sessionId)),
      pool_(std::move(pool)),
      io_(pool_->assign()),
      heartbeatSeconds_(settings_.heartbeatSeconds),
      timeout_(timeoutMilliseconds),
      codec_(settings_.beginString, settings_.application, settings_.session, settings_.decoding),
      timer_(io_),
      reconnectTimer_(io_) {
  status_.setStatusCode(-1);
  status_.setStatusName(GenericSessionStatus::getStatusName(-1));
}

FixSession::~FixSession() {
  try {
    if (onOwnThread()) {
      closeOnWorker();
      alive_.reset();
    } else {
      close();
      // Whatever the close left queued on the session's thread runs before this, and nothing
      // runs after it: the session's members may go.
      std::promise<void> retired;
      asio::post(io_, [this, &retired] {
        alive_.reset();
        retired.set_value();
      });
      retired.get_future().wait();
    }
  } catch (GenericException* e) {
    delete e;
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor has nobody to tell
  }
  const orvo::kit::MutexLock lock(registry_->mutex);
  auto& sessions = registry_->sessions;
  sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
}

long FixSession::addRef() {
  return references_.fetch_add(1) + 1;
}

bool FixSession::tryAddRef() {
  long count = references_.load();
  while (count > 0) {
    if (references_.compare_exchange_weak(count, count + 1)) return true;
  }
  return false;
}

long FixSession::release() {
  const long left = references_.fetch_sub(1) - 1;
  if (left == 0) destroy();
  return left;
}

void FixSession::destroy() {
  if (kit::onDeliveryThread()) {
    // From a listener's callback (this session's or another's), which must not wait: the
    // session's thread ends it once the handler in progress is done.
    asio::post(io_, [this] { delete this; });
    return;
  }
  delete this;
}

ITransportProvider* FixSession::getProvider() {
  const orvo::kit::MutexLock lock(registry_->mutex);
  return registry_->provider;
}

const char* FixSession::getSessionId() const {
  return sessionId_.c_str();
}

const ConParams& FixSession::getConParams() const {
  return params_;
}

void FixSession::addMessageListener(IMessageListener* listener) {
  messageListeners_.add(listener);
}

void FixSession::removeMessageListener(IMessageListener* listener) {
  messageListeners_.remove(listener);
}

void FixSession::addStatusListener(ISessionStatusListener* listener) {
  statusListeners_.add(listener);
}

void FixSession::removeStatusListener(ISessionStatusListener* listener) {
  statusListeners_.remove(listener);
}

void FixSession::getStatus(GenericSessionStatus& status) const {
  const kit::MutexLock lock(mutex_);
  status = status_;
}

int FixSession::getStatusCode() const {
  const kit::MutexLock lock(mutex_);
  return status_.getStatusCode();
}

void FixSession::setHeartbeatInterval(long seconds) {
  if (seconds < 0 || seconds > kMaxHeartbeatSeconds) {
    throw new IllegalRequestException(
        ("a heartbeat interval is 0 to " + std::to_string(kMaxHeartbeatSeconds) + " seconds")
            .c_str());
  }
  const kit::MutexLock lock(mutex_);
  heartbeatSeconds_ = seconds;
  if (layer_ != nullptr) layer_->setHeartbeatInterval(static_cast<int>(seconds));
  if (open_) postToThread([this] { armTimer(); });  // a shorter interval is due sooner
}

long FixSession::getHeartbeatInterval() const {
  const kit::MutexLock lock(mutex_);
  return heartbeatSeconds_;
}

void FixSession::setTimeout(unsigned long milliseconds) {
  if (milliseconds == 0) throw new IllegalRequestException("a timeout of 0 ms fails every wait");
  const kit::MutexLock lock(mutex_);
  timeout_ = milliseconds;
}

unsigned long FixSession::getTimeout() const {
  const kit::MutexLock lock(mutex_);
  return timeout_;
}

long FixSession::getQueueSize() const {
  const kit::MutexLock lock(mutex_);
  return outCount_ + writingCount_ + heldBack_;
}

long FixSession::getSentCount() const {
  const kit::MutexLock lock(mutex_);
  return sent_;
}

long FixSession::getReceivedCount() const {
  const kit::MutexLock lock(mutex_);
  return received_;
}

void FixSession::refuseOnWorker(const char* operation) const {
  if (!onOwnThread()) return;
  throw new IllegalRequestException(
      (std::string(operation) +
       " waits for the session's worker thread and cannot be called from a listener")
          .c_str());
}

std::unique_ptr<UniversalMessage> FixSession::stampedCopy(const IMessage& message) const {
  return orvo::kit::stampedCopy(message, sessionId_.c_str());
}

void FixSession::requireLoggedOnLocked() const {
  // While a lost connection is restored, messages are kept and go out after the logon.
  if (loggedOn_ || (reconnecting_ && wantLoggedOn_)) return;
  throw new SessionInactiveException(closeReason_.empty()
                                         ? "the FIX session is not logged on"
                                         : ("the FIX session has closed: " + closeReason_).c_str());
}

void FixSession::transmit(std::string_view wire) {
  outBuffer_.append(wire.data(), wire.size());
  ++outCount_;
  logPending_ = log_ != nullptr;
}

void FixSession::deliver(std::unique_ptr<UniversalMessage> message) {
  message->setSessionId(sessionId_.c_str());
  if (takenAsReply(message)) return;
  noteTradingSession(*message);
  Delivery delivery;
  delivery.message = std::move(message);
  pending_.push_back(std::move(delivery));
  ++queued_;
}

void FixSession::disconnect(Failure failure, const std::string& reason) {
  if (!dropped_) dropped_.emplace(failure, reason);
}

void FixSession::problem(const std::string& reason) {
  CommunicationException failure(reason.c_str(), -1);
  reportLocked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, &failure);
}

std::unique_ptr<GenericException> FixSession::makeFailure(Failure failure,
                                                          const std::string& reason) const {
  switch (failure) {
    case Failure::kAuthentication:
      return std::make_unique<AuthenticationException>(reason.c_str(), -1);
    case Failure::kTimeout:
      return std::make_unique<SessionTimeoutException>(reason.c_str());
    case Failure::kNone:
    case Failure::kCommunication:
    case Failure::kUnrecoverable:
      break;
  }
  return std::make_unique<CommunicationException>(reason.c_str(), -1);
}

void FixSession::reportLocked(int statusCode, int messageCode, GenericException* error) {
  kit::fillStatus(status_, statusCode, messageCode, params_, outCount_ + writingCount_ + heldBack_,
                  error);
  Delivery delivery;
  delivery.status = std::make_unique<GenericSessionStatus>(status_);
  pending_.push_back(std::move(delivery));
  ++queued_;
}

void FixSession::deliverPending() {
  for (;;) {
    std::vector<Delivery> batch;
    {
      const kit::MutexLock lock(mutex_);
      if (pending_.empty()) break;
      batch.swap(pending_);
    }
    for (Delivery& delivery : batch) {
      if (delivery.message) {
        messageListeners_.forEach(
            [&](IMessageListener* listener) { listener->onMessage(this, *delivery.message); });
      } else {
        statusListeners_.forEach([&](ISessionStatusListener* listener) {
          listener->onSessionStatus(this, *delivery.status);
        });
      }
      // Counted one by one: a waiter for an earlier step must not wait for a listener that
      // takes its time over a later message.
      {
        const kit::MutexLock lock(mutex_);
        ++delivered_;
      }
      done_.notify_all();
    }
  }
}

}  // namespace orvo::fix::transport
