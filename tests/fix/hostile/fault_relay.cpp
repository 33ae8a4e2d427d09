/*
 * One background thread carries the traffic: each pass polls the sockets, applies a pending cut,
 * accepts a waiting connection and pumps the links. Bytes read from one side wait as time-stamped
 * chunks in that direction's queue until their release time, and leave in order. The fault calls
 * only set fields under mutex_, which the loop reads on a later pass, so no other thread touches a
 * socket while the loop runs.
 */
#include "fault_relay.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>

#include "loopback.h"

namespace orvo::fix::transport::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTickMs = 5;                  // the loop's poll: how late a delayed chunk may be
constexpr std::size_t kMaxHeld = 64 << 20;  // a direction reads no more while this much waits

void closeSocket(int& socket) {
  if (socket >= 0) ::close(socket);
  socket = -1;
}

// Both settings matter to timing: a blocking call would hold up every link, with mutex_ held, and
// without TCP_NODELAY the kernel could keep back small chunks.
void setNonBlocking(int socket) {
  ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
  const int one = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

struct FaultRelay::Link {
  struct Chunk {
    Clock::time_point release;
    std::string bytes;
    std::size_t sent = 0;
  };
  struct Direction {
    std::deque<Chunk> queue;
    // Bytes in queue; a partly sent chunk counts in full until it is popped.
    std::size_t held = 0;
    bool ended = false;  // the sending side closed
  };
  int client = -1;
  int server = -1;  // -1 until it reaches the server (held back by a partition)
  Direction up;     // client to server
  Direction down;   // server to client

  ~Link() {
    closeSocket(client);
    closeSocket(server);
  }
};

FaultRelay::FaultRelay(int upstreamPort) : upstreamPort_(upstreamPort) {
  listener_ = listenOnLoopback(port_, "the fault relay");
  thread_ = std::thread([this] { run(); });
}

// The join comes first: after it the loop no longer uses links_ or the listener, so both can go
// without the lock.
FaultRelay::~FaultRelay() {
  stopping_.store(true);
  thread_.join();
  links_.clear();
  closeSocket(listener_);
}

int FaultRelay::open() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(links_.size());
}

// Applies to chunks read from now on; queued ones keep their release time. After a change from 150
// ms to 0, a new chunk still waits behind the older ones, as give looks only at the front.
void FaultRelay::delay(std::chrono::milliseconds each) {
  const std::lock_guard<std::mutex> lock(mutex_);
  delay_ = each;
}

void FaultRelay::stall(bool on) {
  const std::lock_guard<std::mutex> lock(mutex_);
  stalled_ = on;
}

void FaultRelay::drop(bool on) {
  const std::lock_guard<std::mutex> lock(mutex_);
  dropping_ = on;
}

void FaultRelay::cut() {
  const std::lock_guard<std::mutex> lock(mutex_);
  cutPending_ = true;
}

void FaultRelay::partition(std::chrono::milliseconds duration) {
  const std::lock_guard<std::mutex> lock(mutex_);
  partitionUntil_ = Clock::now() + duration;
}

void FaultRelay::acceptOne() {
  const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (socket < 0) return;
  setNonBlocking(socket);
  auto link = std::make_unique<Link>();
  link->client = socket;
  links_.push_back(std::move(link));
  accepted_.fetch_add(1);
}

// Moves what can move on one link; false when the link is done with.
bool FaultRelay::pump(Link& link, Clock::time_point now) {
  const bool partitioned = now < partitionUntil_;
  // The client is accepted even during a partition; what it sends can queue in up, and the server
  // is joined on the first pass after the end.
  if (link.server < 0 && !partitioned) {
    link.server = connectToLoopback(upstreamPort_);
    if (link.server < 0) return false;  // the server is not there: the client sees a close
    setNonBlocking(link.server);
  }
  const auto take = [&](int from, Link::Direction& direction) {
    char buffer[65536];
    // At most 64 reads of 64 KiB, 4 MiB a pass, so one busy link cannot starve the rest. At the
    // held limit the bytes stay in the kernel and TCP slows the sender.
    for (int reads = 0; reads < 64 && from >= 0 && !direction.ended && direction.held < kMaxHeld;
         ++reads) {
      const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      if (n <= 0) {
        direction.ended = true;
      } else if (!dropping_) {
        direction.queue.push_back(
            Link::Chunk{now + delay_, std::string(buffer, static_cast<std::size_t>(n))});
        direction.held += static_cast<std::size_t>(n);
      }
    }
  };
  const auto give = [&](int to, Link::Direction& direction) {
    if (to < 0 || stalled_ || partitioned) return true;
    while (!direction.queue.empty() && direction.queue.front().release <= now) {
      Link::Chunk& chunk = direction.queue.front();
      const ssize_t n = ::send(to, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent,
                               MSG_NOSIGNAL);
      // A full socket buffer is no failure: the chunk stays in front, and a later pass goes on
      // from sent.
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      chunk.sent += static_cast<std::size_t>(n);
      if (chunk.sent < chunk.bytes.size()) return true;
      direction.held -= chunk.bytes.size();
      direction.queue.pop_front();
    }
    return true;
  };
  // Reading before sending lets a chunk without delay leave in the same pass, its release being
  // equal to now.
  take(link.client, link.up);
  take(link.server, link.down);
  if (!give(link.server, link.up) || !give(link.client, link.down)) return false;
  // A side that closed is passed on once what it sent before has gone through.
  return !((link.up.ended && link.up.queue.empty()) ||
           (link.down.ended && link.down.queue.empty()));
}

void FaultRelay::run() {
  while (!stopping_.load()) {
    std::vector<pollfd> watched{{listener_, POLLIN, 0}};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& link : links_) {
        watched.push_back({link->client, POLLIN, 0});
        if (link->server >= 0) watched.push_back({link->server, POLLIN, 0});
      }
    }
    ::poll(watched.data(), watched.size(), kTickMs);
    const Clock::time_point now = Clock::now();
    const std::lock_guard<std::mutex> lock(mutex_);
    // Done before acceptOne, so a connection still waiting in the backlog outlives the cut.
    if (cutPending_) {
      links_.clear();
      cutPending_ = false;
    }
    if ((watched[0].revents & POLLIN) != 0) acceptOne();
    // Every link is pumped whatever poll reported, because a delayed chunk falls due without any
    // socket event.
    links_.erase(
        std::remove_if(links_.begin(), links_.end(),
                       [&](const std::unique_ptr<Link>& link) { return !pump(*link, now); }),
        links_.end());
  }
}

}  // namespace orvo::fix::transport::test
