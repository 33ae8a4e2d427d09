/*
 * Plays a scripted FIX server: one thread accepts a client and runs the script on its connection
 * to the end before accepting the next. Input goes from the socket through the framer into
 * received_, from which next and expect hand out messages by the index handed_; output is built
 * with its length and checksum, or written raw. Waits for the socket are cut into slices so that
 * the shared stopping_ flag is noticed. A connection has no lock, so it belongs to the script's
 * thread.
 */
#include "hostile_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "loopback.h"
#include "orvo/fix/field_reader.h"
#include "orvo/fix/timestamp.h"

namespace orvo::fix::transport::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlice = std::chrono::milliseconds(50);  // how often a wait looks at the stop

// Waits at most one slice, so 0 may mean only that the slice is over, and callers must check the
// clock themselves. With 2 s left it waits 50 ms; with the deadline past it polls once with 0,
// since a negative timeout would wait without end.
int pollFor(int socket, short events, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd p{socket, events, 0};
  const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, kSlice.count()));
  return ::poll(&p, 1, ms);
}

// FIX's checksum is the sum of all bytes before tag 10, SOH included, modulo 256 in three digits:
// a sum of 1290 gives 10=010. The unsigned cast keeps bytes above 127 from counting as negative.
std::string withTrailer(std::string message) {
  unsigned sum = 0;
  for (const char c : message) sum += static_cast<unsigned char>(c);
  char trailer[16];
  std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
  return message + trailer;
}

}  // namespace

long residentKb() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// ---------------------------------------------------------------- HostileConnection

HostileConnection::HostileConnection(int socket, const std::atomic<bool>& stopping)
    : socket_(socket), stopping_(stopping) {
  const int one = 1;
  ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

HostileConnection::~HostileConnection() {
  close();
}

void HostileConnection::close() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

// Does one successful read at most. The result data means that bytes came, not that a message is
// complete, so callers loop; closed also stands for the server's stop.
HostileConnection::Read HostileConnection::readSome(Clock::time_point deadline) {
  while (socket_ >= 0 && !stopping_.load()) {
    const int ready = pollFor(socket_, POLLIN, deadline);
    if (ready < 0 && errno != EINTR) return Read::closed;
    if (ready > 0) {
      char buffer[65536];
      const ssize_t n = ::read(socket_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Read::closed;
      framer_.feed(buffer, static_cast<std::size_t>(n));
      for (FrameEvent e = framer_.next(); e.status != FrameStatus::need_more; e = framer_.next()) {
        if (e.status == FrameStatus::error) {
          framer_.resync();
          continue;
        }
        ClientMessage m;
        m.wire.assign(e.bytes);
        FieldReader reader(m.wire);
        for (FieldView f; reader.next(f);) m.fields[f.tag] = std::string(f.value);
        received_.push_back(std::move(m));
      }
      return Read::data;
    }
    if (Clock::now() >= deadline) return Read::timeout;
  }
  return Read::closed;
}

// Messages gathered earlier, by pause for example, are handed out first, even after the client has
// closed.
std::optional<ClientMessage> HostileConnection::next(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (handed_ == received_.size()) {
    if (readSome(deadline) != Read::data) return std::nullopt;
  }
  return received_[handed_++];
}

std::optional<ClientMessage> HostileConnection::expect(const std::string& type,
                                                       std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Messages of other types are used up here: a later expect will not return them, though
    // received() still lists them.
    std::optional<ClientMessage> m = next(std::max(left, std::chrono::milliseconds(0)));
    if (!m || m->type() == type) return m;
  }
}

std::string serverMessage(const std::string& type, const std::string& fields, std::uint64_t seq,
                          const std::string& sender, const std::string& target) {
  char time[kTimestampBufferSize];
  format_timestamp(now(), TimePrecision::milliseconds, time, sizeof time);
  std::string body = "35=" + type + "|49=" + sender + "|56=" + target +
                     "|34=" + std::to_string(seq) + "|52=" + time + "|" + fields;
  // fields must end in '|', or its last value runs into the 10= of the trailer.
  std::replace(body.begin(), body.end(), '|', '\x01');
  // The literal is split after \x01 because the hex escape would swallow the 9 that follows. The
  // length runs from 35= to the SOH before 10=.
  return withTrailer(
      "8=FIX.4.4\x01"
      "9=" +
      std::to_string(body.size()) + "\x01" + body);
}

// The number is used up even if the message is never sent, which leaves a gap; an explicit 1 makes
// the next 2.
std::string HostileConnection::build(const std::string& type, const std::string& fields,
                                     std::optional<std::uint64_t> seq) {
  const std::uint64_t number = seq.value_or(nextSeq);
  nextSeq = number + 1;
  return serverMessage(type, fields, number, senderCompId, targetCompId);
}

void HostileConnection::send(const std::string& type, const std::string& fields,
                             std::optional<std::uint64_t> seq) {
  sendRaw(build(type, fields, seq));
}

bool HostileConnection::sendRaw(std::string_view bytes, std::size_t perWrite) {
  const std::size_t step = perWrite == 0 ? bytes.size() : perWrite;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (socket_ < 0 || stopping_.load() || Clock::now() >= deadline) return false;
    if (pollFor(socket_, POLLOUT, deadline) <= 0) continue;
    const ssize_t n =
        ::send(socket_, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void HostileConnection::pause(std::chrono::milliseconds duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  while (Clock::now() < deadline) {
    if (readSome(deadline) == Read::closed) {
      // After a close readSome returns at once, so the rest of the pause is slept through in
      // slices instead of spinning.
      std::this_thread::sleep_until(std::min(deadline, Clock::now() + kSlice));
      if (stopping_.load()) return;
    }
  }
}

void HostileConnection::shutdownWrite() {
  if (socket_ >= 0) ::shutdown(socket_, SHUT_WR);
}

bool HostileConnection::waitForClose(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const Read r = readSome(deadline);
    // readSome reports a stop as closed as well, and that is not the client's doing.
    if (r == Read::closed) return !stopping_.load();
    if (r == Read::timeout) return false;
  }
}

// ---------------------------------------------------------------- HostileServer

HostileServer::HostileServer(Script script) : script_(std::move(script)) {
  listener_ = listenOnLoopback(port_, "the hostile server");
  thread_ = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
  stopping_.store(true);
  thread_.join();
  ::close(listener_);
}

void HostileServer::serve() {
  while (!stopping_.load()) {
    if (pollFor(listener_, POLLIN, Clock::now() + kSlice) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    connections_.fetch_add(1);
    HostileConnection connection(socket, stopping_);
    // An exception leaving the script would end the process, as nothing on this thread catches it.
    script_(connection);
  }
}

}  // namespace orvo::fix::transport::test
