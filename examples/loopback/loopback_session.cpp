#include "loopback_session.h"

#include <cstring>

namespace loopback {
namespace {

const char* const kUntypedMessage =
    "the loopback transport cannot echo a message without a message type (field 35)";

// Message types of the session layer.
const char* const kHeartbeat = "0";

bool sameText(const char* a, const char* b) {
  return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

}  // namespace

TradingSessionDesc offeredTradingSession() {
  return TradingSessionDesc("ECHO", "ORVO", "Loopback", "Every message sent comes back");
}

bool Session::echo(UniversalMessage& message) {
  countSent();
  if (message.getMsgType() == nullptr) {
    IllegalRequestException failure(kUntypedMessage);
    reportFailure(failure);
    return false;
  }
  countReceived();
  return true;
}

void Session::send(const IMessage& message) {
  std::unique_ptr<UniversalMessage> copy = stampedCopy(message);
  requireLoggedOn();
  if (echo(*copy)) deliver(std::move(copy));
}

// The reply is the echo, handed to the caller once everything sent before it has come back.
IMessage* Session::request(const IMessage& message, unsigned long timeoutMilliseconds) {
  refuseOnWorker("request");
  std::unique_ptr<UniversalMessage> copy = stampedCopy(message);
  requireLoggedOn();
  if (!echo(*copy)) throw new IllegalRequestException(kUntypedMessage);
  if (!waitForDelivery(effectiveTimeout(timeoutMilliseconds))) {
    throw new SessionTimeoutException("no reply from the loopback session in time");
  }
  return copy.release();
}

// The answer to a test request is a heartbeat that names it.
void Session::ping() {
  requireLoggedOn();
  std::unique_ptr<UniversalMessage> answer = heartbeat();
  answer->setValue(IMessage::TAG_PING, std::to_string(++pings_).c_str());
  deliver(std::move(answer));
}

void Session::onIdle() {
  deliver(heartbeat());
}

std::unique_ptr<UniversalMessage> Session::heartbeat() const {
  return std::make_unique<UniversalMessage>(getSessionId(), kHeartbeat);
}

long Session::getTradingSessionCount() const {
  return 1;
}

bool Session::getTradingSession(long index, TradingSessionDesc& out) const {
  if (index != 0) return false;
  out = offeredTradingSession();
  return true;
}

// The loopback asks for no PIN, so the choice changes nothing at logon.
void Session::selectTradingSession(const TradingSessionDesc& tradingSession) {
  const TradingSessionDesc offered = offeredTradingSession();
  if (!sameText(tradingSession.getID(), offered.getID()) ||
      !sameText(tradingSession.getSubID(), offered.getSubID())) {
    throw new IllegalRequestException(
        "the loopback transport offers only the trading session with ID ORVO and sub-ID ECHO");
  }
}

}  // namespace loopback
