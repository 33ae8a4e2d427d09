/*
 * Runs the client's end of a FIX session over one connection after another. Received bytes are
 * framed, decoded, put in order by sequence number, with those above a gap held back, and then
 * delivered to the peer or answered here. Outgoing application messages are stored before they are
 * transmitted; those that cannot go out yet wait in the store, tracked by a mark and counts, and
 * are streamed from it later. connected() has to come first on a new connection, then received(),
 * written() and tick() drive the session with the caller's time. Every fatal condition ends in
 * drop(), which clears the connection's state before it tells the peer.
 */
#include "session_layer.h"

#include <algorithm>
#include <cstring>

#include <orvo/cxx/result.h>
#include <orvo/fix/timestamp.h>
#include "message_log.h"

namespace orvo::fix::transport {
namespace {

// Session-level reject reasons (SessionRejectReason 373).
constexpr int kRequiredTagMissing = 1;
constexpr int kValueIncorrect = 5;
constexpr int kCompIdProblem = 9;

// An absent field (null) matches nothing, so a negated test such as !is(tag 43, "Y") also holds
// when the tag is missing.
bool is(const char* value, const char* expected) {
  return value != nullptr && std::strcmp(value, expected) == 0;
}

// A sequence number field: digits only, at least 1.
bool readSeq(const char* text, std::uint64_t& value) {
  if (text == nullptr || *text == '\0') return false;
  value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    // The limit is tested before multiplying: a value of at most 1844674407370955160 still has
    // room for one more digit, 9 included, so the product cannot wrap. The few numbers from
    // 18446744073709551610 up are refused too. On failure value may hold 0 or the digits read so
    // far.
    if (*c < '0' || *c > '9' || value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(*c - '0');
  }
  return value > 0;
}

// The value of tag in a raw frame ("\x01" tag "=" value "\x01"), for frames that do not decode.
std::string_view rawField(std::string_view wire, std::string_view tag) {
  // The leading separator keeps tag 34 from matching inside 134=. A value with no separator after
  // it runs to the end of the frame, and a tag that is not found gives an empty view, which
  // readSeq() refuses.
  std::string pattern = "\x01";
  pattern.append(tag);
  pattern += '=';
  const std::size_t at = wire.find(pattern);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + pattern.size();
  const std::size_t end = wire.find('\x01', start);
  return wire.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool isAdmin(const char* type) {
  // The test for an empty type matters because strchr also finds the terminating zero. Types of
  // two characters, such as AE, count as application messages.
  return type != nullptr && type[0] != '\0' && type[1] == '\0' &&
         std::strchr("012345A", type[0]) != nullptr;
}

std::string text(const UniversalMessage& message, const char* tag) {
  const char* value = message.getValueString(tag);
  return value != nullptr ? value : "";
}

}  // namespace

orvo::fix::UtcTime SessionLayer::systemUtc() {
  return orvo::fix::now(orvo::fix::TimePrecision::milliseconds);
}

SessionLayer::SessionLayer(const Settings& settings, WireCodec& codec, MessageStore& store,
                           SessionPeer& peer, MessageLog* log, UtcClock utc)
    : settings_(settings),
      codec_(codec),
      store_(store),
      peer_(peer),
      log_(log),
      utc_(utc),
      heartbeatSeconds_(settings.heartbeatSeconds),
      logonTimeout_(settings.logonTimeout),
      pendingFrom_(store.unsentFrom()) {}

std::chrono::milliseconds SessionLayer::heartbeat() const {
  return std::chrono::milliseconds(1000L * heartbeatSeconds_);
}

void SessionLayer::connected(Clock::time_point now, const std::string& pin) {
  framer_.reset();
  lastReceived_ = now;
  testRequestPending_ = false;
  resendFrom_ = 0;
  held_.clear();
  heldBytes_ = 0;
  refusal_.clear();
  pin_ = pin;
  resettingInSession_ = false;
  pendingAwaitsResend_ = false;
  // Has to come before sendLogon(): messages queued on the last connection but not written become
  // pending again here, and a reset keeps just what lies from pendingFrom_ on.
  settleConnection();
  // A reset that the server did not answer on the last connection is repeated on this one.
  sendLogon(settings_.resetOnLogon || resetPending_, now);
}

void SessionLayer::sendLogon(bool reset, Clock::time_point now) {
  state_ = State::kLogonSent;
  stateSince_ = now;
  sinceLogon_ = Kept{};
  if (reset) {
    // Numbers start again at 1, but what send() accepted and no connection took was never seen
    // by the server: the store keeps it, renumbered after the Logon, to go out as new messages.
    const MessageStore::Kept kept = store_.restartKeeping(pendingFrom_);
    // If 57, 58 and 59 were waiting, the store now has them as 2, 3 and 4 and its next outgoing
    // number is 5. The Logon takes 1, so the first waiting message is number 2.
    pendingFrom_ = kept.messages != 0 ? 2 : 0;
    pendingMessages_ = kept.messages;
    pendingBytes_ = kept.bytes;
    counted();
    serving_.active = false;
    heldFrom_ = 0;
    resetPending_ = true;  // until the server answers: a new connection resets too
  }
  UniversalMessage logon(nullptr, "A");
  logon.setValue("98", "0");
  logon.setValueInt("108", heartbeatSeconds_);
  if (reset) logon.setValue("141", "Y");
  if (!settings_.username.empty()) logon.setValue("553", settings_.username.c_str());
  if (!settings_.password.empty()) logon.setValue("554", settings_.password.c_str());
  if (!pin_.empty()) logon.setValueBinary("96", pin_.data(), static_cast<int>(pin_.size()));
  if (!settings_.defaultApplVerId.empty()) {
    logon.setValue("1137", settings_.defaultApplVerId.c_str());
  }
  // After a reset the number is given outright, because the store's next number already lies
  // beyond the messages it kept.
  logonSeq_ = reset ? 1 : store_.nextSenderSeq();
  sendAdmin(logon, now, logonSeq_);
}

void SessionLayer::resetForGap(const std::string& reason, Clock::time_point now) {
  peer_.problem(reason + "; both sides' sequence numbers start again at 1");
  // What came above the gap was sent by the server: it is delivered, in order, before the reset.
  releaseHeldBelow(UINT64_MAX, now);
  // Delivering the held messages can itself end the session, for instance when one of them is a
  // Logout; then there is no connection left to reset on.
  if (state_ != State::kLoggedOn) return;
  resendFrom_ = 0;
  // Queued for this connection already: they reach it before the Logon.
  inFlight_.clear();
  inFlightBytes_ = 0;
  counted();
  testRequestPending_ = false;
  sendLogon(true, now);
  // Lets receivedFrame() accept messages the server sent before it read the reset, where otherwise
  // an answer other than a Logon would drop the connection.
  resettingInSession_ = true;
}

// Returns what was queued but not known to be written to the pending messages. With nothing
// pending and 12 and 13 in flight, the mark becomes 12 and the count 2. The two byte counters
// start again because they count positions in one connection's stream.
void SessionLayer::settleConnection() {
  if (!inFlight_.empty()) {
    const std::uint64_t first = inFlight_.front().seq;
    if (pendingFrom_ == 0 || first < pendingFrom_) pendingFrom_ = first;
    pendingMessages_ += inFlight_.size();
    pendingBytes_ += inFlightBytes_;
    inFlight_.clear();
    inFlightBytes_ = 0;
  }
  given_ = 0;
  written_ = 0;
}

void SessionLayer::clearPending() {
  pendingFrom_ = 0;
  pendingMessages_ = 0;
  pendingBytes_ = 0;
  counted();
}

// The peer hears of both kinds of unsent message, those waiting in the store and those in its own
// queue, so moving one from the first to the second leaves the total unchanged.
void SessionLayer::counted() {
  peer_.unsent(pendingMessages_ + inFlight_.size());
}

void SessionLayer::took(std::uint64_t seq, std::size_t bytes) {
  if (pendingMessages_ > 0) {
    --pendingMessages_;
    pendingBytes_ -= std::min(bytes, pendingBytes_);
  }
  // Those below the stream (waiting for the server's resend request) keep the mark.
  if (pendingFrom_ != 0 && pendingFrom_ >= serving_.from) {
    // With 10, 11 and 12 waiting and a stream that began at 10, taking 10 moves the mark to 11,
    // and taking 12 clears it. If the mark were 4, below the start of the stream, it would stay at
    // 4.
    pendingFrom_ = pendingMessages_ == 0 ? 0 : seq + 1;
  }
}

std::uint64_t SessionLayer::unsentMark() const {
  // In flight, once the connection went, can lie below what waits after it.
  std::uint64_t mark = pendingFrom_;
  // With 20 first in flight and 25 first pending the answer is 20: the lowest number whose writing
  // is not confirmed, so that a restart does not skip it.
  if (!inFlight_.empty() && (mark == 0 || inFlight_.front().seq < mark)) {
    mark = inFlight_.front().seq;
  }
  return mark;
}

void SessionLayer::updateUnsentMark() {
  store_.setUnsentFrom(unsentMark());
}

void SessionLayer::written(std::size_t bytes, Clock::time_point now) {
  written_ += bytes;
  bool moved = false;
  // The positions are running totals of bytes on this connection. Messages of 100 and 150 bytes
  // end at 100 and 250; after 120 bytes written the first is done and the second stays until the
  // total reaches 250. Administrative messages count in the totals too, which keeps the positions
  // aligned.
  while (!inFlight_.empty() && inFlight_.front().end <= written_) {
    inFlightBytes_ -= inFlight_.front().bytes;
    inFlight_.pop_front();
    moved = true;
  }
  if (moved) {
    counted();
    if (const std::unique_ptr<GenericException> failed =
            orvo::catchException([this] { updateUnsentMark(); })) {
      // The next change writes the mark again; until then a restart sends some again.
      peer_.problem(std::string("the store's unsent mark cannot be written: ") +
                    failed->getMessage());
    }
  }
  // The peer's queue has just shrunk, so a stream that paused on a full queue can go on.
  if (serving_.active) continueResend(now);
}

// Leaves the in-flight list, the pending counts and the store's numbers alone: unsentMark() still
// needs them, and settleConnection() sorts them out when the next connection starts.
void SessionLayer::connectionLost() {
  state_ = State::kDisconnected;
  serving_.active = false;  // the next logon's resend request asks again
  heldFrom_ = 0;            // what waited behind it is pending with the rest
  held_.clear();
  heldBytes_ = 0;
  resendFrom_ = 0;
  pings_.clear();
}

void SessionLayer::stampHeader(UniversalMessage& message, std::uint64_t seq) {
  message.setValue("49", settings_.senderCompId.c_str());
  message.setValue("56", settings_.targetCompId.c_str());
  // As text: the number setters keep a value already there, and a message sent again (an
  // unsubscribe made from its subscription) must carry its own new number.
  message.setValue("34", std::to_string(seq).c_str());
  char time[orvo::fix::kTimestampBufferSize];
  // The time sent comes from the UTC clock given to the constructor, not from the time point
  // callers pass for the timers.
  orvo::fix::format_timestamp(utc_(), orvo::fix::TimePrecision::milliseconds, time, sizeof time);
  message.setValue("52", time);
}

std::string SessionLayer::describe(const orvo::fix::Result& result) {
  std::string text = result.reason();
  // A tag or offset of 0 means that none is known and is left out of the text.
  if (result.tag != 0) text += " (tag " + std::to_string(result.tag) + ")";
  if (result.offset != 0) text += " at byte " + std::to_string(result.offset);
  return text;
}

bool SessionLayer::encode(const UniversalMessage& message, std::string& wire) {
  wire.clear();
  const orvo::fix::Result result = codec_.encode(message, wire);
  if (result) return true;
  peer_.problem("a message could not be encoded: " + describe(result));
  return false;
}

void SessionLayer::transmit(std::string_view wire, Clock::time_point now) {
  if (log_ != nullptr) log_->sent(wire);
  lastSent_ = now;
  // Counted for every message, new or not, so that transmitNew() can read the end position of its
  // message from given_ right after this call.
  if (peer_.queuesWrites()) given_ += wire.size();
  peer_.transmit(wire);
}

void SessionLayer::transmitNew(std::uint64_t seq, std::string_view wire, Clock::time_point now) {
  transmit(wire, now);
  // A peer that does not queue is taken to have sent the message when transmit() returns, so
  // nothing is tracked as in flight.
  if (!peer_.queuesWrites()) return;
  inFlight_.push_back(InFlight{given_, seq, wire.size()});
  inFlightBytes_ += wire.size();
}

// Sends under the given number, or under the next one when seq is 0. Administrative messages are
// not saved in the store, so a later resend covers their numbers with gap fills.
void SessionLayer::sendAdmin(UniversalMessage& message, Clock::time_point now, std::uint64_t seq) {
  if (seq == 0) seq = store_.nextSenderSeq();
  stampHeader(message, seq);
  // A message that cannot be encoded uses no number, so it leaves no gap for the server to ask
  // about.
  if (!encode(message, scratch_)) return;
  // The Logon of a reset carries 1 while the store may already be at 5; moving the number to 2
  // then would give the kept messages' numbers out again.
  if (seq == store_.nextSenderSeq()) store_.setNextSenderSeq(seq + 1);
  transmit(scratch_, now);
}

// Returns the number the message got, whether it went out at once or waits. The exceptions are
// thrown as pointers, and both come before the message is stored, so a refused message uses no
// number and changes no count.
std::uint64_t SessionLayer::sendApplication(UniversalMessage& message, Clock::time_point now) {
  const std::uint64_t seq = store_.nextSenderSeq();
  stampHeader(message, seq);
  scratch_.clear();
  const orvo::fix::Result encoded = codec_.encode(message, scratch_);
  if (!encoded) {
    throw new IllegalRequestException(("the message cannot be sent: " + describe(encoded)).c_str());
  }
  const std::size_t waiting = pendingMessages_ + inFlight_.size();
  const std::size_t waitingBytes = pendingBytes_ + inFlightBytes_;
  // The store in memory drops its oldest message when the window overflows. Asking beforehand
  // whether everything waiting plus this message fits keeps an unsent one from being the one
  // dropped.
  if (!store_.keeps(waiting + 1, waitingBytes + scratch_.size())) {
    throw new CommunicationException(
        ("the message is not sent: " + std::to_string(waiting) + " messages (" +
         std::to_string(waitingBytes) +
         " bytes) wait to reach the server, as many as the store in memory keeps; FIX_STORE_DIR "
         "keeps every one")
            .c_str(),
        -1);
  }
  // Saved before it is transmitted, so that a resend request for it can be answered from the
  // store.
  store_.save(seq, scratch_);
  if (state_ == State::kLoggedOn && !serving_.active) {
    transmitNew(seq, scratch_, now);
  } else {
    // Without a logon, or behind a resend in progress.
    if (serving_.active && heldFrom_ == 0) heldFrom_ = seq;
    // The marks keep the first waiting number. If 21, 22 and 23 are sent behind a stream with
    // nothing waiting before, both marks stay at 21 and the count grows by 3.
    if (pendingFrom_ == 0) pendingFrom_ = seq;
    ++pendingMessages_;
    pendingBytes_ += scratch_.size();
    // Counted apart because these carry numbers above the Logon's: they can go out as new once it
    // is answered, while older ones wait for the server's resend request.
    if (state_ == State::kLogonSent) {
      ++sinceLogon_.messages;
      sinceLogon_.bytes += scratch_.size();
    }
  }
  // The number and the mark are changed together, so that a restart does not find the number moved
  // on without the mark that says the message is unsent. A message just put in flight is already
  // part of unsentMark().
  store_.setNextSenderSeqAndUnsent(seq + 1, unsentMark());
  counted();
  return seq;
}

void SessionLayer::sendTestRequest(const std::string& id, Clock::time_point now) {
  if (state_ != State::kLoggedOn) return;
  // Remembered so that process() can tell the heartbeat answering this request from an ordinary
  // one and deliver it.
  pings_.insert(id);
  UniversalMessage request(nullptr, "1");
  request.setValue("112", id.c_str());
  sendAdmin(request, now);
}

void SessionLayer::logout(const std::string& reason, Clock::time_point now) {
  // When logged on, the Logout goes out and the connection stays until the server answers or
  // tick() runs out of patience. Before the Logon is answered the connection is dropped at once,
  // and in the other states nothing happens.
  if (state_ == State::kLoggedOn) {
    UniversalMessage message(nullptr, "5");
    if (!reason.empty()) message.setValue("58", reason.c_str());
    sendAdmin(message, now);
    state_ = State::kLogoutSent;
    stateSince_ = now;
  } else if (state_ == State::kLogonSent) {
    drop(Failure::kNone, "logged off before the logon was answered");
  }
}

void SessionLayer::setHeartbeatInterval(int seconds) {
  // Changes the timers at once, but the server learns of the new value with the next Logon. Zero
  // or less turns off heartbeats and the check for silence.
  heartbeatSeconds_ = seconds;
}

// Returns how many whole frames were handled, including those that then failed to decode; garbled
// stretches are not counted.
std::size_t SessionLayer::received(std::string_view bytes, Clock::time_point now) {
  if (state_ == State::kDisconnected) return 0;
  framer_.feed(bytes);
  std::size_t messages = 0;
  // A message that ends the session ends the reading too: what follows it is not for this
  // connection.
  while (state_ != State::kDisconnected) {
    const FrameEvent event = framer_.next();
    if (event.status == FrameStatus::need_more) break;
    if (event.status == FrameStatus::message) {
      ++messages;
      receivedFrame(event.bytes, now);
      continue;
    }
    garbled("garbled data at byte " + std::to_string(event.stream_offset + event.error.offset) +
            ": " + event.error.reason());
    framer_.resync();
  }
  return messages;
}

void SessionLayer::receivedFrame(std::string_view wire, Clock::time_point now) {
  if (log_ != nullptr) log_->received(wire);
  // A frame that later fails to decode still shows that the server is alive, and it settles an
  // outstanding test request.
  lastReceived_ = now;
  testRequestPending_ = false;

  // On the heap from the start: an application message goes on to the peer as it is.
  auto message = std::make_unique<UniversalMessage>();
  const orvo::fix::Result decoded = codec_.decode(wire, *message);
  if (!decoded) {
    const std::string error = describe(decoded);
    // The framing (and so the checksum) held: a malformed message is rejected, so that its
    // number still counts. Without a number to count it is reported and ignored, and the gap it
    // leaves is filled by a resend.
    std::uint64_t seq = 0;
    const std::string seqText(rawField(wire, "34"));
    // Just the expected number is counted here. A higher one is left alone, so that the gap below
    // it is not skipped.
    if (readSeq(seqText.c_str(), seq) && seq == store_.nextTargetSeq()) {
      reject(seq, kValueIncorrect, "malformed message: " + error, now);
      store_.setNextTargetSeq(seq + 1);
      // The number just counted may have been the last one missing below held messages.
      processHeld(now);
    } else {
      garbled("a garbled message from the server: " + error);
    }
    return;
  }

  const char* type = message->getMsgType();
  std::uint64_t seq = 0;
  if (!readSeq(message->getValueString("34"), seq)) {
    endSession(Failure::kCommunication, "a message without a valid MsgSeqNum (34) arrived", now);
    return;
  }
  // The roles are mirrored: the server's SenderCompID has to be our target and its TargetCompID
  // our sender. A missing field fails the test as well.
  if (!is(message->getValueString("49"), settings_.targetCompId.c_str()) ||
      !is(message->getValueString("56"), settings_.senderCompId.c_str())) {
    reject(seq, kCompIdProblem, "CompID problem", now);
    endSession(Failure::kCommunication,
               "a message for another session arrived (SenderCompID " + text(*message, "49") +
                   ", TargetCompID " + text(*message, "56") + ")",
               now);
    return;
  }
  if (type == nullptr || *type == '\0') {
    if (seq == store_.nextTargetSeq()) {
      reject(seq, kRequiredTagMissing, "MsgType (35) missing", now);
      store_.setNextTargetSeq(seq + 1);
    }
    return;
  }

  if (state_ == State::kLogonSent && resettingInSession_ && !is(type, "A") && !is(type, "5")) {
    // Sent before the server read our reset: what it says still counts, its number no longer.
    if (!isAdmin(type)) peer_.deliver(std::move(message));
    return;
  }
  if (state_ == State::kLogonSent) {
    if (is(type, "5")) {
      refusal_ = text(*message, "58");
      drop(Failure::kAuthentication, refusal_.empty()
                                         ? "the server refused the logon"
                                         : "the server refused the logon: " + refusal_);
      return;
    }
    if (!is(type, "A")) {
      drop(Failure::kCommunication,
           "the server answered the Logon with a message of type " + std::string(type));
      return;
    }
    // With 240 expected, a Logon numbered 1 would otherwise end the session as too low. Taking its
    // own number as the expected one lets handle() accept it and go on to 2. When the settings ask
    // for a reset, sendLogon() has already put the number back.
    if (is(message->getValueString("141"), "Y") && !settings_.resetOnLogon) {
      // The server starts both sides again at 1.
      store_.setNextTargetSeq(seq);
    }
  }
  handle(message, seq, wire.size(), now);
}

void SessionLayer::garbled(const std::string& reason) {
  if (state_ == State::kLogonSent) {
    drop(Failure::kCommunication, "the server answered the Logon with " + reason);
    return;
  }
  peer_.problem(reason + " (ignored)");
}

// Sorts a message by its number: above the expected one it is held and the gap requested, below it
// is ignored as a duplicate or ends the session, and equal it is processed. The message is passed
// by reference because process() may move it to the peer, after which neither it nor its type may
// be read.
void SessionLayer::handle(std::unique_ptr<UniversalMessage>& message, std::uint64_t seq,
                          std::size_t bytes, Clock::time_point now) {
  const char* type = message->getMsgType();
  const std::uint64_t expected = store_.nextTargetSeq();

  if (is(type, "4") && !is(message->getValueString("123"), "Y")) {
    // SequenceReset-Reset ignores the number it carries.
    std::uint64_t next = 0;
    if (!readSeq(message->getValueString("36"), next)) {
      reject(seq, kRequiredTagMissing, "NewSeqNo (36) missing", now);
      return;
    }
    if (next < expected) {
      reject(seq, kValueIncorrect, "NewSeqNo below the expected sequence number", now);
      return;
    }
    // With 10 expected, 12, 13 and 20 held and a NewSeqNo of 15, messages 12 and 13 are delivered
    // first, then 15 becomes the expected number and 20 stays held.
    releaseHeldBelow(next, now);
    store_.setNextTargetSeq(next);
    processHeld(now);
    return;
  }

  if (seq > expected) {
    if (is(type, "A") || is(type, "5") || is(type, "2")) {
      // Answered at once, so that both sides' resends cannot wait for each other; the number
      // counts when the gap below it is filled.
      process(message, seq, now);
      // The entry has no message, just a mark that its number was dealt with, so processHeld()
      // later steps over the number without acting on it twice.
      hold(seq, Held{nullptr, true, bytes}, expected, now);
    } else {
      hold(seq, Held{std::move(message), false, bytes}, expected, now);
    }
    // One request serves the whole gap: with 5 expected, the arrival of 8 asks from 5 and the
    // arrival of 9 does not ask again. Repeats are left to tickGap().
    if (state_ != State::kDisconnected && (resendFrom_ == 0 || expected < resendFrom_)) {
      requestResend(expected, seq - 1, now);
    }
    return;
  }
  if (seq < expected) {
    if (is(message->getValueString("43"), "Y")) return;  // already had it
    endSession(Failure::kCommunication,
               "MsgSeqNum too low, expecting " + std::to_string(expected) + " but received " +
                   std::to_string(seq),
               now);
    return;
  }
  accept(message, seq, now);
  processHeld(now);
}

void SessionLayer::accept(std::unique_ptr<UniversalMessage>& message, std::uint64_t seq,
                          Clock::time_point now) {
  // The number counts before the message is acted on. The gap fill branch of process() relies on
  // it, comparing NewSeqNo with the number after its own.
  store_.setNextTargetSeq(seq + 1);
  process(message, seq, now);
  if (resendFrom_ != 0 && store_.nextTargetSeq() > resendUpTo_) resendFrom_ = 0;
}

void SessionLayer::hold(std::uint64_t seq, Held held, std::uint64_t expected,
                        Clock::time_point now) {
  if (state_ == State::kDisconnected) return;
  if (held_.empty()) {
    // The first held message starts the gap's clock and its count of resend requests.
    gapSince_ = now;
    gapExpected_ = expected;
    resendRequests_ = 0;
  }
  const std::size_t bytes = held.bytes;
  // The first copy is kept, and its bytes are not counted a second time.
  if (!held_.emplace(seq, std::move(held)).second) return;  // a copy of one held already
  heldBytes_ += bytes;
  if (held_.size() > settings_.gapMaxMessages || heldBytes_ > settings_.gapMaxBytes) {
    endSession(Failure::kUnrecoverable,
               "the server's message " + std::to_string(expected) + " is missing and " +
                   std::to_string(held_.size()) + " messages (" + std::to_string(heldBytes_) +
                   " bytes) came above it, more than the session holds (" +
                   std::to_string(settings_.gapMaxMessages) + " messages, " +
                   std::to_string(settings_.gapMaxBytes) + " bytes)",
               now);
  }
}

// Removal goes through here so that heldBytes_ stays equal to the sum over held_.
SessionLayer::Held SessionLayer::unhold(std::map<std::uint64_t, Held>::iterator at) {
  Held held = std::move(at->second);
  heldBytes_ -= held.bytes;
  held_.erase(at);
  return held;
}

// Returns false when the gap ended or reset the session, so that tick() does nothing more with it.
bool SessionLayer::tickGap(Clock::time_point now) {
  if (held_.empty()) return true;
  const std::uint64_t expected = store_.nextTargetSeq();
  if (expected != gapExpected_) {  // a resend is filling it
    // Any movement of the expected number restarts the allowance, so a long resend is limited by
    // how long it stalls and not by its total length.
    gapExpected_ = expected;
    gapSince_ = now;
  }
  if (now - gapSince_ >= settings_.gapTimeout) {
    const std::string reason = "the server's message " + std::to_string(expected) +
                               " is missing and was not resent within " +
                               std::to_string(settings_.gapTimeout.count()) + " ms (" +
                               std::to_string(resendRequests_) + " resend requests)";
    if (settings_.gapReset) {
      resetForGap(reason, now);
    } else {
      endSession(Failure::kUnrecoverable, reason, now);
    }
    return false;
  }
  // Asks again from the first number still missing: with 8 expected and 21 the lowest held, the
  // gap runs to 20.
  if (now - resendSent_ >= settings_.resendRetry) {
    requestResend(expected, held_.begin()->first - 1, now);
  }
  return true;
}

void SessionLayer::releaseHeldBelow(std::uint64_t next, Clock::time_point now) {
  // What arrived with numbers that a gap fill or reset skips was still sent by the counterpart:
  // it is delivered, in order, rather than lost.
  while (!held_.empty() && held_.begin()->first < next && state_ != State::kDisconnected) {
    const std::uint64_t seq = held_.begin()->first;
    // Taken out before it is processed, and the loop looks up the lowest entry afresh, because
    // processing may itself release held messages or clear them.
    Held held = unhold(held_.begin());
    if (!held.done) process(held.message, seq, now);
  }
}

void SessionLayer::processHeld(Clock::time_point now) {
  // With 6 expected and 6, 7 and 9 held, 6 is accepted, 7 follows, and the loop stops at 9 because
  // 8 is still missing.
  while (!held_.empty() && state_ != State::kDisconnected) {
    auto first = held_.begin();
    const std::uint64_t expected = store_.nextTargetSeq();
    if (first->first > expected) break;
    const std::uint64_t seq = first->first;
    Held held = unhold(first);
    if (seq < expected) continue;  // filled over by a gap fill
    if (held.done) {
      store_.setNextTargetSeq(seq + 1);
    } else {
      accept(held.message, seq, now);
    }
  }
  if (resendFrom_ != 0 && store_.nextTargetSeq() > resendUpTo_) resendFrom_ = 0;
}

void SessionLayer::process(std::unique_ptr<UniversalMessage>& message, std::uint64_t seq,
                           Clock::time_point now) {
  const char* type = message->getMsgType();
  if (pendingAwaitsResend_ && !is(type, "A") && !is(type, "2")) {
    // The server went on past our Logon without asking: it has what waited below it. What was
    // sent since the Logon still waits where the stream of new messages has not yet sent it.
    pendingAwaitsResend_ = false;
    // If 3 messages waited below the Logon and 1 sent since has yet to be streamed, 4 are pending:
    // 3 are taken off and the mark moves to the stream's cursor. The minimum keeps the counts from
    // wrapping below zero.
    pendingMessages_ -= std::min(pendingMessages_, belowLogon_.messages);
    pendingBytes_ -= std::min(pendingBytes_, belowLogon_.bytes);
    pendingFrom_ = pendingMessages_ == 0 ? 0 : serving_.active ? serving_.cursor : logonSeq_ + 1;
    counted();
    updateUnsentMark();
  }
  if (!isAdmin(type)) {
    peer_.deliver(std::move(message));
    return;
  }
  switch (type[0]) {
    case '0': {
      const std::string id = text(*message, "112");
      // An id is erased when matched, so one request yields one answer. Heartbeats that answer
      // tick()'s own test requests have ids not kept here and go no further.
      if (!id.empty() && pings_.erase(id) != 0) {
        message->setValue(IMessage::TAG_PING, id.c_str());
        peer_.deliver(std::move(message));
      }
      break;
    }
    case '1': {
      UniversalMessage heartbeat(nullptr, "0");
      heartbeat.setValue("112", text(*message, "112").c_str());
      sendAdmin(heartbeat, now);
      break;
    }
    case '2': {
      std::uint64_t first = 0;
      std::uint64_t last = 0;
      const char* end = message->getValueString("16");
      // An EndSeqNo of 0 is checked separately because readSeq() refuses zero; last then stays 0,
      // which serveResend() reads as up to the latest message.
      if (!readSeq(message->getValueString("7"), first) ||
          (end == nullptr || (!is(end, "0") && !readSeq(end, last)))) {
        reject(seq, kRequiredTagMissing, "BeginSeqNo (7) or EndSeqNo (16) missing", now);
        break;
      }
      serveResend(first, last, now);
      break;
    }
    case '3':
      peer_.problem("the server rejected message " + text(*message, "45") +
                    (message->getValueString("58") != nullptr ? ": " + text(*message, "58") : ""));
      peer_.deliver(std::move(message));
      break;
    case '4': {
      // A gap fill numbered 10 has already moved the expected number to 11. A NewSeqNo of 15 moves
      // it on to 15, 11 changes nothing, and 10 or less is rejected.
      std::uint64_t next = 0;
      if (!readSeq(message->getValueString("36"), next)) {
        reject(seq, kRequiredTagMissing, "NewSeqNo (36) missing", now);
      } else if (next > store_.nextTargetSeq()) {
        releaseHeldBelow(next, now);
        store_.setNextTargetSeq(next);
      } else if (next <= seq) {
        reject(seq, kValueIncorrect, "NewSeqNo does not move forward", now);
      }
      break;
    }
    case '5':
      // After our own Logout this is the answer to it; otherwise the server is leaving, and it
      // gets a Logout back before the connection is dropped.
      if (state_ == State::kLogoutSent) {
        drop(Failure::kNone, "logged out");
      } else {
        const std::string reason = text(*message, "58");
        UniversalMessage reply(nullptr, "5");
        sendAdmin(reply, now);
        drop(Failure::kCommunication, reason.empty() ? "the server ended the session"
                                                     : "the server ended the session: " + reason);
      }
      break;
    case 'A':
      if (state_ != State::kLogonSent) {
        endSession(Failure::kCommunication, "a second Logon arrived in the session", now);
        break;
      }
      state_ = State::kLoggedOn;
      stateSince_ = now;
      lastSent_ = now;
      resetPending_ = false;
      resettingInSession_ = false;
      peer_.loggedOn();
      // Older ones wait for the server's resend request.
      pendingAwaitsResend_ = pendingFrom_ != 0 && pendingFrom_ <= logonSeq_;
      // With 8 and 9 waiting, the Logon at 10 and 11 and 12 accepted since, 8 and 9 are counted
      // here and wait to be asked for, while 11 and 12 go out below. After a reset the waiting
      // messages start at 2, above the Logon's 1, so none has to wait.
      belowLogon_ =
          Kept{pendingMessages_ - sinceLogon_.messages, pendingBytes_ - sinceLogon_.bytes};
      transmitStoredSince(logonSeq_ + 1, now);
      break;
    default:
      break;
  }
}

void SessionLayer::transmitStoredSince(std::uint64_t first, Clock::time_point now) {
  // Stored and not yet sent (while the Logon was on its way, behind a resend, or kept by a
  // reset): they go out as new messages, read from the store in pieces as the resend is.
  if (first >= store_.nextSenderSeq()) return;
  // The first three positions start together: where the stream began, the cursor (the next number
  // to account for to the server) and the scan (the next number to read from the store). The final
  // true marks the stream as new messages and not a resend.
  serving_ = Resend{first, first, first, store_.nextSenderSeq() - 1, true, true};
  continueResend(now);
}

void SessionLayer::serveResend(std::uint64_t first, std::uint64_t last, Clock::time_point now) {
  const std::uint64_t sentLast = store_.nextSenderSeq() - 1;
  // With 40 the last number used, a request from 35 to 0 becomes 35 to 40. A request from 50 asks
  // for nothing that exists and is ignored.
  if (last == 0 || last > sentLast) last = sentLast;
  if (first > last) return;
  if (serving_.active && serving_.fresh) {
    // What the stream of new messages has yet to send and the resend does not cover goes on,
    // as new, after it.
    const std::uint64_t rest = std::max(serving_.cursor, last + 1);
    // If the stream stands at 30 of 40 and the server asks for 2 to 20, new messages resume at 30
    // afterwards; if it asks for 2 to 35, they resume at 36.
    if (rest <= sentLast && (heldFrom_ == 0 || rest < heldFrom_)) heldFrom_ = rest;
  }
  // What waited for this resend goes out in it, as the server asked.
  if (last == sentLast) {
    heldFrom_ = 0;
    if (pendingFrom_ != 0) {
      clearPending();  // what lies below first the server has
      updateUnsentMark();
    }
  }
  pendingAwaitsResend_ = false;
  serving_ = Resend{first, first, first, last, true, false};
  continueResend(now);
}

void SessionLayer::continueResend(Clock::time_point now) {
  while (serving_.active && state_ != State::kDisconnected) {
    // A peer that queues gets it in pieces, as it writes them: memory stays bounded however
    // long the resend.
    if (peer_.queuesWrites() && given_ - written_ >= kResendQueued) return;
    if (serving_.scan > serving_.last) {
      // If 5 to 12 were asked for and 6, 7 and 9 are stored, the loop sends a gap fill from 5 to
      // 6, then 6 and 7, a gap fill from 8 to 9, then 9. This last one covers 10 to 12 by naming
      // 13.
      if (!serving_.fresh && serving_.cursor <= serving_.last) {
        sendGapFill(serving_.cursor, serving_.last + 1, now);
      }
      const bool fresh = serving_.fresh;
      serving_.active = false;
      if (fresh) updateUnsentMark();
      // What was sent meanwhile waited behind the stream, in order.
      const std::uint64_t held = heldFrom_;
      // Cleared before the next stream starts, since messages accepted behind that stream set the
      // mark anew.
      heldFrom_ = 0;
      if (held != 0) transmitStoredSince(held, now);
      return;
    }
    // With a chunk of 100, the range 1 to 250 is read as 1 to 100, 101 to 200 and 201 to 250.
    // Comparing the distance first keeps the last read within the range.
    const std::uint64_t to = serving_.last - serving_.scan < kResendChunk
                                 ? serving_.last
                                 : serving_.scan + kResendChunk - 1;
    for (MessageStore::Stored& stored : store_.load(serving_.scan, to)) {
      if (serving_.fresh) {
        sendStoredAsNew(stored, now);
      } else {
        sendStoredAgain(stored, now);
      }
      serving_.cursor = stored.seq + 1;
      if (peer_.queuesWrites() && given_ - written_ >= kResendQueued) {
        serving_.scan = serving_.cursor;  // the rest of what was read is read again
        return;
      }
    }
    serving_.scan = to + 1;
  }
}

void SessionLayer::sendStoredAsNew(const MessageStore::Stored& stored, Clock::time_point now) {
  // Taken off the pending messages before it is decoded, so that one that cannot be read back does
  // not stay counted as waiting.
  took(stored.seq, stored.wire.size());
  UniversalMessage message;
  const orvo::fix::Result decoded = codec_.decode(stored.wire, message);
  if (!decoded) {
    peer_.problem("message " + std::to_string(stored.seq) +
                  " kept for sending could not be read back: " + describe(decoded));
    counted();
    return;
  }
  // Its number may be new (a reset renumbered it), and its time is that of sending.
  stampHeader(message, stored.seq);
  if (encode(message, scratch_)) transmitNew(stored.seq, scratch_, now);
  counted();
}

void SessionLayer::sendStoredAgain(const MessageStore::Stored& stored, Clock::time_point now) {
  UniversalMessage message;
  if (!codec_.decode(stored.wire, message)) return;  // covered by the gap fill
  // The numbers skipped since the last message go first, to keep the order. It also has to precede
  // the encoding below, because both use the same buffer.
  if (stored.seq > serving_.cursor) sendGapFill(serving_.cursor, stored.seq, now);
  // Copied before stampHeader() overwrites the field with the present time; the server gets the
  // first sending time in tag 122.
  const std::string original = text(message, "52");
  message.setValue("43", "Y");
  message.setValue("122", original.c_str());
  stampHeader(message, stored.seq);
  if (encode(message, scratch_)) transmit(scratch_, now);
}

// The fill takes the number at and says that next comes after it: at 8 with next 11 it stands for
// 8, 9 and 10. It reuses a past number, so it does not go through sendAdmin() and the store's next
// number stays put.
void SessionLayer::sendGapFill(std::uint64_t at, std::uint64_t next, Clock::time_point now) {
  UniversalMessage fill(nullptr, "4");
  fill.setValue("123", "Y");
  fill.setValueLong("36", static_cast<long long>(next));
  fill.setValue("43", "Y");
  stampHeader(fill, at);
  // Set after the stamp, so that the original time equals the sending time of the fill itself.
  fill.setValue("122", fill.getValueString("52"));
  if (encode(fill, scratch_)) transmit(scratch_, now);
}

void SessionLayer::requestResend(std::uint64_t from, std::uint64_t upTo, Clock::time_point now) {
  resendFrom_ = from;
  resendUpTo_ = upTo;
  resendSent_ = now;
  ++resendRequests_;
  UniversalMessage request(nullptr, "2");
  request.setValueLong("7", static_cast<long long>(from));
  // Zero leaves the request open at the top. The upper end is kept on this side, to know when the
  // gap is closed; messages that come again are dropped as duplicates.
  request.setValue("16", "0");
  sendAdmin(request, now);
}

void SessionLayer::reject(std::uint64_t refSeq, int reason, const std::string& why,
                          Clock::time_point now) {
  UniversalMessage message(nullptr, "3");
  message.setValueLong("45", static_cast<long long>(refSeq));
  message.setValueInt("373", reason);
  message.setValue("58", why.c_str());
  // The reject uses up one of our own numbers. Whether the rejected message counts as received is
  // left to the caller, which moves the expected number itself.
  sendAdmin(message, now);
  peer_.problem("message " + std::to_string(refSeq) + " from the server was rejected: " + why);
}

void SessionLayer::endSession(Failure failure, const std::string& reason, Clock::time_point now) {
  UniversalMessage message(nullptr, "5");
  message.setValue("58", reason.c_str());
  // The server is told the reason, but its answer is not awaited.
  sendAdmin(message, now);
  drop(failure, reason);
}

void SessionLayer::drop(Failure failure, const std::string& reason) {
  // The state is cleared first, so the peer finds the session disconnected if it calls back, and
  // the loops that test the state stop.
  connectionLost();
  peer_.disconnect(failure, reason);
}

void SessionLayer::tick(Clock::time_point now) {
  switch (state_) {
    case State::kDisconnected:
      return;
    case State::kLogonSent:
      if (now - stateSince_ >= logonTimeout_) {
        drop(Failure::kTimeout, "the server did not answer the Logon within " +
                                    std::to_string(logonTimeout_.count()) + " ms");
      }
      return;
    case State::kLogoutSent:
      if (now - stateSince_ >= logonTimeout_) {
        drop(Failure::kNone, "the server did not answer the Logout; disconnected");
      }
      return;
    case State::kLoggedOn:
      break;
  }
  // The gap is watched even when heartbeats are turned off.
  if (!tickGap(now) || heartbeatSeconds_ <= 0) return;
  const auto interval = heartbeat();
  // A fifth is added for delays on the way: at 30 seconds a test request goes out after 36 seconds
  // without a message, and the connection is dropped after 36 more.
  const auto silence = interval + interval / 5;
  if (testRequestPending_ && now - testRequestSent_ >= silence) {
    drop(Failure::kTimeout, "the server went silent: no answer to a test request after " +
                                std::to_string(heartbeatSeconds_) + " s without a message");
    return;
  }
  if (!testRequestPending_ && now - lastReceived_ >= silence) {
    UniversalMessage request(nullptr, "1");
    request.setValue("112", ("TEST-" + std::to_string(++testRequests_)).c_str());
    sendAdmin(request, now);
    testRequestPending_ = true;
    testRequestSent_ = now;
  }
  // A test request sent just above has already renewed lastSent_, so no heartbeat follows it in
  // the same tick.
  if (now - lastSent_ >= interval) {
    UniversalMessage heartbeatMessage(nullptr, "0");
    sendAdmin(heartbeatMessage, now);
  }
}

// Gives the earliest time at which tick() could have something to do, using the same limits as
// tick(). The hour stands in when no timer runs, and a time already past means that a tick is due
// now.
SessionLayer::Clock::time_point SessionLayer::nextTick(Clock::time_point now) const {
  switch (state_) {
    case State::kDisconnected:
      return now + std::chrono::hours(1);
    case State::kLogonSent:
    case State::kLogoutSent:
      return stateSince_ + logonTimeout_;
    case State::kLoggedOn:
      break;
  }
  Clock::time_point next = now + std::chrono::hours(1);
  if (!held_.empty()) {
    next = std::min(resendSent_ + settings_.resendRetry, gapSince_ + settings_.gapTimeout);
  }
  if (heartbeatSeconds_ <= 0) return next;
  const auto interval = heartbeat();
  const auto silence = interval + interval / 5;
  const Clock::time_point quiet =
      testRequestPending_ ? testRequestSent_ + silence : lastReceived_ + silence;
  // At an interval of 30 seconds, with the last message sent at second 10 and the last received at
  // second 0, the heartbeat is due at 40 but the test request at 36, so 36 is returned.
  return std::min({next, lastSent_ + interval, quiet});
}

}  // namespace orvo::fix::transport
