// FixSession's core: construction and destruction, settings and counters, and what the session
// layer hands up.
#include "fix_session.h"

#include <orvo/cxx/result.h>
#include <orvo/kit/status_steps.h>

#include <future>

#include "asio/post.hpp"

namespace orvo::fix::transport {

FixSession::FixSession(std::shared_ptr<kit::SessionRegistry> registry, std::shared_ptr<IoPool> pool,
                       asio::io_context& io, const ConParams& params, Settings settings,
                       link::PreparedRoute route, std::string session_id)
    : SessionBase(std::move(registry), params, std::move(session_id),
                  std::make_shared<ContextExecutor>(io)),
      settings_(std::move(settings)),
      route_(std::move(route)),
      pool_(std::move(pool)),
      io_(io),
      codec_(settings_.beginString, settings_.application, settings_.session, settings_.decoding),
      timer_(io_),
      reconnect_timer_(io_) {
  SessionBase::setHeartbeatInterval(settings_.heartbeatSeconds);
}

FixSession::~FixSession() {
  // The kit has closed the session (its last release does that first); what is left is the
  // worker's side, which goes with its thread's help.
  if (onWorker()) {
    close_on_worker();
    alive_.reset();
    return;
  }
  // Whatever the close left queued on the session's thread runs before this, and nothing runs
  // after it: the session's members may go.
  std::promise<void> retired;
  asio::post(io_, [this, &retired] {
    alive_.reset();
    retired.set_value();
  });
  retired.get_future().wait();
}

void FixSession::setHeartbeatInterval(long seconds) {
  if (seconds < 0 || seconds > kMaxHeartbeatSeconds) {
    throw new IllegalRequestException(
        ("a heartbeat interval is 0 to " + std::to_string(kMaxHeartbeatSeconds) + " seconds")
            .c_str());
  }
  SessionBase::setHeartbeatInterval(seconds);
  const kit::MutexLock lock(mutex_);
  if (layer_ != nullptr) layer_->setHeartbeatInterval(static_cast<int>(seconds));
  if (active_) post_to_thread([this] { arm_timer(); });  // a shorter interval is due sooner
}

long FixSession::getQueueSize() const {
  return queue_size();
}

bool FixSession::reportsOwnStep(int status_code) const {
  // The steps that happen on the session's thread are reported there, in order with what
  // arrives; failures carry codes of their own (a refused logon, a timeout, a broken link).
  switch (status_code) {
    case kit::kConnected:
    case kit::kLoggingIn:
    case kit::kLoggedIn:
    case kit::kReady:
    case kit::kError:
      return true;
    default:
      return false;
  }
}

void FixSession::require_logged_on_locked() const {
  // While a lost connection is restored, messages are kept and go out after the logon.
  if (isLoggedOn() || (reconnecting_ && want_logged_on_)) return;
  throw new SessionInactiveException(
      close_reason_.empty() ? "the FIX session is not logged on"
                            : ("the FIX session has closed: " + close_reason_).c_str());
}

void FixSession::transmit(std::string_view wire) {
  out_buffer_.append(wire.data(), wire.size());
  ++out_count_;
  log_pending_ = log_ != nullptr;
}

void FixSession::deliver(std::unique_ptr<UniversalMessage> message) {
  message->setSessionId(getSessionId());
  if (taken_as_reply(message)) return;
  note_trading_session(*message);
  SessionBase::deliver(std::move(message));
}

void FixSession::disconnect(Failure failure, const std::string& reason) {
  // Only notes the wish, as the lock is held; afterLayer() takes the connection down. The first
  // reason wins over later ones.
  if (!dropped_) dropped_.emplace(failure, reason);
}

void FixSession::problem(const std::string& reason) {
  CommunicationException failure(reason.c_str(), -1);
  report_locked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, &failure);
}

std::unique_ptr<GenericException> FixSession::make_failure(Failure failure,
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

std::unique_ptr<GenericException> FixSession::sync_store() {
  if (store_ == nullptr) return nullptr;
  MessageStore& store = *store_;
  return orvo::catchException([&store] { store.sync(); });
}

void FixSession::report_locked(int status_code, int message_code, GenericException* error,
                               const char* message) {
  GenericSessionStatus record;
  kit::fillStatus(record, status_code, message_code, getConParams(), queue_size(), error);
  if (message != nullptr) record.setStatusMessage(message);
  report(record);
}

}  // namespace orvo::fix::transport
