// FixSession's trading sessions: asked for at each logon, recorded from the server's
// TradingSessionStatus messages, chosen by the client.
#include <algorithm>

#include <orvo/cxx/result.h>

#include "fix_session.h"
#include "same_text.h"

namespace orvo::fix::transport {

long FixSession::getTradingSessionCount() const {
  const kit::MutexLock lock(mutex_);
  return static_cast<long>(trading_sessions_.size());
}

bool FixSession::getTradingSession(long index, TradingSessionDesc& out) const {
  const kit::MutexLock lock(mutex_);
  // The range is checked on the signed index, before the cast: -1 cast to size_t would become a
  // huge position. On false, out keeps what it held.
  if (index < 0 || index >= static_cast<long>(trading_sessions_.size())) return false;
  out = trading_sessions_[static_cast<std::size_t>(index)];
  return true;
}

// A choice is accepted only if both ID and SubID match an entry already recorded; otherwise this
// throws and the earlier selection stays.
void FixSession::selectTradingSession(const TradingSessionDesc& tradingSession) {
  const kit::MutexLock lock(mutex_);
  const auto offered = std::find_if(trading_sessions_.begin(), trading_sessions_.end(),
                                    [&](const TradingSessionDesc& d) {
                                      return sameText(d.getID(), tradingSession.getID()) &&
                                             sameText(d.getSubID(), tradingSession.getSubID());
                                    });
  if (offered == trading_sessions_.end()) {
    throw new IllegalRequestException(
        "the server has not offered that trading session (TradingSessionStatus h)");
  }
  // The caller's object is kept, not the entry it matched, so a later status message changes the
  // list but not this selection.
  selected_trading_session_ = tradingSession;
}

// Takes no lock itself, while the methods above use the list under mutex_, so the caller must
// already hold it.
void FixSession::note_trading_session(const UniversalMessage& message) {
  if (!sameText(message.getMsgType(), "h")) return;
  const char* id = message.getValueString("336");
  const char* subId = message.getValueString("625");
  const char* state = message.getValueString("340");
  // Absent fields become empty texts, and the id also fills the third argument. With 336=DAY,
  // 340=2 and no 625, the arguments are "", "DAY", "DAY" and "status 2".
  TradingSessionDesc offered(subId != nullptr ? subId : "", id != nullptr ? id : "",
                             id != nullptr ? id : "",
                             state != nullptr ? (std::string("status ") + state).c_str() : "");
  // A later status of the same trading session replaces the earlier one.
  trading_sessions_.erase(std::remove_if(trading_sessions_.begin(), trading_sessions_.end(),
                                         [&](const TradingSessionDesc& d) {
                                           return sameText(d.getID(), offered.getID()) &&
                                                  sameText(d.getSubID(), offered.getSubID());
                                         }),
                          trading_sessions_.end());
  // A replaced entry goes to the end, so indexes shift: after A, B, a new status of A leaves B, A.
  trading_sessions_.push_back(offered);
}

void FixSession::ask_trading_sessions_locked() {
  if (!isLoggedOn() || layer_ == nullptr) return;
  UniversalMessage request(getSessionId(), "g");
  // The logons_ count is part of the request id: session S at count 3 sends S-TS-3.
  request.setValue("335", (std::string(getSessionId()) + "-TS-" + std::to_string(logons_)).c_str());
  request.setValue("263", "0");
  // A server that takes no such request is not worth a status: the session goes on.
  SessionLayer& layer = *layer_;
  orvo::catchException([&] { layer.sendApplication(request, std::chrono::steady_clock::now()); });
}

}  // namespace orvo::fix::transport
