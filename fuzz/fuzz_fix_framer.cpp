// Frames the input as a byte stream twice: fed whole, and fed in chunks whose sizes the first
// bytes choose. Both must hand out the same messages and errors at the same stream offsets
// (resyncing after each error), and every message handed out must pass check_frame alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvo/fix/framer.h"

namespace {

struct Event {
  int status;
  std::string bytes;  // the message; empty for an error
  int error;
  std::uint64_t at;
  bool operator==(const Event& o) const {
    return status == o.status && bytes == o.bytes && error == o.error && at == o.at;
  }
};

void drain(orvo::fix::Framer& framer, std::vector<Event>& events) {
  using orvo::fix::FrameStatus;
  for (int guard = 0; guard < 100000; ++guard) {
    const orvo::fix::FrameEvent e = framer.next();
    if (e.status == FrameStatus::need_more) return;
    if (e.status == FrameStatus::message) {
      std::size_t size = 0;
      if (!orvo::fix::check_frame(e.bytes, size) || size != e.bytes.size()) __builtin_trap();
      events.push_back(Event{1, std::string(e.bytes), 0, e.stream_offset});
    } else {
      events.push_back(Event{2, std::string(), static_cast<int>(e.error.error),
                             e.stream_offset + e.error.offset});
      framer.resync();
    }
  }
  __builtin_trap();  // the framer must need more input at some point
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step_a = data[0] % 64 + 1;
  const std::size_t step_b = data[1] % 7 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<Event> whole;
  orvo::fix::Framer one(4096);
  one.feed(stream);
  drain(one, whole);

  std::vector<Event> chunked;
  orvo::fix::Framer many(4096);
  std::size_t at = 0;
  for (bool odd = false; at < stream.size(); odd = !odd) {
    const std::size_t n = std::min(odd ? step_b : step_a, stream.size() - at);
    many.feed(stream.substr(at, n));
    at += n;
    drain(many, chunked);
  }
  // What a framer decides depends on the bytes, never on how they were split.
  if (whole != chunked) __builtin_trap();
  if (one.stream_offset() + one.buffered() != stream.size()) __builtin_trap();
  return 0;
}
