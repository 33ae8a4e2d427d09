// SessionLayer: the FIX session protocol of one initiator, without sockets or threads.
//
// It is told what happened (a connection is up, bytes arrived, time passed, the client sends a
// message) and answers through its Peer: bytes to transmit, application messages to deliver,
// the end of the logon or logout, a reason to drop the connection. That keeps every rule of the
// protocol testable with a scripted counterpart:
// - Logon (with Username 553, Password 554, ResetSeqNumFlag 141 when asked) and Logout
//   handshakes, each bounded by a timeout;
// - Heartbeat 0 after an interval of our silence, TestRequest 1 after the counterpart's silence
//   of an interval plus a fifth, and the connection dropped when that goes unanswered as long;
// - MsgSeqNum 34 checked on every message: a gap asks for ResendRequest 2 and holds what follows
//   until the gap is filled, repeated while it stays open, and the session ends when it stays
//   open too long (or, by setting, both sides start again at 1) or too much is held above it; a
//   number too low without PossDupFlag 43 ends the session with a Logout that says why; a possible
//   duplicate already seen is dropped, never delivered twice;
// - ResendRequest served from the store: application messages again with PossDupFlag 43 and
//   OrigSendingTime 122, runs of administrative or unstored ones as SequenceReset-GapFill 4;
// - SequenceReset-Reset; session-level Reject 3 for a malformed message.
// Application messages take their sequence number when sent and are stored before they go out,
// also while there is no connection: they then reach the counterpart through its resend request
// after the next logon. With a reset on logon they go out after the Logon instead, renumbered as
// new messages: a reset never erases what was accepted and not yet sent. That includes what the
// peer queued and never wrote before the connection went (a peer that queues says so and
// reports what it wrote, see written()), and survives a restart: the store keeps the mark of the
// first message not yet written. A store that keeps only a window (MemoryStore) refuses a send
// that would push a message not yet written out of it.
//
// Ownership: the layer keeps references to its settings, codec, store and peer (which outlive
// it) and copies of what it holds back.
// Threads: one thread at a time; the session serialises every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <orvo/fix/error.h>
#include <orvo/fix/framer.h>
#include <orvo/fix/timestamp.h>
#include <orvo/orvo.h>

#include "message_store.h"
#include "settings.h"

namespace orvo::fix::transport {

class MessageLog;

// The wire form of messages: fields named by their tag numbers, the message type in "35".
class WireCodec {
 public:
  WireCodec() = default;
  WireCodec(const WireCodec&) = delete;
  WireCodec& operator=(const WireCodec&) = delete;
  virtual ~WireCodec() = default;

  // Appends the complete message (BeginString, BodyLength and CheckSum made here) to out, or says
  // why it cannot be encoded.
  virtual orvo::fix::Result encode(const UniversalMessage& message, std::string& out) = 0;
  // Decodes one complete message into out (emptied first), or says why it cannot.
  virtual orvo::fix::Result decode(std::string_view wire, UniversalMessage& out) = 0;
};

// Why the layer wants the connection dropped, and so which exception the session reports.
enum class Failure {
  kNone,            // an orderly end (logout completed)
  kCommunication,   // protocol violation, garbled stream, connection lost
  kAuthentication,  // the logon was refused
  kTimeout,         // logon, logout or heartbeat went unanswered
  kUnrecoverable    // the server left a gap unfilled: a new connection would not mend it
};

class SessionPeer {
 public:
  SessionPeer() = default;
  SessionPeer(const SessionPeer&) = delete;
  SessionPeer& operator=(const SessionPeer&) = delete;
  virtual ~SessionPeer() = default;

  // Bytes to write to the connection, in order.
  virtual void transmit(std::string_view wire) = 0;
  // True when transmit() only queues the bytes, and the peer tells SessionLayer::written() how
  // many of them reached the connection; false when each transmit() is as good as written.
  virtual bool queuesWrites() const { return false; }
  // How many application messages the layer accepted and the connection has not yet taken
  // (stored while not logged on or behind a resend, or given to a peer that queues and not
  // reported written): called whenever that changes.
  virtual void unsent(std::size_t /*messages*/) {}
  // An application message (or the answer to a ping) for the client's listeners; the peer
  // takes it over.
  virtual void deliver(std::unique_ptr<UniversalMessage> message) = 0;
  // The logon was answered: the session is logged on.
  virtual void loggedOn() = 0;
  // Close the connection: failure says why (kNone after a completed logout).
  virtual void disconnect(Failure failure, const std::string& reason) = 0;
  // Something went wrong that does not end the session (a garbled message, a Reject sent).
  virtual void problem(const std::string& reason) = 0;
};

class SessionLayer {
  struct Held {
    std::unique_ptr<UniversalMessage> message;  // null when done
    bool done;          // processed already (Logon, Logout, ResendRequest); only its number is left
    std::size_t bytes;  // its size on the wire
  };

 public:
  using Clock = std::chrono::steady_clock;

  enum class State { kDisconnected, kLogonSent, kLoggedOn, kLogoutSent };

  // The UTC clock of SendingTime 52; the layer reads no clock of its own (the steady time of the
  // timers comes with each call).
  using UtcClock = orvo::fix::UtcTime (*)();
  static orvo::fix::UtcTime systemUtc();
  // result's reason, with its tag and byte when it names them, for a status text.
  static std::string describe(const orvo::fix::Result& result);

  SessionLayer(const Settings& settings, WireCodec& codec, MessageStore& store, SessionPeer& peer,
               MessageLog* log, UtcClock utc = &SessionLayer::systemUtc);

  State state() const { return state_; }
  bool loggedOn() const { return state_ == State::kLoggedOn; }

  // A new connection is up: sends the Logon, with pin (when not empty) as RawData 96.
  void connected(Clock::time_point now, const std::string& pin = std::string());
  // The connection is gone (peer's disconnect or the network): back to kDisconnected.
  void connectionLost();
  // Bytes from the connection, as they came (any part of a message, or several): the layer frames
  // them and handles each whole message. Bytes that frame no message are reported and skipped up
  // to the next message; while the Logon waits for its answer they end the attempt, since no
  // answer can follow them. Returns how many messages were framed.
  std::size_t received(std::string_view bytes, Clock::time_point now);
  // Heartbeats, test requests and the timeouts; call at least every interval's tenth.
  void tick(Clock::time_point now);
  // When the next tick is due at the latest.
  Clock::time_point nextTick(Clock::time_point now) const;

  // Sends (or, without a connection, only stores) an application message; the header fields
  // 34, 49, 52 and 56 are the layer's. Returns its sequence number. Throws
  // IllegalRequestException* when the codec cannot encode it, and CommunicationException* when
  // the store cannot keep it, or would have to drop a message not yet written to keep it; the
  // message is then neither stored nor numbered.
  std::uint64_t sendApplication(UniversalMessage& message, Clock::time_point now);
  // The next `bytes` of what the peer was given to transmit on this connection reached it, in
  // order (a peer whose queuesWrites() is true calls this as its writes end). What it never
  // reports counts as not sent when the connection is gone. A resend in progress goes on from
  // here: to such a peer it is given in pieces of about kResendQueued bytes, and what the client
  // sends meanwhile waits behind it.
  void written(std::size_t bytes, Clock::time_point now);
  // Sends a TestRequest with this identifier at once.
  void sendTestRequest(const std::string& id, Clock::time_point now);
  // Starts the Logout handshake (or disconnects at once when not logged on).
  void logout(const std::string& reason, Clock::time_point now);

  // The Text 58 of the Logout that refused the last logon, if any.
  const std::string& logonRefusal() const { return refusal_; }
  // Seconds of the next Logon's HeartBtInt 108 and of the timers from now on; 0 turns them off.
  void setHeartbeatInterval(int seconds);
  // How long the next Logon and Logout wait for their answer (FIX_LOGON_TIMEOUT until set).
  void setLogonTimeout(std::chrono::milliseconds timeout) { logonTimeout_ = timeout; }

 private:
  void receivedFrame(std::string_view wire, Clock::time_point now);
  // The Logon, with ResetSeqNumFlag and the store emptied (what was not sent kept) when reset.
  void sendLogon(bool reset, Clock::time_point now);
  // A gap the server left open past its timeout, with FIX_GAP_RESET: what is held is delivered
  // and both sides start again at 1 through a Logon with ResetSeqNumFlag, on this connection.
  void resetForGap(const std::string& reason, Clock::time_point now);
  void garbled(const std::string& reason);
  // With seq 0, the next number; the next number moves on only when seq is it.
  void sendAdmin(UniversalMessage& message, Clock::time_point now, std::uint64_t seq = 0);
  void stampHeader(UniversalMessage& message, std::uint64_t seq);
  bool encode(const UniversalMessage& message, std::string& wire);
  void transmit(std::string_view wire, Clock::time_point now);
  // A new application message: transmitted, and kept account of until the peer wrote it.
  void transmitNew(std::uint64_t seq, std::string_view wire, Clock::time_point now);
  // What the last connection was given and never wrote waits for the next one.
  void settleConnection();
  // The first message not yet written, and the store's mark kept there.
  std::uint64_t unsentMark() const;
  void updateUnsentMark();
  void clearPending();
  // Tells the peer how many wait (SessionPeer::unsent).
  void counted();
  // A pending message seq of so many bytes goes to the connection.
  void took(std::uint64_t seq, std::size_t bytes);
  void handle(std::unique_ptr<UniversalMessage>& message, std::uint64_t seq, std::size_t bytes,
              Clock::time_point now);
  // Repeats the ResendRequest of an open gap and ends the session when it stays open too long.
  // Returns false when the session ended.
  bool tickGap(Clock::time_point now);
  void hold(std::uint64_t seq, Held held, std::uint64_t expected, Clock::time_point now);
  Held unhold(std::map<std::uint64_t, Held>::iterator at);
  // The message carries the expected number: counts it and processes it.
  void accept(std::unique_ptr<UniversalMessage>& message, std::uint64_t seq, Clock::time_point now);
  void process(std::unique_ptr<UniversalMessage>& message, std::uint64_t seq,
               Clock::time_point now);
  void processHeld(Clock::time_point now);
  void releaseHeldBelow(std::uint64_t next, Clock::time_point now);
  // Starts the stream of new messages from first on.
  void transmitStoredSince(std::uint64_t first, Clock::time_point now);
  void serveResend(std::uint64_t first, std::uint64_t last, Clock::time_point now);
  // Goes on with the stream in progress, resend or new messages, as far as the peer takes it.
  void continueResend(Clock::time_point now);
  void sendStoredAsNew(const MessageStore::Stored& stored, Clock::time_point now);
  void sendStoredAgain(const MessageStore::Stored& stored, Clock::time_point now);
  void sendGapFill(std::uint64_t at, std::uint64_t next, Clock::time_point now);
  void requestResend(std::uint64_t from, std::uint64_t upTo, Clock::time_point now);
  void reject(std::uint64_t refSeq, int reason, const std::string& text, Clock::time_point now);
  void endSession(Failure failure, const std::string& reason, Clock::time_point now);
  void drop(Failure failure, const std::string& reason);
  std::chrono::milliseconds heartbeat() const;

  const Settings& settings_;
  WireCodec& codec_;
  MessageStore& store_;
  SessionPeer& peer_;
  MessageLog* log_;
  const UtcClock utc_;

  int heartbeatSeconds_;
  std::chrono::milliseconds logonTimeout_;
  State state_ = State::kDisconnected;
  std::uint64_t logonSeq_ = 0;
  std::string pin_;                  // RawData 96 of every Logon of this connection
  bool resetPending_ = false;        // a reset Logon went out and was not answered yet
  bool resettingInSession_ = false;  // that Logon went out on a connection logged on already
  // Application messages stored and not yet given to a connection (while not logged on, or left
  // unwritten by the last one): the first, 0 when none, how many and their bytes.
  std::uint64_t pendingFrom_ = 0;
  std::size_t pendingMessages_ = 0;
  std::size_t pendingBytes_ = 0;
  // Logged on without a reset while some waited: they go when the server asks for its resend.
  bool pendingAwaitsResend_ = false;
  // Of those pending, how many (and their bytes) were stored since the last Logon went out, and
  // at its answer how many lay below it.
  using Kept = MessageStore::Kept;
  Kept sinceLogon_;
  Kept belowLogon_;
  // New application messages given to the peer on this connection and not yet reported written:
  // where each ends in the bytes given, its number and size.
  struct InFlight {
    std::uint64_t end;
    std::uint64_t seq;
    std::size_t bytes;
  };
  std::deque<InFlight> inFlight_;
  std::size_t inFlightBytes_ = 0;
  std::uint64_t given_ = 0;    // bytes given to a peer that queues, on this connection
  std::uint64_t written_ = 0;  // of them, those it wrote
  Clock::time_point stateSince_{};
  Clock::time_point lastSent_{};
  Clock::time_point lastReceived_{};
  bool testRequestPending_ = false;
  Clock::time_point testRequestSent_{};
  std::uint64_t testRequests_ = 0;
  std::set<std::string> pings_;  // TestReqIDs of pings not yet answered
  // The first sequence number of the resend we asked for, 0 when none is outstanding, and the
  // last one it covers.
  std::uint64_t resendFrom_ = 0;
  std::uint64_t resendUpTo_ = 0;
  // Messages above a gap, by sequence number, until the gap is filled.
  std::map<std::uint64_t, Held> held_;
  std::size_t heldBytes_ = 0;
  // Since when the gap below held_ made no progress, the number it was stuck at, when its last
  // ResendRequest went out and how many were sent.
  Clock::time_point gapSince_{};
  std::uint64_t gapExpected_ = 0;
  Clock::time_point resendSent_{};
  std::uint64_t resendRequests_ = 0;
  // A stream from the store being sent, a resend or (fresh) stored messages going out as new:
  // its first number, the next number it covers, the next one to read from the store, its last
  // number, and whether it is in progress; heldFrom_ is the first application message stored
  // behind it (0: none).
  struct Resend {
    std::uint64_t from = 0;
    std::uint64_t cursor = 0;
    std::uint64_t scan = 0;
    std::uint64_t last = 0;
    bool active = false;
    bool fresh = false;
  };
  static constexpr std::uint64_t kResendChunk = 256;          // numbers read at a time
  static constexpr std::uint64_t kResendQueued = 256 * 1024;  // bytes queued before the next read
  Resend serving_;
  std::uint64_t heldFrom_ = 0;
  std::string refusal_;
  std::string scratch_;
  orvo::fix::Framer framer_;
};

}  // namespace orvo::fix::transport
