// The memory a resend of a million stored messages takes: the session layer (the module's, with
// its FIX codec and a file store of 1,000,000 orders) serving a ResendRequest for all of them to
// a peer that keeps what it is given until it is written, as the module's connection does.
//
//   resend/pieces  the peer queues and reports each write (the module today): the layer gives
//                  the resend in pieces as they are written
//   resend/whole   the peer takes every transmit at once (the layer's way before the pieces),
//                  holding it all as the connection's queue did
//   reset/pieces   an outage of a million orders with FIX_RESET_ON_LOGON=Y: the logon resets
//                  the store, keeping the orders, and sends them again as new messages to a peer
//                  that queues
// Counters: peak_mb (the process's peak resident memory during the resend or the reset's logon
// and sending, above its resident memory before it), queued_mb_max (the most the peer held at
// once), messages (sent). ORVO_RESEND_MESSAGES sets another count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <orvo/fix/timestamp.h>
#include <orvo/orvo.h>

#include "fix/new_order.h"
#include "session/fix_codec.h"
#include "session/message_store.h"
#include "session/session_layer.h"

namespace {

using orvo::fix::transport::FileStore;
using orvo::fix::transport::FixCodec;
using orvo::fix::transport::SessionLayer;
using orvo::fix::transport::SessionPeer;
using orvo::fix::transport::Settings;

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// Keeps what it is given, like the connection's queue; counts the resent messages.
class QueueingPeer : public SessionPeer {
 public:
  explicit QueueingPeer(bool queues) : queues_(queues) {}
  void transmit(std::string_view wire) override {
    queued.append(wire.data(), wire.size());
    if (queued.size() > most) most = queued.size();
    ++transmits;
  }
  bool queuesWrites() const override { return queues_; }
  void deliver(std::unique_ptr<UniversalMessage> /*message*/) override {}
  void loggedOn() override {}
  void disconnect(orvo::fix::transport::Failure /*failure*/, const std::string& /*why*/) override {}
  void problem(const std::string& /*reason*/) override {}

  std::string queued;
  std::size_t most = 0;
  long transmits = 0;

 private:
  bool queues_;
};

std::string serverMessage(const std::string& type, std::uint64_t seq, const std::string& fields) {
  std::string body = "35=" + type + "\x01" + "49=EXCH\x01" + "56=C1\x01" +
                     "34=" + std::to_string(seq) + "\x01" + "52=20260101-00:00:00.000\x01" + fields;
  std::string message =
      "8=FIX.4.4\x01" + std::string("9=") + std::to_string(body.size()) + "\x01" + body;
  unsigned sum = 0;
  for (const char c : message) sum += static_cast<unsigned char>(c);
  char trailer[16];
  std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
  return message + trailer;
}

enum class Case { kResendInPieces, kResendWhole, kReset };

// Resident memory now, after the peak is set back to it.
long residentFromHere() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusKb("VmRSS:");
}

// What the peer is given, written in full, until nothing more comes.
void writeAll(SessionLayer& layer, QueueingPeer& peer, SessionLayer::Clock::time_point now) {
  while (!peer.queued.empty()) {
    const std::size_t queued = peer.queued.size();
    peer.queued.clear();
    layer.written(queued, now);  // all of it reached the socket
  }
}

void resend(benchmark::State& state, Case which) {
  const char* text = std::getenv("ORVO_RESEND_MESSAGES");
  const long messages = text != nullptr ? std::atol(text) : 1000000;
  const bool pieces = which != Case::kResendWhole;
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("orvo-resend-" + std::to_string(::getpid()));
  for (auto _ : state) {
    std::filesystem::remove_all(directory);
    Settings settings;
    settings.senderCompId = "C1";
    settings.targetCompId = "EXCH";
    settings.heartbeatSeconds = 0;
    settings.resetOnLogon = which == Case::kReset;
    FixCodec codec(settings.beginString);
    FileStore store(directory.string(), "S");
    QueueingPeer peer(pieces);
    SessionLayer layer(settings, codec, store, peer, nullptr);
    const auto now = SessionLayer::Clock::now();
    layer.connected(now);
    layer.received(serverMessage("A", 1,
                                 "98=0\x01"
                                 "108=0\x01"),
                   now);
    layer.written(peer.queued.size(), now);
    peer.queued.clear();
    layer.connectionLost();
    for (long i = 0; i < messages; ++i) {
      UniversalMessage order = orvo_bench::newOrderSingle("R" + std::to_string(i));
      layer.sendApplication(order, now);
    }
    long before = 0;
    if (which == Case::kReset) {
      // The peak from the reset on: the logon keeps the orders and sends them as new.
      before = residentFromHere();
      peer.most = 0;
      peer.transmits = 0;
      layer.connected(now);
      layer.received(serverMessage("A", 1,
                                   "98=0\x01"
                                   "108=0\x01"
                                   "141=Y\x01"),
                     now);
      writeAll(layer, peer, now);
      state.counters["peak_mb"] = static_cast<double>(statusKb("VmHWM:") - before) / 1024;
      state.counters["queued_mb_max"] = static_cast<double>(peer.most) / (1024 * 1024);
      state.counters["messages"] = static_cast<double>(peer.transmits);
      continue;
    }
    layer.connected(now);
    layer.received(serverMessage("A", 2,
                                 "98=0\x01"
                                 "108=0\x01"),
                   now);
    peer.most = 0;
    peer.transmits = 0;
    // The peak from here on: VmHWM starts again at the resident memory now.
    before = residentFromHere();
    layer.received(serverMessage("2", 3,
                                 "7=1\x01"
                                 "16=0\x01"),
                   now);
    writeAll(layer, peer, now);
    state.counters["peak_mb"] = static_cast<double>(statusKb("VmHWM:") - before) / 1024;
    state.counters["queued_mb_max"] = static_cast<double>(peer.most) / (1024 * 1024);
    state.counters["messages"] = static_cast<double>(peer.transmits);
  }
  std::filesystem::remove_all(directory);
}

BENCHMARK_CAPTURE(resend, pieces, Case::kResendInPieces)
    ->Name("resend/pieces")
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(resend, whole, Case::kResendWhole)
    ->Name("resend/whole")
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(resend, reset, Case::kReset)->Name("reset/pieces")->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
