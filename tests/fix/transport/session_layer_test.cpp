// The FIX session protocol against a scripted counterpart: no sockets, no threads, a clock that
// moves only when the test says so.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include "flat_codec.h"
#include "session/session_layer.h"

namespace orvo::fix::transport {
namespace {

using test::FlatCodec;
using test::frame;
using namespace std::chrono_literals;
using Clock = SessionLayer::Clock;

std::string value(const UniversalMessage& message, const char* tag) {
  const char* text = message.getValueString(tag);
  return text != nullptr ? text : "";
}

class Recorder : public SessionPeer {
 public:
  explicit Recorder(WireCodec& codec) : codec_(codec) {}

  void transmit(std::string_view wire) override {
    given += wire.size();
    sizes.push_back(wire.size());
    UniversalMessage message;
    const orvo::fix::Result decoded = codec_.decode(wire, message);
    ASSERT_TRUE(decoded) << SessionLayer::describe(decoded);
    sent.push_back(message);
  }
  void deliver(std::unique_ptr<UniversalMessage> message) override {
    delivered.push_back(*message);
  }
  bool queuesWrites() const override { return queues; }
  void unsent(std::size_t messages) override { waiting = messages; }
  void loggedOn() override { ++logons; }
  void disconnect(Failure failure, const std::string& reason) override {
    dropped.emplace(failure, reason);
  }
  void problem(const std::string& reason) override { problems.push_back(reason); }

  // The types of what was sent, e.g. "A,D,0".
  std::string sentTypes() const {
    std::string types;
    for (const UniversalMessage& m : sent)
      types += (types.empty() ? "" : ",") + std::string(m.getMsgType());
    return types;
  }
  std::string deliveredIds() const {
    std::string ids;
    for (const UniversalMessage& m : delivered) ids += (ids.empty() ? "" : ",") + value(m, "11");
    return ids;
  }

  // A peer that queues what it transmits (and reports its writes), and the bytes it was given.
  bool queues = false;
  std::size_t given = 0;
  std::size_t waiting = 0;         // the layer's count of what is accepted and not written
  std::vector<std::size_t> sizes;  // of each transmit
  std::vector<UniversalMessage> sent;
  std::vector<UniversalMessage> delivered;
  int logons = 0;
  std::optional<std::pair<Failure, std::string>> dropped;
  std::vector<std::string> problems;

 private:
  WireCodec& codec_;
};

// The UTC time the layer stamps into SendingTime 52 in these tests.
orvo::fix::UtcTime fixedUtc() {
  orvo::fix::UtcTime time;
  orvo::fix::parse_timestamp("20260102-03:04:05.678", time);
  return time;
}

// The client CLIENT talks to the server SERVER; the server's messages are made by hand.
class SessionLayerTest : public ::testing::Test {
 protected:
  SessionLayerTest() {
    settings.senderCompId = "CLIENT";
    settings.targetCompId = "SERVER";
    settings.heartbeatSeconds = 10;
    settings.username = "trader";
    settings.password = "s3cret";
  }

  SessionLayer& layer() {
    if (!layer_) layer_.emplace(settings, codec, store, recorder, nullptr, &fixedUtc);
    return *layer_;
  }

  // A server message with the given sequence number and extra fields ("tag=value|...").
  std::string server(const std::string& type, std::uint64_t seq, const std::string& fields = "",
                     bool possDup = false) {
    std::string body = "35=" + type +
                       "\x01"
                       "49=SERVER\x01"
                       "56=CLIENT\x01"
                       "34=" +
                       std::to_string(seq) +
                       "\x01"
                       "52=20260101-00:00:00.000\x01";
    if (possDup)
      body +=
          "43=Y\x01"
          "122=20260101-00:00:00.000\x01";
    std::string rest = fields;
    for (char& c : rest) {
      if (c == '|') c = '\x01';
    }
    return frame(body + rest);
  }

  void receive(const std::string& type, std::uint64_t seq, const std::string& fields = "",
               bool possDup = false) {
    layer().received(server(type, seq, fields, possDup), now);
  }

  void logOn() {
    layer().connected(now);
    receive("A", 1, "98=0|108=10|");
    ASSERT_EQ(recorder.logons, 1);
    recorder.sent.clear();
  }

  UniversalMessage order(const char* id) {
    UniversalMessage message(nullptr, "D");
    message.setValue("11", id);
    message.setValue("55", "IBM");
    return message;
  }

  Settings settings;
  FlatCodec codec;
  MemoryStore store;
  Recorder recorder{codec};
  Clock::time_point now = Clock::time_point() + 1h;

 private:
  std::optional<SessionLayer> layer_;
};

TEST_F(SessionLayerTest, LogonCarriesTheCredentialsAndItsAnswerLogsOn) {
  settings.resetOnLogon = true;
  store.setNextSenderSeq(7);
  layer().connected(now, "4321");
  ASSERT_EQ(recorder.sentTypes(), "A");
  const UniversalMessage& logon = recorder.sent[0];
  EXPECT_EQ(value(logon, "34"), "1");  // reset first
  EXPECT_EQ(value(logon, "49"), "CLIENT");
  EXPECT_EQ(value(logon, "56"), "SERVER");
  EXPECT_EQ(value(logon, "98"), "0");
  EXPECT_EQ(value(logon, "108"), "10");
  EXPECT_EQ(value(logon, "141"), "Y");
  EXPECT_EQ(value(logon, "553"), "trader");
  EXPECT_EQ(value(logon, "554"), "s3cret");
  EXPECT_EQ(value(logon, "96"), "4321");
  EXPECT_EQ(value(logon, "52"), "20260102-03:04:05.678") << "the clock it is given";
  EXPECT_EQ(layer().state(), SessionLayer::State::kLogonSent);

  receive("A", 1, "98=0|108=10|");
  EXPECT_TRUE(layer().loggedOn());
  EXPECT_EQ(recorder.logons, 1);
  receive("8", 2, "11=O1|");
  EXPECT_EQ(recorder.deliveredIds(), "O1");
  EXPECT_EQ(store.nextTargetSeq(), 3u);
}

TEST_F(SessionLayerTest, RefusedOrUnansweredLogonsEndTheConnection) {
  layer().connected(now);
  receive("5", 1, "58=wrong password|");
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kAuthentication);
  EXPECT_NE(recorder.dropped->second.find("wrong password"), std::string::npos);
  EXPECT_EQ(recorder.dropped->second.find("s3cret"), std::string::npos);
  EXPECT_EQ(layer().state(), SessionLayer::State::kDisconnected);

  recorder.dropped.reset();
  layer().connected(now);
  layer().tick(now + settings.logonTimeout - 1ms);
  EXPECT_FALSE(recorder.dropped);
  layer().tick(now + settings.logonTimeout);
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kTimeout);

  recorder.dropped.reset();
  layer().connected(now);
  receive("8", 1, "11=O1|");  // anything but a Logon first
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kCommunication);
  EXPECT_TRUE(recorder.delivered.empty());
}

TEST_F(SessionLayerTest, HeartbeatsTestRequestsAndTheSilentServer) {
  logOn();
  const Clock::time_point start = now;
  layer().tick(start + 9s);
  EXPECT_EQ(recorder.sentTypes(), "");
  layer().tick(start + 10s);  // our silence: a heartbeat
  EXPECT_EQ(recorder.sentTypes(), "0");

  now = start + 10s;
  receive("1", 2, "112=ARE-YOU-THERE|");  // the server's test request is answered at once
  ASSERT_EQ(recorder.sentTypes(), "0,0");
  EXPECT_EQ(value(recorder.sent[1], "112"), "ARE-YOU-THERE");

  // From here the server says nothing: a heartbeat is due first, then after an interval and a
  // fifth of silence a test request, and as long again without an answer ends the session.
  layer().tick(start + 21s);
  EXPECT_EQ(recorder.sentTypes(), "0,0,0");
  layer().tick(start + 22s);
  ASSERT_EQ(recorder.sentTypes(), "0,0,0,1");
  EXPECT_FALSE(value(recorder.sent[3], "112").empty());
  layer().tick(start + 33s);
  EXPECT_FALSE(recorder.dropped);
  layer().tick(start + 34s);
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kTimeout);
}

TEST_F(SessionLayerTest, AnsweredTestRequestKeepsTheSessionAndAPingAnswerIsDelivered) {
  logOn();
  const Clock::time_point start = now;
  layer().tick(start + 12s);
  ASSERT_EQ(recorder.sentTypes(), "1");
  now = start + 13s;
  receive("0", 2, "112=" + value(recorder.sent[0], "112") + "|");
  layer().tick(start + 24s);
  EXPECT_FALSE(recorder.dropped) << "a message from the server ends the silence";
  EXPECT_TRUE(recorder.delivered.empty()) << "the layer's own test requests stay inside";

  layer().sendTestRequest("PING-1", now);
  receive("0", 3, "112=PING-1|");
  ASSERT_EQ(recorder.delivered.size(), 1u);
  EXPECT_EQ(value(recorder.delivered[0], IMessage::TAG_PING), "PING-1");
}

TEST_F(SessionLayerTest, AGapIsRecoveredByResendAndTheHeldMessagesFollowInOrder) {
  logOn();
  receive("8", 2, "11=O1|");
  receive("8", 5, "11=O4|");  // 3 and 4 are missing
  ASSERT_EQ(recorder.sentTypes(), "2");
  EXPECT_EQ(value(recorder.sent[0], "7"), "3");
  EXPECT_EQ(value(recorder.sent[0], "16"), "0");
  receive("8", 6, "11=O5|");
  EXPECT_EQ(recorder.sentTypes(), "2") << "one resend request covers the gap";
  EXPECT_EQ(recorder.deliveredIds(), "O1");

  receive("8", 3, "11=O2|", true);
  receive("4", 4, "123=Y|36=5|", true);  // a heartbeat at 4, skipped
  EXPECT_EQ(recorder.deliveredIds(), "O1,O2,O4,O5");
  EXPECT_EQ(store.nextTargetSeq(), 7u);

  // The resend may repeat what came already: delivered once only.
  receive("8", 5, "11=O4|", true);
  receive("8", 7, "11=O6|");
  EXPECT_EQ(recorder.deliveredIds(), "O1,O2,O4,O5,O6");
  EXPECT_FALSE(recorder.dropped);
}

TEST_F(SessionLayerTest, AGapFillOverHeldMessagesStillDeliversThem) {
  logOn();
  receive("8", 4, "11=O4|");  // 2 and 3 missing
  receive("8", 5, "11=O5|");
  receive("4", 2, "123=Y|36=7|", true);  // some servers fill over what they sent meanwhile
  EXPECT_EQ(recorder.deliveredIds(), "O4,O5");
  EXPECT_EQ(store.nextTargetSeq(), 7u);
  receive("8", 7, "11=O7|");
  EXPECT_EQ(recorder.deliveredIds(), "O4,O5,O7");
}

TEST_F(SessionLayerTest, AGapIsAskedForAgainAndEndsTheSessionWhenItStaysOpen) {
  settings.heartbeatSeconds = 0;  // only the gap's timers
  settings.resendRetry = 5s;
  settings.gapTimeout = 30s;
  logOn();
  const Clock::time_point start = now;
  receive("8", 4, "11=O4|");  // 2 and 3 missing
  ASSERT_EQ(recorder.sentTypes(), "2");
  EXPECT_EQ(layer().nextTick(start), start + 5s);
  layer().tick(start + 4s);
  EXPECT_EQ(recorder.sentTypes(), "2");
  layer().tick(start + 5s);
  ASSERT_EQ(recorder.sentTypes(), "2,2") << "asked for again";
  EXPECT_EQ(value(recorder.sent[1], "7"), "2");

  // Progress restarts the timeout: a long resend is not cut short.
  now = start + 20s;
  receive("8", 2, "11=O2|", true);
  layer().tick(now);
  layer().tick(start + 45s);
  EXPECT_FALSE(recorder.dropped);
  EXPECT_EQ(value(recorder.sent.back(), "7"), "3") << "from where the gap is now";
  EXPECT_EQ(recorder.deliveredIds(), "O2");

  layer().tick(start + 50s);
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kUnrecoverable);
  EXPECT_NE(recorder.dropped->second.find("message 3 is missing"), std::string::npos)
      << recorder.dropped->second;
  EXPECT_EQ(recorder.sent.back().getMsgType(), std::string("5"));
  EXPECT_EQ(recorder.deliveredIds(), "O2") << "nothing above the gap is delivered out of order";
  EXPECT_EQ(layer().state(), SessionLayer::State::kDisconnected);
}

// With FIX_GAP_RESET, the gap's timeout resets both sides on the same connection: what came
// above the gap is delivered, what the server sent before it read the reset too, and what the
// client sends meanwhile goes out after the answer with the new numbers.
TEST_F(SessionLayerTest, AGapLeftOpenPastItsTimeoutResetsTheNumbersBySetting) {
  settings.heartbeatSeconds = 0;
  settings.gapTimeout = 30s;
  settings.gapReset = true;
  logOn();
  UniversalMessage sent = order("O1");
  layer().sendApplication(sent, now);  // 2
  receive("8", 4, "11=F4|");           // 2 and 3 missing
  recorder.sent.clear();
  layer().tick(now + 30s);
  EXPECT_FALSE(recorder.dropped);
  ASSERT_EQ(recorder.sentTypes(), "A");
  EXPECT_EQ(value(recorder.sent[0], "34"), "1");
  EXPECT_EQ(value(recorder.sent[0], "141"), "Y");
  EXPECT_EQ(recorder.deliveredIds(), "F4");
  ASSERT_FALSE(recorder.problems.empty());
  EXPECT_NE(recorder.problems.back().find("message 2 is missing"), std::string::npos)
      << recorder.problems.back();
  EXPECT_NE(recorder.problems.back().find("start again at 1"), std::string::npos);

  UniversalMessage during = order("O2");
  layer().sendApplication(during, now);
  receive("8", 5, "11=F5|");  // on its way before the server read the reset
  EXPECT_EQ(recorder.sentTypes(), "A") << "no resend asked for the old numbers";
  receive("A", 1, "98=0|108=0|141=Y|");
  EXPECT_EQ(recorder.logons, 2);
  ASSERT_EQ(recorder.sentTypes(), "A,D");
  EXPECT_EQ(value(recorder.sent[1], "11"), "O2");
  EXPECT_EQ(value(recorder.sent[1], "34"), "2");
  receive("8", 2, "11=F6|");
  EXPECT_EQ(recorder.deliveredIds(), "F4,F5,F6");
  EXPECT_EQ(store.nextTargetSeq(), 3u);
  EXPECT_TRUE(layer().loggedOn());
}

TEST_F(SessionLayerTest, WhatIsHeldAboveAGapIsBoundedByCountAndBytes) {
  const std::size_t frameSize = server("8", 3, "11=O3|").size();
  struct Case {
    std::size_t messages;
    std::size_t bytes;
  };
  // Each bound lets three messages be held and ends the session at the fourth.
  for (const Case bound : {Case{3, 1u << 20}, Case{1000, 3 * frameSize + 1}}) {
    Settings limited = settings;
    limited.gapMaxMessages = bound.messages;
    limited.gapMaxBytes = bound.bytes;
    MemoryStore fresh;
    Recorder peer(codec);
    SessionLayer layer(limited, codec, fresh, peer, nullptr, &fixedUtc);
    layer.connected(now);
    layer.received(server("A", 1, "98=0|108=10|"), now);
    for (std::uint64_t seq = 3; seq <= 5; ++seq) {
      layer.received(server("8", seq, "11=O" + std::to_string(seq) + "|"), now);
    }
    EXPECT_FALSE(peer.dropped) << bound.messages;
    layer.received(server("8", 6, "11=O6|"), now);
    ASSERT_TRUE(peer.dropped) << bound.messages;
    EXPECT_EQ(peer.dropped->first, Failure::kUnrecoverable);
    EXPECT_NE(peer.dropped->second.find("message 2 is missing and 4 messages"), std::string::npos)
        << peer.dropped->second;
    EXPECT_EQ(peer.delivered.size(), 0u);
    EXPECT_EQ(std::string(peer.sent.back().getMsgType()), "5");
  }
}

TEST_F(SessionLayerTest, ANumberTooLowWithoutPossDupEndsTheSession) {
  logOn();
  receive("8", 2, "11=O1|");
  receive("8", 2, "11=O1|");
  ASSERT_EQ(recorder.sentTypes(), "5");
  EXPECT_NE(value(recorder.sent[0], "58").find("expecting 3 but received 2"), std::string::npos);
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kCommunication);
  EXPECT_EQ(recorder.deliveredIds(), "O1");
}

TEST_F(SessionLayerTest, ResendRequestsAreServedFromTheStore) {
  logOn();  // our Logon was 1
  UniversalMessage first = order("O1");
  UniversalMessage second = order("O2");
  layer().sendApplication(first, now);   // 2
  layer().tick(now + 10s);               // heartbeat 3
  layer().sendApplication(second, now);  // 4
  const std::string originalTime = value(recorder.sent[0], "52");
  recorder.sent.clear();

  receive("2", 2, "7=1|16=0|");
  ASSERT_EQ(recorder.sentTypes(), "4,D,4,D");
  const auto& s = recorder.sent;
  EXPECT_EQ(value(s[0], "34"), "1");  // the Logon: gap filled
  EXPECT_EQ(value(s[0], "123"), "Y");
  EXPECT_EQ(value(s[0], "36"), "2");
  EXPECT_EQ(value(s[1], "34"), "2");
  EXPECT_EQ(value(s[1], "11"), "O1");
  EXPECT_EQ(value(s[1], "43"), "Y");
  EXPECT_EQ(value(s[1], "122"), originalTime);
  EXPECT_EQ(value(s[2], "34"), "3");  // the heartbeat: gap filled
  EXPECT_EQ(value(s[2], "36"), "4");
  EXPECT_EQ(value(s[3], "34"), "4");
  EXPECT_EQ(value(s[3], "11"), "O2");
  EXPECT_EQ(store.nextSenderSeq(), 5u) << "a resend takes no new numbers";

  recorder.sent.clear();
  receive("2", 3, "7=3|16=3|");  // a closed range of administrative messages only
  ASSERT_EQ(recorder.sentTypes(), "4");
  EXPECT_EQ(value(recorder.sent[0], "36"), "4");
}

// To a peer that queues, a long resend goes out in pieces as the peer writes them (memory stays
// bounded), and what the client sends meanwhile waits behind it.
TEST_F(SessionLayerTest, ALongResendIsGivenInPiecesAndNewMessagesWaitBehindIt) {
  settings.heartbeatSeconds = 0;
  recorder.queues = true;
  logOn();  // our Logon was 1
  const std::string padding(4000, 'x');
  constexpr int kOrders = 300;  // about 1.2 MB
  for (int i = 2; i <= kOrders + 1; ++i) {
    UniversalMessage message = order(("O" + std::to_string(i)).c_str());
    message.setValue("58", padding.c_str());
    layer().sendApplication(message, now);
  }
  layer().written(recorder.given, now);
  recorder.sent.clear();
  recorder.given = 0;

  receive("2", 2, "7=1|16=0|");
  const std::size_t firstPiece = recorder.sent.size();
  EXPECT_GT(firstPiece, 10u);
  EXPECT_LT(firstPiece, 150u) << "the whole resend at once";
  UniversalMessage during = order("NEW");
  EXPECT_EQ(layer().sendApplication(during, now), static_cast<std::uint64_t>(kOrders + 2));
  EXPECT_EQ(recorder.sent.size(), firstPiece) << "a new message went out inside the resend";
  EXPECT_EQ(recorder.waiting, 1u) << "held behind the resend and not counted";
  for (int rounds = 0; rounds < 100 && recorder.sent.size() < kOrders + 2u; ++rounds) {
    const std::size_t queued = recorder.given;
    recorder.given = 0;
    layer().written(queued, now);  // the peer wrote it all
  }
  ASSERT_EQ(recorder.sent.size(), kOrders + 2u);  // the Logon's gap fill, the orders, NEW
  EXPECT_EQ(value(recorder.sent[0], "123"), "Y");
  for (int i = 1; i <= kOrders; ++i) {
    const UniversalMessage& resent = recorder.sent[static_cast<std::size_t>(i)];
    ASSERT_EQ(value(resent, "34"), std::to_string(i + 1));
    EXPECT_EQ(value(resent, "43"), "Y");
  }
  EXPECT_EQ(value(recorder.sent.back(), "11"), "NEW");
  EXPECT_EQ(value(recorder.sent.back(), "43"), "");
  layer().written(recorder.given, now);
  EXPECT_EQ(recorder.waiting, 0u);
}

// After a long outage, a reset on logon sends what waited as new messages, read from the store
// and given to a peer that queues in pieces as it writes them, as a resend is: memory stays
// bounded however long the outage. The count of what waits and the store's unsent mark follow
// what is written.
TEST_F(SessionLayerTest, AResetAfterALongOutageSendsWhatWaitedInPieces) {
  settings.heartbeatSeconds = 0;
  settings.resetOnLogon = true;
  recorder.queues = true;
  logOn();
  layer().written(recorder.given, now);  // the Logon
  layer().connectionLost();
  const std::string padding(4000, 'x');
  constexpr std::size_t kOrders = 300;  // about 1.2 MB
  for (std::size_t i = 1; i <= kOrders; ++i) {
    UniversalMessage message = order(("O" + std::to_string(i)).c_str());
    message.setValue("58", padding.c_str());
    layer().sendApplication(message, now);
  }
  EXPECT_EQ(recorder.waiting, kOrders);
  recorder.sent.clear();
  recorder.sizes.clear();
  recorder.given = 0;

  layer().connected(now);
  receive("A", 1, "98=0|108=10|141=Y|");
  const std::size_t firstPiece = recorder.sent.size();
  EXPECT_GT(firstPiece, 10u);
  EXPECT_LT(firstPiece, 150u) << "the whole outage at once";
  EXPECT_EQ(recorder.waiting, kOrders);
  UniversalMessage during = order("NEW");
  EXPECT_EQ(layer().sendApplication(during, now), kOrders + 2);
  EXPECT_EQ(recorder.sent.size(), firstPiece) << "a new message went out ahead of the older";
  EXPECT_EQ(recorder.waiting, kOrders + 1);

  layer().written(recorder.sizes[0] + recorder.sizes[1], now);  // the Logon and O1
  EXPECT_EQ(recorder.waiting, kOrders);
  EXPECT_EQ(store.unsentFrom(), 3u) << "O2 is the first not written";
  std::size_t written = recorder.sizes[0] + recorder.sizes[1];
  for (int rounds = 0; rounds < 100 && recorder.sent.size() < kOrders + 2; ++rounds) {
    const std::size_t given = recorder.given;
    layer().written(given - written, now);
    written = given;
  }
  ASSERT_EQ(recorder.sent.size(), kOrders + 2);  // the Logon, the orders, NEW
  for (std::size_t i = 1; i <= kOrders + 1; ++i) {
    const UniversalMessage& sent = recorder.sent[i];
    ASSERT_EQ(value(sent, "34"), std::to_string(i + 1));
    EXPECT_EQ(value(sent, "11"), i <= kOrders ? "O" + std::to_string(i) : "NEW");
    EXPECT_EQ(value(sent, "43"), "") << "new messages, not possible duplicates";
  }
  layer().written(recorder.given - written, now);
  EXPECT_EQ(recorder.waiting, 0u);
  EXPECT_EQ(store.unsentFrom(), 0u);
}

TEST_F(SessionLayerTest, MessagesSentWithoutAConnectionGoOutByTheNextResend) {
  logOn();
  UniversalMessage first = order("O1");
  layer().sendApplication(first, now);  // 2, sent
  layer().connectionLost();
  UniversalMessage second = order("O2");
  UniversalMessage third = order("O3");
  layer().sendApplication(second, now);  // 3, stored only
  layer().sendApplication(third, now);   // 4, stored only
  recorder.sent.clear();

  layer().connected(now);  // Logon 5
  ASSERT_EQ(recorder.sentTypes(), "A");
  EXPECT_EQ(value(recorder.sent[0], "34"), "5");
  receive("A", 2, "98=0|108=10|");
  receive("2", 3, "7=3|16=0|");
  EXPECT_EQ(recorder.sentTypes(), "A,D,D,4");
  EXPECT_EQ(value(recorder.sent[1], "11"), "O2");
  EXPECT_EQ(value(recorder.sent[2], "11"), "O3");
  EXPECT_EQ(value(recorder.sent[3], "34"), "5");
}

TEST_F(SessionLayerTest, AResetOnLogonSendsWhatWasNotSentAsNewMessages) {
  settings.resetOnLogon = true;
  logOn();
  UniversalMessage first = order("O1");
  layer().sendApplication(first, now);  // 2, sent
  layer().connectionLost();
  UniversalMessage second = order("O2");
  UniversalMessage third = order("O3");
  layer().sendApplication(second, now);  // stored only
  layer().sendApplication(third, now);
  recorder.sent.clear();

  // A first attempt that is never answered must not lose them either.
  layer().connected(now);
  layer().tick(now + settings.logonTimeout);
  ASSERT_TRUE(recorder.dropped);
  recorder.sent.clear();

  layer().connected(now);
  ASSERT_EQ(recorder.sentTypes(), "A");
  EXPECT_EQ(value(recorder.sent[0], "34"), "1");
  EXPECT_EQ(value(recorder.sent[0], "141"), "Y");
  receive("A", 1, "98=0|108=10|141=Y|");
  ASSERT_EQ(recorder.sentTypes(), "A,D,D");
  EXPECT_EQ(value(recorder.sent[1], "11"), "O2");
  EXPECT_EQ(value(recorder.sent[1], "34"), "2");
  EXPECT_EQ(value(recorder.sent[2], "11"), "O3");
  EXPECT_EQ(value(recorder.sent[2], "34"), "3");
  EXPECT_EQ(value(recorder.sent[1], "43"), "") << "new messages, not possible duplicates";
  EXPECT_EQ(store.nextSenderSeq(), 4u);

  // Once out, they are not carried into the next reset.
  layer().connectionLost();
  recorder.sent.clear();
  layer().connected(now);
  receive("A", 1, "98=0|108=10|141=Y|");
  EXPECT_EQ(recorder.sentTypes(), "A");
}

// Without a reset, what the outage left waits for the server's resend request and what was sent
// while the Logon was on its way goes out as new after it, in pieces; a server that goes on
// without asking has the former, and only the latter is still counted and marked unsent.
TEST_F(SessionLayerTest, WhatWasSentDuringTheLogonStaysCountedWhenTheServerHasTheRest) {
  settings.heartbeatSeconds = 0;
  recorder.queues = true;
  logOn();
  layer().written(recorder.given, now);
  layer().connectionLost();
  for (const char* id : {"L1", "L2"}) {
    UniversalMessage message = order(id);
    layer().sendApplication(message, now);  // 2, 3
  }
  recorder.given = 0;
  layer().connected(now);  // Logon 4
  const std::string padding(4000, 'x');
  constexpr std::size_t kDuring = 100;  // about 400 KB
  for (std::size_t i = 1; i <= kDuring; ++i) {
    UniversalMessage message = order(("D" + std::to_string(i)).c_str());
    message.setValue("58", padding.c_str());
    layer().sendApplication(message, now);  // 5 ...
  }
  EXPECT_EQ(recorder.waiting, kDuring + 2);
  receive("A", 2, "98=0|108=10|");
  receive("0", 3);  // on without a resend request: it has L1 and L2
  EXPECT_EQ(recorder.waiting, kDuring);
  EXPECT_EQ(store.unsentFrom(), 5u);
  recorder.sent.clear();
  for (int rounds = 0; rounds < 10 && recorder.waiting != 0; ++rounds) {
    const std::size_t given = recorder.given;
    recorder.given = 0;
    layer().written(given, now);
  }
  EXPECT_EQ(recorder.waiting, 0u);
  EXPECT_EQ(store.unsentFrom(), 0u);
  ASSERT_FALSE(recorder.sent.empty());
  EXPECT_EQ(value(recorder.sent.back(), "11"), "D" + std::to_string(kDuring));
}

// A peer that queues: what it had not written when the connection went (the cut falling inside
// an order) goes out again after the reset as new; what it wrote does not.
TEST_F(SessionLayerTest, AResetOnLogonSendsAgainWhatTheCutLeftUnwritten) {
  settings.resetOnLogon = true;
  recorder.queues = true;
  logOn();
  layer().written(recorder.given, now);  // the Logon
  recorder.sizes.clear();
  for (const char* id : {"O1", "O2", "O3"}) {
    UniversalMessage message = order(id);
    layer().sendApplication(message, now);  // 2, 3, 4
  }
  EXPECT_EQ(store.unsentFrom(), 2u);
  layer().written(recorder.sizes[0] + recorder.sizes[1] / 2, now);  // O1 and half of O2
  EXPECT_EQ(store.unsentFrom(), 3u);
  layer().connectionLost();
  recorder.sent.clear();

  layer().connected(now);
  receive("A", 1, "98=0|108=10|141=Y|");
  ASSERT_EQ(recorder.sentTypes(), "A,D,D");
  EXPECT_EQ(value(recorder.sent[1], "11"), "O2");
  EXPECT_EQ(value(recorder.sent[1], "34"), "2");
  EXPECT_EQ(value(recorder.sent[1], "43"), "");
  EXPECT_EQ(value(recorder.sent[2], "11"), "O3");
  layer().written(recorder.given, now);
  EXPECT_EQ(store.unsentFrom(), 0u) << "all written";
}

// A crash of the process: the store's files are all that is left. What was stored and never
// written, whether the connection was down or the peer had it queued, goes out after the reset.
TEST_F(SessionLayerTest, AfterACrashAResetSendsWhatTheStoreMarksUnsent) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("fix-layer-crash-" + std::to_string(getpid()));
  std::filesystem::remove_all(directory);
  settings.resetOnLogon = true;
  {
    FileStore files(directory.string(), "S");
    recorder.queues = true;
    SessionLayer before(settings, codec, files, recorder, nullptr, &fixedUtc);
    before.connected(now);
    before.received(server("A", 1, "98=0|108=10|141=Y|"), now);
    UniversalMessage first = order("O1");
    UniversalMessage second = order("O2");
    before.sendApplication(first, now);
    before.sendApplication(second, now);
    before.written(recorder.given - recorder.sizes.back(), now);  // O2 still queued
    before.connectionLost();
    UniversalMessage third = order("O3");
    before.sendApplication(third, now);  // stored only
  }                                      // no close, no flush: the process is gone
  {
    FileStore files(directory.string(), "S");
    EXPECT_EQ(files.unsentFrom(), 3u);
    Recorder after(codec);
    SessionLayer restarted(settings, codec, files, after, nullptr, &fixedUtc);
    restarted.connected(now);
    restarted.received(server("A", 1, "98=0|108=10|141=Y|"), now);
    ASSERT_EQ(after.sentTypes(), "A,D,D");
    EXPECT_EQ(value(after.sent[1], "11"), "O2");
    EXPECT_EQ(value(after.sent[1], "34"), "2");
    EXPECT_EQ(value(after.sent[2], "11"), "O3");
    EXPECT_EQ(value(after.sent[2], "34"), "3");
    EXPECT_EQ(files.unsentFrom(), 0u);
  }  // closed first: Windows removes no file that is open
  std::filesystem::remove_all(directory);
}

// The memory store keeps a window: a send that would push a message not yet sent out of it is
// refused before it is numbered, so that the resend after the outage has every one.
TEST_F(SessionLayerTest, AnOutagePastTheMemoryWindowRefusesTheSendInsteadOfLosingIt) {
  MemoryStore small(3, 1u << 20);
  Recorder peer(codec);
  SessionLayer layer(settings, codec, small, peer, nullptr, &fixedUtc);
  layer.connected(now);
  layer.received(server("A", 1, "98=0|108=10|"), now);
  layer.connectionLost();
  for (const char* id : {"O1", "O2", "O3"}) {
    UniversalMessage message = order(id);
    layer.sendApplication(message, now);  // 2, 3, 4
  }
  UniversalMessage fourth = order("O4");
  try {
    layer.sendApplication(fourth, now);
    ADD_FAILURE() << "a fourth message was taken";
  } catch (GenericException* e) {
    EXPECT_NE(dynamic_cast<CommunicationException*>(e), nullptr);
    EXPECT_NE(std::string(e->getMessage()).find("3 messages"), std::string::npos)
        << e->getMessage();
    delete e;
  }
  EXPECT_EQ(small.nextSenderSeq(), 5u) << "the refused one took no number";

  peer.sent.clear();
  layer.connected(now);  // Logon 5
  layer.received(server("A", 2, "98=0|108=10|"), now);
  layer.received(server("2", 3, "7=2|16=0|"), now);
  EXPECT_EQ(peer.sentTypes(), "A,D,D,D,4");
  EXPECT_EQ(peer.deliveredIds(), "");
  UniversalMessage again = order("O4");
  EXPECT_EQ(layer.sendApplication(again, now), 6u) << "taken once the others went out";

  // A server that goes on past the Logon without asking has them already.
  layer.connectionLost();
  for (const char* id : {"O5", "O6"}) {
    UniversalMessage message = order(id);
    layer.sendApplication(message, now);  // 7, 8
  }
  layer.connected(now);  // Logon 9
  layer.received(server("A", 4, "98=0|108=10|"), now);
  layer.received(server("0", 5), now);
  UniversalMessage more = order("O7");
  EXPECT_EQ(layer.sendApplication(more, now), 10u);
  UniversalMessage further = order("O8");
  EXPECT_EQ(layer.sendApplication(further, now), 11u);
}

TEST_F(SessionLayerTest, SequenceResetMovesTheExpectedNumberForwardOnly) {
  logOn();
  receive("4", 99, "36=20|");  // Reset: its own number does not count
  EXPECT_EQ(store.nextTargetSeq(), 20u);
  receive("8", 20, "11=O20|");
  EXPECT_EQ(recorder.deliveredIds(), "O20");
  receive("4", 21, "36=5|");
  ASSERT_EQ(recorder.sentTypes(), "3");
  EXPECT_EQ(value(recorder.sent[0], "45"), "21");
  EXPECT_EQ(store.nextTargetSeq(), 21u);
}

TEST_F(SessionLayerTest, MalformedAndGarbledMessagesAreRejectedOrIgnoredNeverDelivered) {
  logOn();
  // Intact framing but a field without '=': rejected, its number counted.
  layer().received(frame("35=8\x01"
                         "49=SERVER\x01"
                         "56=CLIENT\x01"
                         "34=2\x01"
                         "junk\x01"),
                   now);
  ASSERT_EQ(recorder.sentTypes(), "3");
  EXPECT_EQ(value(recorder.sent[0], "45"), "2");
  EXPECT_EQ(store.nextTargetSeq(), 3u);

  // A wrong checksum: ignored; the gap it leaves is asked for.
  std::string garbled = server("8", 3, "11=O2|");
  garbled[garbled.size() - 2] = garbled[garbled.size() - 2] == '0' ? '1' : '0';
  layer().received(garbled, now);
  EXPECT_EQ(recorder.sentTypes(), "3");
  EXPECT_EQ(recorder.problems.size(), 2u);
  receive("8", 4, "11=O3|");
  EXPECT_EQ(recorder.sentTypes(), "3,2");
  EXPECT_TRUE(recorder.delivered.empty());

  // Another session's message ends this one.
  layer().received(frame("35=0\x01"
                         "49=OTHER\x01"
                         "56=CLIENT\x01"
                         "34=3\x01"),
                   now);
  EXPECT_EQ(recorder.sentTypes(), "3,2,3,5");
  ASSERT_TRUE(recorder.dropped);
  EXPECT_TRUE(recorder.delivered.empty());
}

TEST_F(SessionLayerTest, LogoutHandshake) {
  logOn();
  layer().logout("", now);
  ASSERT_EQ(recorder.sentTypes(), "5");
  EXPECT_EQ(layer().state(), SessionLayer::State::kLogoutSent);
  receive("8", 2, "11=O1|");  // still delivered while the logout is on its way
  receive("5", 3);
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kNone);
  EXPECT_EQ(recorder.deliveredIds(), "O1");

  // Logged out by the server: answered, and the end is a failure for the client.
  recorder.dropped.reset();
  recorder.sent.clear();
  layer().connected(now);
  receive("A", 4, "98=0|108=10|");
  receive("5", 5, "58=maintenance|");
  EXPECT_EQ(recorder.sentTypes(), "A,5");
  ASSERT_TRUE(recorder.dropped);
  EXPECT_EQ(recorder.dropped->first, Failure::kCommunication);
  EXPECT_NE(recorder.dropped->second.find("maintenance"), std::string::npos);
}

}  // namespace
}  // namespace orvo::fix::transport
