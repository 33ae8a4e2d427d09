// FixSession's trading sessions: asked for at each logon, recorded from the server's
// TradingSessionStatus messages, chosen by the client.
#include <algorithm>

#include "asio/post.hpp"
#include "fix_session.h"
#include "same_text.h"

namespace orvo::fix::transport {

long FixSession::getTradingSessionCount() const {
  const kit::MutexLock lock(mutex_);
  return static_cast<long>(tradingSessions_.size());
}

bool FixSession::getTradingSession(long index, TradingSessionDesc& out) const {
  const kit::MutexLock lock(mutex_);
  if (index < 0 || index >= static_cast<long>(tradingSessions_.size())) return false;
  out = tradingSessions_[static_cast<std::size_t>(index)];
  return true;
}

void FixSession::selectTradingSession(const TradingSessionDesc& tradingSession) {
  const kit::MutexLock lock(mutex_);
  const auto offered = std::find_if(tradingSessions_.begin(), tradingSessions_.end(),
                                    [&](const TradingSessionDesc& d) {
                                      return sameText(d.getID(), tradingSession.getID()) &&
                                             sameText(d.getSubID(), tradingSession.getSubID());
                                    });
  if (offered == tradingSessions_.end()) {
    throw new IllegalRequestException(
        "the server has not offered that trading session (TradingSessionStatus h)");
  }
  selectedTradingSession_ = tradingSession;
}

void FixSession::noteTradingSession(const UniversalMessage& message) {
  if (!sameText(message.getMsgType(), "h")) return;
  const char* id = message.getValueString("336");
  const char* subId = message.getValueString("625");
  const char* state = message.getValueString("340");
  TradingSessionDesc offered(subId != nullptr ? subId : "", id != nullptr ? id : "",
                             id != nullptr ? id : "",
                             state != nullptr ? (std::string("status ") + state).c_str() : "");
  // A later status of the same trading session replaces the earlier one.
  tradingSessions_.erase(std::remove_if(tradingSessions_.begin(), tradingSessions_.end(),
                                        [&](const TradingSessionDesc& d) {
                                          return sameText(d.getID(), offered.getID()) &&
                                                 sameText(d.getSubID(), offered.getSubID());
                                        }),
                         tradingSessions_.end());
  tradingSessions_.push_back(offered);
}

void FixSession::askTradingSessions() {
  // Once per logon, from the worker after the logon's own steps.
  postToThread([this] {
    {
      const kit::MutexLock lock(mutex_);
      if (!loggedOn_ || layer_ == nullptr) return;
      UniversalMessage request(sessionId_.c_str(), "g");
      request.setValue("335", (sessionId_ + "-TS-" + std::to_string(logons_)).c_str());
      request.setValue("263", "0");
      try {
        layer_->sendApplication(request, std::chrono::steady_clock::now());
      } catch (GenericException* e) {
        delete e;
      }
    }
    writeOut();
  });
}

}  // namespace orvo::fix::transport
