#include "fix_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <orvo/kit/delivery_thread.h>
#include <orvo/kit/session_helpers.h>
#include <orvo/kit/status_steps.h>

#include "asio/post.hpp"

namespace orvo::fix::transport {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTickPeriod = std::chrono::milliseconds(100);

bool sameText(const char* a, const char* b) {
  return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

// The field whose value a reply to a request of this type carries.
const char* replyTag(const char* type) {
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

class FixSession::Worker : public CThread {
 public:
  explicit Worker(FixSession& session) : session_(session) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() override { Worker::stop(); }

  bool stop() override {
    session_.io_.stop();
    return CThread::stop();
  }
  bool onWorker() const { return isWorkerThread(); }

 protected:
  int run() override { return session_.work(); }

 private:
  FixSession& session_;
};

FixSession::FixSession(std::shared_ptr<Registry> registry, const ConParams& params,
                       Settings settings, std::string sessionId, unsigned long timeoutMilliseconds)
    : registry_(std::move(registry)),
      params_(params),
      settings_(std::move(settings)),
      sessionId_(std::move(sessionId)),
      heartbeatSeconds_(settings_.heartbeatSeconds),
      timeout_(timeoutMilliseconds),
      codec_(settings_.beginString),
      timer_(io_),
      reconnectTimer_(io_),
      worker_(std::make_unique<Worker>(*this)) {
  status_.setStatusCode(-1);
  status_.setStatusName(GenericSessionStatus::getStatusName(-1));
}

FixSession::~FixSession() {
  try {
    if (worker_->onWorker()) {
      // The last reference went in a callback; the worker's loop has ended, so the close runs
      // here.
      closeOnWorker();
    } else {
      close();
      worker_->stop();
    }
  } catch (GenericException* e) {
    delete e;
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor has nobody to tell
  }
  const std::lock_guard<std::mutex> lock(registry_->mutex);
  auto& sessions = registry_->sessions;
  sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
}

long FixSession::addRef() {
  const std::lock_guard<std::mutex> lock(registry_->mutex);
  return addRefLocked();
}

long FixSession::addRefLocked() {
  ++references_;
  return ITransportSession::addRef();
}

bool FixSession::releasedLocked() const {
  return references_ == 0;
}

long FixSession::release() {
  {
    const std::lock_guard<std::mutex> lock(registry_->mutex);
    if (references_ > 1) {
      --references_;
      return ITransportSession::release();  // never the last here
    }
    references_ = 0;
  }
  if (worker_->onWorker()) {
    // From a listener's callback: the worker finishes that delivery, then destroys the session.
    deleteRequested_ = true;
    return 0;
  }
  if (kit::onDeliveryThread() && worker_->isActive()) {
    // Another session's worker must not wait for this one: this session's worker ends it.
    asio::post(io_, [this] {
      deleteRequested_ = true;
      io_.stop();
    });
    return 0;
  }
  return ITransportSession::release();
}

ITransportProvider* FixSession::getProvider() {
  const std::lock_guard<std::mutex> lock(registry_->mutex);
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

// ------------------------------------------------------------------ waiting operations

unsigned long FixSession::waitLimit(unsigned long milliseconds) const {
  return milliseconds == 0 ? timeout_ : milliseconds;
}

unsigned long FixSession::logonWaitLocked() const {
  // A client that shortens the session's timeout shortens the logon's wait with it.
  return std::min(static_cast<unsigned long>(settings_.logonTimeout.count()), timeout_);
}

template <class Ready>
bool FixSession::waitFor(std::unique_lock<std::mutex>& lock, unsigned long milliseconds,
                         Ready ready) {
  return done_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                        [&] { return ready() && delivered_ >= eventMark_; });
}

void FixSession::open() {
  refuseOnWorker("open");
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return;
  }
  // A worker that ended a session from a callback may still be finishing.
  worker_->stop();
  std::unique_ptr<MessageStore> store = openStore(settings_.storeDirectory, settings_.fileStem());
  std::unique_ptr<MessageLog> log;
  if (!settings_.logDirectory.empty()) {
    log = std::make_unique<MessageLog>(settings_.logDirectory, settings_.fileStem());
  }
  std::unique_lock<std::mutex> lock(mutex_);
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
  io_.restart();
  keepRunning_.emplace(io_.get_executor());
  if (!worker_->start()) {
    open_ = false;
    pending_.clear();
    throw new CommunicationException("the FIX session cannot start its worker thread", -1);
  }
  const std::uint64_t before = connects_;
  asio::post(io_, [this] {
    beginConnect();
    armTimer();
  });
  if (!waitFor(lock, timeout_ + 1000, [&] { return connects_ != before; })) {
    endWorker(lock);
    throw new SessionTimeoutException("the FIX session could not connect in time");
  }
  if (lastFailure_) {
    std::unique_ptr<GenericException> failure = std::move(lastFailure_);
    endWorker(lock);
    link::throwAsItsClass(std::move(failure));
  }
}

void FixSession::endWorker(std::unique_lock<std::mutex>& lock) {
  closing_ = true;
  const std::uint64_t before = closes_;
  asio::post(io_, [this] { closeOnWorker(); });
  waitFor(lock, 5000, [&] { return closes_ != before; });
  keepRunning_.reset();
  lock.unlock();
  worker_->stop();
}

void FixSession::logon(const char* pin) {
  refuseOnWorker("logon");
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  std::unique_lock<std::mutex> lock(mutex_);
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
  asio::post(io_, [this] {
    bool connected = false;
    {
      const std::lock_guard<std::mutex> inner(mutex_);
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
  if (!waitFor(lock, limit, [&] { return logons_ != before; })) {
    wantLoggedOn_ = false;
    throw new SessionTimeoutException("the FIX logon did not end in time");
  }
  if (lastFailure_) link::throwAsItsClass(std::move(lastFailure_));
}

void FixSession::logoff() {
  refuseOnWorker("logoff");
  const std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  std::unique_lock<std::mutex> lock(mutex_);
  wantLoggedOn_ = false;
  if (!loggedOn_) return;
  reportLocked(kit::kDisconnecting, ISessionStatus::MSGCODE_DISCONNECTING);
  const std::uint64_t before = logoffs_;
  asio::post(io_, [this] {
    {
      const std::lock_guard<std::mutex> inner(mutex_);
      if (layer_ != nullptr) layer_->logout("", Clock::now());
    }
    afterLayer();
  });
  const unsigned long limit = static_cast<unsigned long>(settings_.logonTimeout.count()) + 1000;
  if (!waitFor(lock, limit, [&] { return logoffs_ != before; })) {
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
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!open_ || closing_) return;
      closing_ = true;
    }
    asio::post(io_, [this] { closeOnWorker(); });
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
  std::unique_lock<std::mutex> lock(mutex_);
  if (!open_) {
    keepRunning_.reset();
    return;
  }
  endWorker(lock);
}

bool FixSession::isOpen() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool FixSession::isLoggedOn() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return loggedOn_;
}

void FixSession::getStatus(GenericSessionStatus& status) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  status = status_;
}

int FixSession::getStatusCode() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return status_.getStatusCode();
}

// ------------------------------------------------------------------ messages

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

void FixSession::writeNow(std::unique_lock<std::mutex>& lock) {
  if (writing_ || writePosted_ || !link_ || wire_ != Wire::kUp || outBuffer_.empty()) {
    wakeWriterLocked();
    return;
  }
  // The system call runs without the lock, so that the worker can take in the answer that may
  // arrive before it returns; writing_ keeps the worker's own writes out meanwhile, and
  // closeLink() waits for it to end.
  directBuffer_.swap(outBuffer_);
  const long messages = outCount_;
  outCount_ = 0;
  writing_ = true;
  directWriting_ = true;
  link::Link* link = link_.get();
  const std::uint64_t generation = generation_;
  lock.unlock();
  std::size_t written = 0;
  if (!link->tryWriteNow(asio::buffer(directBuffer_), written)) written = 0;
  lock.lock();
  writing_ = false;
  directWriting_ = false;
  if (written == directBuffer_.size()) {
    sent_ += messages;
  } else if (generation != generation_ || wire_ != Wire::kUp) {
    heldBack_ += messages;  // that connection is gone; the rest is in the store for the resend
  } else {
    // The rest goes first, before what was queued meanwhile; the worker writes it.
    outBuffer_.insert(0, directBuffer_, written, std::string::npos);
    outCount_ += messages;
  }
  directBuffer_.clear();
  done_.notify_all();
  if (!outBuffer_.empty()) wakeWriterLocked();
}

void FixSession::wakeWriterLocked() {
  if (writePosted_ || writing_ || outBuffer_.empty()) return;
  writePosted_ = true;
  asio::post(io_, [this] { writeOut(); });
}

void FixSession::send(const IMessage& message) {
  std::unique_ptr<UniversalMessage> copy = stampedCopy(message);
  std::unique_lock<std::mutex> lock(mutex_);
  requireLoggedOnLocked();
  const bool goesOut = layer_->loggedOn();
  layer_->sendApplication(*copy, Clock::now());
  if (!goesOut) ++heldBack_;
  writeNow(lock);
}

IMessage* FixSession::request(const IMessage& message, unsigned long timeoutMilliseconds) {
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
  std::unique_lock<std::mutex> lock(mutex_);
  requireLoggedOnLocked();
  replies_.push_back(reply);
  try {
    if (sameText(copy->getMsgType(), "1")) {
      layer_->sendTestRequest(reply->value, Clock::now());
    } else {
      const bool goesOut = layer_->loggedOn();
      layer_->sendApplication(*copy, Clock::now());
      if (!goesOut) ++heldBack_;
    }
  } catch (...) {
    replies_.erase(std::remove(replies_.begin(), replies_.end(), reply), replies_.end());
    throw;
  }
  wakeWriterLocked();
  // A session that closes meanwhile ends the wait: no reply can come any more.
  const std::uint64_t closes = closes_;
  const bool ended = done_.wait_for(lock, std::chrono::milliseconds(waitLimit(timeoutMilliseconds)),
                                    [&] { return reply->message != nullptr || closes_ != closes; });
  replies_.erase(std::remove(replies_.begin(), replies_.end(), reply), replies_.end());
  if (ended && reply->message == nullptr) {
    throw new SessionInactiveException(
        ("the FIX session closed before the reply came" +
         (closeReason_.empty() ? std::string() : ": " + closeReason_))
            .c_str());
  }
  if (!ended) {
    throw new SessionTimeoutException(
        ("no reply with " + reply->tag + "=" + reply->value + " came in time").c_str());
  }
  return reply->message.release();
}

bool FixSession::flush(unsigned long timeoutMilliseconds) {
  refuseOnWorker("flush");
  std::unique_lock<std::mutex> lock(mutex_);
  if (!open_) return true;
  wakeWriterLocked();
  const bool drained = waitFor(lock, waitLimit(timeoutMilliseconds), [&] {
    return (outBuffer_.empty() && !writing_) || wire_ != Wire::kUp;
  });
  if (!drained) return false;
  try {
    store_->sync();
  } catch (GenericException* e) {
    reportLocked(kit::kError, ISessionStatus::MSGCODE_REQFAILED, e);
    delete e;
    return false;
  }
  return outBuffer_.empty() && !writing_;
}

void FixSession::ping() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!loggedOn_) throw new SessionInactiveException("the FIX session is not logged on");
  layer_->sendTestRequest("PING-" + std::to_string(++pings_), Clock::now());
  wakeWriterLocked();
}

void FixSession::setHeartbeatInterval(long seconds) {
  if (seconds < 0 || seconds > 3600) {
    throw new IllegalRequestException("a heartbeat interval is 0 to 3600 seconds");
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  heartbeatSeconds_ = seconds;
  if (layer_ != nullptr) layer_->setHeartbeatInterval(static_cast<int>(seconds));
}

long FixSession::getHeartbeatInterval() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return heartbeatSeconds_;
}

void FixSession::setTimeout(unsigned long milliseconds) {
  if (milliseconds == 0) throw new IllegalRequestException("a timeout of 0 ms fails every wait");
  const std::lock_guard<std::mutex> lock(mutex_);
  timeout_ = milliseconds;
}

unsigned long FixSession::getTimeout() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return timeout_;
}

long FixSession::subscribe(const IMessage& request) {
  std::unique_ptr<UniversalMessage> copy = stampedCopy(request);
  if (copy->getMsgType() == nullptr) copy->setMsgType("V");
  if (!sameText(copy->getMsgType(), "V")) {
    throw new IllegalRequestException(
        "the FIX transport subscribes with a MarketDataRequest (message type V)");
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  requireLoggedOnLocked();
  const long id = lastSubscription_ + 1;
  copy->setValue("263", "1");  // snapshot and updates
  if (copy->getValueString("262") == nullptr) {
    copy->setValue("262", (sessionId_ + "-MD-" + std::to_string(id)).c_str());
  }
  // Kept as asked, before the layer stamps its header: the unsubscribe is a message of its own.
  UniversalMessage stored(*copy);
  const bool goesOut = layer_->loggedOn();
  layer_->sendApplication(*copy, Clock::now());
  if (!goesOut) ++heldBack_;
  lastSubscription_ = id;
  subscriptions_.emplace(id, std::move(stored));
  wakeWriterLocked();
  return id;
}

void FixSession::unsubscribe(long subscriptionId) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = subscriptions_.find(subscriptionId);
  if (found == subscriptions_.end()) {
    throw new IllegalRequestException(
        ("the FIX session has no subscription " + std::to_string(subscriptionId)).c_str());
  }
  requireLoggedOnLocked();
  UniversalMessage cancel(found->second);
  cancel.setValue("263", "2");  // disable previous snapshot and updates
  const bool goesOut = layer_->loggedOn();
  layer_->sendApplication(cancel, Clock::now());
  if (!goesOut) ++heldBack_;
  subscriptions_.erase(found);
  wakeWriterLocked();
}

long FixSession::getSubscriptionCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<long>(subscriptions_.size());
}

long FixSession::getTradingSessionCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<long>(tradingSessions_.size());
}

bool FixSession::getTradingSession(long index, TradingSessionDesc& out) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= static_cast<long>(tradingSessions_.size())) return false;
  out = tradingSessions_[static_cast<std::size_t>(index)];
  return true;
}

void FixSession::selectTradingSession(const TradingSessionDesc& tradingSession) {
  const std::lock_guard<std::mutex> lock(mutex_);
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

long FixSession::getQueueSize() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return outCount_ + writingCount_ + heldBack_;
}

long FixSession::getSentCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

long FixSession::getReceivedCount() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void FixSession::refuseOnWorker(const char* operation) const {
  if (!worker_->onWorker()) return;
  throw new IllegalRequestException(
      (std::string(operation) +
       " waits for the session's worker thread and cannot be called from a listener")
          .c_str());
}

// ------------------------------------------------------------------ the layer's peer

void FixSession::transmit(std::string_view wire) {
  outBuffer_.append(wire.data(), wire.size());
  ++outCount_;
}

void FixSession::deliver(std::unique_ptr<UniversalMessage> message) {
  message->setSessionId(sessionId_.c_str());
  for (const std::shared_ptr<Reply>& reply : replies_) {
    if (reply->message == nullptr &&
        sameText(message->getValueString(reply->tag.c_str()), reply->value.c_str())) {
      reply->message = std::move(message);
      done_.notify_all();
      return;
    }
  }
  if (sameText(message->getMsgType(), "h")) {
    const char* id = message->getValueString("336");
    const char* subId = message->getValueString("625");
    const char* state = message->getValueString("340");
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
  Delivery delivery;
  delivery.message = std::move(message);
  pending_.push_back(std::move(delivery));
  ++queued_;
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
  // The trading sessions the server offers, asked for once per logon.
  asio::post(io_, [this] {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!loggedOn_ || layer_ == nullptr) return;
      UniversalMessage request(sessionId_.c_str(), "g");
      request.setValue("335", (sessionId_ + "-TS-" + std::to_string(logons_)).c_str());
      request.setValue("263", "0");
      try {
        layer_->sendApplication(request, Clock::now());
      } catch (GenericException* e) {
        delete e;
      }
    }
    writeOut();
  });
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

// ------------------------------------------------------------------ the worker

int FixSession::work() {
  const kit::DeliveryThreadScope delivering;
  io_.run();
  if (deleteRequested_) {
    // The session is destroyed on its own worker; nothing of it may be touched afterwards.
    ITransportSession::release();
  }
  return 0;
}

void FixSession::deliverPending() {
  for (;;) {
    std::vector<Delivery> batch;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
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
        const std::lock_guard<std::mutex> lock(mutex_);
        ++delivered_;
      }
      done_.notify_all();
    }
  }
  if (deleteRequested_) io_.stop();
}

void FixSession::beginConnect() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || !open_) return;
    wire_ = Wire::kConnecting;
  }
  try {
    attempt_ = link::asyncConnect(
        io_, params_, std::chrono::milliseconds(timeout_),
        [this](std::unique_ptr<link::Link> connection, std::unique_ptr<GenericException> error) {
          onConnected(std::move(connection), std::move(error));
        },
        kDefaultPort);
  } catch (GenericException* e) {
    onConnected(nullptr, std::unique_ptr<GenericException>(e));
  }
}

void FixSession::onConnected(std::unique_ptr<link::Link> connection,
                             std::unique_ptr<GenericException> error) {
  attempt_.reset();
  bool logOn = false;
  bool retry = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closing_ || !open_) {
      if (connection) connection->close();
      wire_ = Wire::kNone;
      ++connects_;
      eventMark_ = queued_;
      lock.unlock();
      deliverPending();
      return;
    }
    if (error) {
      wire_ = Wire::kNone;
      reportLocked(kit::kError, ISessionStatus::MSGCODE_CONNFAILED, error.get());
      if (reconnecting_) {
        retry = true;
      } else {
        if (wantLoggedOn_) {
          // A logon that had to connect again first.
          ++logons_;
          eventMark_ = queued_;
          wantLoggedOn_ = false;
        }
        lastFailure_ = std::move(error);
        ++connects_;
        eventMark_ = queued_;
      }
    } else {
      lock.unlock();
      closeLink();  // what is left of the previous connection
      lock.lock();
      link_ = std::move(connection);
      ++generation_;
      wire_ = Wire::kUp;
      framer_.reset();
      closeAfterWrite_ = false;
      reportLocked(kit::kConnected, ISessionStatus::MSGCODE_CONNECTED);
      if (link_->info().secure) {
        // Which TLS, and whether the server's certificate was checked: with CHECK_SSL_ERROR "N"
        // this record is where the client learns that it was not.
        const std::string secured = link_->info().summary();
        status_.setStatusMessage(secured.c_str());
        pending_.back().status->setStatusMessage(secured.c_str());
      }
      ++connects_;
      eventMark_ = queued_;
      logOn = wantLoggedOn_;
    }
  }
  if (link_) {
    startRead();
    if (logOn) startLogon();
  }
  if (retry) scheduleReconnect();
  deliverPending();
}

void FixSession::startLogon() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (wire_ != Wire::kUp || layer_ == nullptr) return;
    reportLocked(kit::kLoggingIn, ISessionStatus::MSGCODE_SENDINGREQUEST);
    layer_->setLogonTimeout(std::chrono::milliseconds(logonWaitLocked()));
    layer_->connected(Clock::now(), pin_);
  }
  afterLayer();
}

void FixSession::startRead() {
  const std::uint64_t generation = generation_;
  link_->asyncReadSome(asio::buffer(readBuffer_, sizeof readBuffer_),
                       [this, generation](const std::error_code& error, std::size_t bytes) {
                         onRead(error, bytes, generation);
                       });
}

void FixSession::onRead(const std::error_code& error, std::size_t bytes, std::uint64_t generation) {
  if (generation != generation_ || !link_) return;
  if (error) {
    connectionLost(Failure::kCommunication,
                   error == asio::error::eof ? "the server closed the connection"
                                             : "the connection broke: " + error.message(),
                   false);
    deliverPending();
    return;
  }
  framer_.feed(readBuffer_, bytes);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    while (!dropped_) {
      const FrameEvent event = framer_.next();
      if (event.status == FrameStatus::need_more) break;
      if (event.status == FrameStatus::message) {
        ++received_;
        layer_->received(event.bytes, now);
        continue;
      }
      layer_->garbled("garbled data at byte " +
                      std::to_string(event.stream_offset + event.error.offset) + ": " +
                      event.error.reason());
      framer_.resync();
    }
  }
  const bool up = !dropped_;
  afterLayer();
  if (up && link_ && generation == generation_) startRead();
}

void FixSession::afterLayer() {
  std::optional<std::pair<Failure, std::string>> dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(dropped_);
  }
  writeOut();
  if (dropped) connectionLost(dropped->first, dropped->second, true);
  deliverPending();
}

void FixSession::writeOut() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    writePosted_ = false;
    if (writing_ || !link_ || wire_ != Wire::kUp) return;
    if (outBuffer_.empty()) {
      if (!closeAfterWrite_) return;
    } else {
      writeBuffer_.swap(outBuffer_);
      outBuffer_.clear();
      writingCount_ = outCount_;
      outCount_ = 0;
      writing_ = true;
    }
  }
  if (!writing_) {
    closeLink();
    return;
  }
  const std::uint64_t generation = generation_;
  link_->asyncWrite(asio::buffer(writeBuffer_),
                    [this, generation](const std::error_code& error, std::size_t /*bytes*/) {
                      onWritten(error, generation);
                    });
}

void FixSession::onWritten(const std::error_code& error, std::uint64_t generation) {
  if (generation != generation_ || !link_) return;  // closeLink() settled that write
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    sent_ += writingCount_;
    writingCount_ = 0;
  }
  done_.notify_all();
  if (error) {
    connectionLost(Failure::kCommunication, "writing to the server failed: " + error.message(),
                   false);
    deliverPending();
    return;
  }
  writeOut();
}

void FixSession::armTimer() {
  timer_.expires_after(kTickPeriod);
  timer_.async_wait([this](const std::error_code& error) {
    if (!error) onTick();
  });
}

void FixSession::onTick() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    if (layer_ != nullptr) layer_->tick(Clock::now());
  }
  if (log_ != nullptr) log_->flush();
  if (closeAfterWrite_ && link_ && Clock::now() - closeAfterWriteSince_ > std::chrono::seconds(2)) {
    closeLink();  // the server does not take what is left; the session is over anyway
  }
  afterLayer();
  armTimer();
}

void FixSession::connectionLost(Failure failure, const std::string& reason, bool flushFirst) {
  bool retry = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (layer_ != nullptr && layer_->state() != SessionLayer::State::kDisconnected) {
      layer_->connectionLost();
    }
    const bool wasLoggingOn = wantLoggedOn_ && !loggedOn_ && !reconnecting_;
    loggedOn_ = false;
    if (wire_ == Wire::kUp) wire_ = Wire::kNone;
    // What was not written yet is in the store: the counterpart asks for it after the next logon.
    heldBack_ += outCount_;
    outBuffer_.clear();
    outCount_ = 0;
    if (failure == Failure::kNone) {
      reportLocked(kit::kReady, ISessionStatus::MSGCODE_NONE);
      ++logoffs_;
      eventMark_ = queued_;
      wantLoggedOn_ = false;
    } else {
      const std::unique_ptr<GenericException> error = makeFailure(failure, reason);
      const int code = failure == Failure::kAuthentication ? ISessionStatus::MSGCODE_LOGINFAILED
                       : failure == Failure::kTimeout      ? ISessionStatus::MSGCODE_TIMEOUT
                                                           : ISessionStatus::MSGCODE_COMMBROKEN;
      reportLocked(kit::kError, code, error.get());
      if (wasLoggingOn) {
        lastFailure_ = makeFailure(failure, reason);
        ++logons_;
        eventMark_ = queued_;
      }
      if (settings_.reconnect && wantLoggedOn_ && !closing_ &&
          failure != Failure::kAuthentication) {
        reconnecting_ = true;
        retry = true;
      } else {
        wantLoggedOn_ = false;
        reconnecting_ = false;
        heldBack_ = 0;
        open_ = false;
        closeReason_ = reason;
        reportLocked(kit::kDisconnected, ISessionStatus::MSGCODE_SESSNCLOSED);
        ++closes_;
        eventMark_ = queued_;
      }
    }
  }
  // A Logout the layer queued goes out before the connection closes.
  if (flushFirst && writing_) {
    closeAfterWrite_ = true;
    closeAfterWriteSince_ = Clock::now();
  } else {
    closeLink();
  }
  if (retry) scheduleReconnect();
}

void FixSession::closeLink() {
  closeAfterWrite_ = false;
  // Under the lock, and once a write from send() through the link has ended.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !directWriting_; });
  if (!link_) return;
  link_->close();
  link_.reset();
  ++generation_;
  if (wire_ == Wire::kUp) wire_ = Wire::kNone;
  writing_ = false;
  writingCount_ = 0;
}

void FixSession::scheduleReconnect() {
  std::chrono::milliseconds delay = settings_.reconnectMinDelay;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (settings_.reconnectAttempts > 0 && reconnectAttempt_ >= settings_.reconnectAttempts) {
      CommunicationException failure(("the connection could not be restored in " +
                                      std::to_string(reconnectAttempt_) + " attempts")
                                         .c_str(),
                                     -1);
      reportLocked(kit::kError, ISessionStatus::MSGCODE_CONNFAILED, &failure);
      reconnecting_ = false;
      wantLoggedOn_ = false;
      heldBack_ = 0;
      open_ = false;
      closeReason_ = failure.getMessage();
      reportLocked(kit::kDisconnected, ISessionStatus::MSGCODE_SESSNCLOSED);
      ++closes_;
      eventMark_ = queued_;
      return;
    }
    for (int i = 0; i < reconnectAttempt_ && delay < settings_.reconnectMaxDelay; ++i) delay *= 2;
    delay = std::min(delay, settings_.reconnectMaxDelay);
    ++reconnectAttempt_;
    reportLocked(kit::kConnecting, ISessionStatus::MSGCODE_RECONNETING);
  }
  reconnectTimer_.expires_after(delay);
  reconnectTimer_.async_wait([this](const std::error_code& error) {
    if (!error) beginConnect();
  });
}

void FixSession::closeOnWorker() {
  if (attempt_) attempt_->cancel();
  attempt_.reset();
  reconnectTimer_.cancel();
  timer_.cancel();
  closeLink();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (layer_ != nullptr && layer_->state() != SessionLayer::State::kDisconnected) {
      layer_->connectionLost();
    }
    const bool wasOpen = open_;
    loggedOn_ = false;
    wantLoggedOn_ = false;
    reconnecting_ = false;
    open_ = false;
    wire_ = Wire::kNone;
    outBuffer_.clear();
    outCount_ = 0;
    heldBack_ = 0;
    if (wasOpen) reportLocked(kit::kDisconnected, ISessionStatus::MSGCODE_SESSNCLOSED);
    ++closes_;
    eventMark_ = queued_;
    try {
      if (store_ != nullptr) store_->sync();
    } catch (GenericException* e) {
      delete e;  // nothing is left to tell
    }
  }
  if (log_ != nullptr) log_->flush();
  deliverPending();
  if (worker_->onWorker() && !deleteRequested_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) io_.stop();  // a close asked from a callback ends the worker too
  }
}

}  // namespace orvo::fix::transport
