// The FIX session layer fed what a server might send: after a Logon answer, the input goes to the
// layer in chunks, as a connection hands its bytes over, with time moving on between chunks by an
// amount the chunk's first byte chooses, and the client sending now and then. Whatever
// comes, the layer must neither crash nor deliver a message twice, nor ever move the expected
// sequence number back.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "session/fix_codec.h"
#include "session/message_store.h"
#include "session/session_layer.h"

namespace {

using orvo::fix::transport::Failure;
using orvo::fix::transport::SessionLayer;

class Peer : public orvo::fix::transport::SessionPeer {
 public:
  void transmit(std::string_view) override {}
  void deliver(std::unique_ptr<UniversalMessage> message) override {
    const char* seq = message->getValueString("34");
    // The same number twice at the listener is a duplicate delivered twice.
    if (seq != nullptr && !delivered.insert(seq).second &&
        message->getValueString("U21") == nullptr) {
      __builtin_trap();
    }
  }
  void loggedOn() override {}
  void disconnect(Failure, const std::string&) override { ++drops; }
  void problem(const std::string&) override {}

  std::set<std::string> delivered;
  int drops = 0;
};

std::string withChecksum(std::string message) {
  unsigned sum = 0;
  for (const char c : message) sum += static_cast<unsigned char>(c);
  const unsigned check = sum % 256;
  message += "10=";
  message += static_cast<char>('0' + check / 100);
  message += static_cast<char>('0' + check / 10 % 10);
  message += static_cast<char>('0' + check % 10);
  message += '\x01';
  return message;
}

std::string frame(const std::string& body) {
  return withChecksum(
      "8=FIX.4.4\x01"
      "9=" +
      std::to_string(body.size()) + "\x01" + body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvo::fix::transport::Settings settings;
  settings.senderCompId = "CLIENT";
  settings.targetCompId = "SERVER";
  settings.heartbeatSeconds = 1;
  orvo::fix::transport::FixCodec codec(settings.beginString);
  orvo::fix::transport::MemoryStore store;
  Peer peer;
  SessionLayer layer(settings, codec, store, peer, nullptr);
  SessionLayer::Clock::time_point now{};
  layer.connected(now);
  layer.received(frame("35=A\x01"
                       "49=SERVER\x01"
                       "56=CLIENT\x01"
                       "34=1\x01"
                       "52=20260101-00:00:00.000\x01"
                       "98=0\x01"
                       "108=1\x01"),
                 now);

  // The input goes in as the network would hand it over: in chunks of any size, here 1 to 64
  // bytes as each chunk's first byte says, with time passing between them.
  std::uint64_t expected = store.nextTargetSeq();
  std::size_t at = 0;
  while (at < size && layer.state() != SessionLayer::State::kDisconnected) {
    const unsigned char lead = data[at];
    const std::size_t chunk = std::min<std::size_t>(size - at, 1 + lead % 64);
    layer.received(std::string_view(reinterpret_cast<const char*>(data) + at, chunk), now);
    at += chunk;
    if (store.nextTargetSeq() < expected) __builtin_trap();
    expected = store.nextTargetSeq();
    now += std::chrono::milliseconds(37 * lead);
    layer.tick(now);
    if (lead % 3 == 0 && layer.state() != SessionLayer::State::kDisconnected) {
      UniversalMessage order(nullptr, "D");
      order.setValue("11", "ORDER");
      order.setValue("55", "EUR/USD");
      layer.sendApplication(order, now);
    }
  }
  return 0;
}
