// FixSession's request/reply, pings and market data subscriptions.
#include <algorithm>

#include "fix_session.h"
#include "same_text.h"

namespace orvo::fix::transport {
namespace {

using Clock = std::chrono::steady_clock;

// The field whose value a reply to a request of this type carries.
const char* replyTag(const char* type) {
  // A message without a type has no reply field to wait for, so request() refuses it like an
  // unsupported type.
  if (type == nullptr) return nullptr;
  if (sameText(type, "D") || sameText(type, "F") || sameText(type, "G") || sameText(type, "H")) {
    return "11";  // ClOrdID
  }
  if (sameText(type, "V")) return "262";                         // MDReqID
  if (sameText(type, "g")) return "335";                         // TradSesReqID
  if (sameText(type, "c") || sameText(type, "x")) return "320";  // SecurityReqID
  if (sameText(type, "1")) return "112";                         // TestReqID, on the Heartbeat
  return nullptr;
}

}  // namespace

// Registers a Reply naming a field and value, sends the message, then sleeps on done_ until
// taken_as_reply() fills that Reply on the session's thread. The caller owns the message returned.
IMessage* FixSession::request(const IMessage& message, unsigned long timeoutMilliseconds) {
  // The session's thread is the one that reads the reply, so waiting on it would block the very
  // read that ends the wait.
  refuseOnWorker("request");
  std::unique_ptr<UniversalMessage> copy = stampedCopy(message);
  const char* tag = replyTag(copy->getMsgType());
  if (tag == nullptr) {
    throw new IllegalRequestException(
        "request needs a message whose reply names it: an order (ClOrdID 11), a market data "
        "request (MDReqID 262), a trading session status request (TradSesReqID 335), a "
        "security request (SecurityReqID 320) or a test request (TestReqID 112)");
  }
  const char* value = copy->getValueString(tag);
  if (value == nullptr || *value == '\0') {
    throw new IllegalRequestException(
        (std::string("the request has no identifier in field ") + tag).c_str());
  }
  auto reply = std::make_shared<Reply>();
  reply->tag = tag;
  reply->value = value;
  kit::MutexLock lock(mutex_);
  require_logged_on_locked();
  // Registered before the send and under the same lock, so even an immediate reply finds its
  // waiter.
  replies_.push_back(reply);
  try {
    // Only the identifier reaches the layer for a test request; other fields the client set on it
    // are not passed on.
    if (sameText(copy->getMsgType(), "1")) {
      layer_->sendTestRequest(reply->value, Clock::now());
    } else {
      layer_->sendApplication(*copy, Clock::now());
    }
  } catch (...) {
    replies_.erase(std::remove(replies_.begin(), replies_.end(), reply), replies_.end());
    throw;
  }
  wake_writer_locked();
  // A session that closes meanwhile ends the wait: no reply can come any more.
  const std::uint64_t closes = closes_;
  // The wait lets mutex_ go, which the session's thread needs to hand over the reply.
  const bool ended = lock.waitFor(
      done_, std::chrono::milliseconds(effectiveTimeout(timeoutMilliseconds)),
      [&]() ORVO_REQUIRES(mutex_) { return reply->message != nullptr || closes_ != closes; });
  // After a timeout nobody waits for this identifier, so a late reply goes to the listeners.
  replies_.erase(std::remove(replies_.begin(), replies_.end(), reply), replies_.end());
  // A reply that came before the close still counts: the message is checked, not closes_.
  if (ended && reply->message == nullptr) {
    throw new SessionInactiveException(
        ("the FIX session closed before the reply came" +
         (close_reason_.empty() ? std::string() : ": " + close_reason_))
            .c_str());
  }
  if (!ended) {
    throw new SessionTimeoutException(
        ("no reply with " + reply->tag + "=" + reply->value + " came in time").c_str());
  }
  return reply->message.release();
}

// Returns without waiting and registers no Reply. The identifiers count up: PING-1, then PING-2.
void FixSession::ping() {
  const kit::MutexLock lock(mutex_);
  if (!isLoggedOn()) throw new SessionInactiveException("the FIX session is not logged on");
  layer_->sendTestRequest("PING-" + std::to_string(++pings_), Clock::now());
  wake_writer_locked();
}

long FixSession::subscribe(const IMessage& request) {
  std::unique_ptr<UniversalMessage> copy = stampedCopy(request);
  if (copy->getMsgType() == nullptr) copy->setMsgType("V");
  if (!sameText(copy->getMsgType(), "V")) {
    throw new IllegalRequestException(
        "the FIX transport subscribes with a MarketDataRequest (message type V)");
  }
  const kit::MutexLock lock(mutex_);
  require_logged_on_locked();
  // Committed to last_subscription_ only after the send returns, so a send that throws leaves the
  // number for the next call.
  const long id = last_subscription_ + 1;
  copy->setValue("263", "1");  // snapshot and updates
  // A client's own MDReqID is kept; otherwise session S gives its first subscription S-MD-1.
  if (copy->getValueString("262") == nullptr) {
    copy->setValue("262", (std::string(getSessionId()) + "-MD-" + std::to_string(id)).c_str());
  }
  // Kept as asked, before the layer stamps its header: the unsubscribe is a message of its own.
  UniversalMessage stored(*copy);
  layer_->sendApplication(*copy, Clock::now());
  last_subscription_ = id;
  subscriptions_.emplace(id, std::move(stored));
  wake_writer_locked();
  return id;
}

void FixSession::unsubscribe(long subscriptionId) {
  const kit::MutexLock lock(mutex_);
  const auto found = subscriptions_.find(subscriptionId);
  if (found == subscriptions_.end()) {
    throw new IllegalRequestException(
        ("the FIX session has no subscription " + std::to_string(subscriptionId)).c_str());
  }
  require_logged_on_locked();
  // The copy keeps the MDReqID of the original request, which tells the server which subscription
  // to end.
  UniversalMessage cancel(found->second);
  cancel.setValue("263", "2");  // disable previous snapshot and updates
  layer_->sendApplication(cancel, Clock::now());
  // Erased after the send, so if that throws the subscription stays and can be unsubscribed again.
  subscriptions_.erase(found);
  wake_writer_locked();
}

long FixSession::getSubscriptionCount() const {
  const kit::MutexLock lock(mutex_);
  return static_cast<long>(subscriptions_.size());
}

// Matches on the field's value alone, whatever the message type. With two requests waiting on
// 11=A1, the first message goes to the older one and the next to the other. On false the message
// is untouched and still the caller's.
bool FixSession::taken_as_reply(std::unique_ptr<UniversalMessage>& message) {
  for (const std::shared_ptr<Reply>& reply : replies_) {
    if (reply->message == nullptr &&
        sameText(message->getValueString(reply->tag.c_str()), reply->value.c_str())) {
      reply->message = std::move(message);
      // Waits of other kinds share done_, so all are woken and each checks its own condition.
      done_.notify_all();
      return true;
    }
  }
  return false;
}

}  // namespace orvo::fix::transport
