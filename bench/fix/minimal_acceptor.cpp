// orvo_bench_fix_acceptor: the least a FIX 4.4 acceptor can do for the session benchmarks, so
// that its own cost stays out of the ratios. One thread, one epoll set, any number of
// connections; for each it answers a Logon with a Logon (ResetSeqNumFlag echoed), a TestRequest
// with a Heartbeat, a Logout with a Logout, and a NewOrderSingle with two ExecutionReports (New,
// then the fill) made from precomputed parts, with their own MsgSeqNum, BodyLength and CheckSum.
// Everything else is read and dropped; nothing is checked.
//
//   orvo_bench_fix_acceptor [--port N]     prints "port N" once it listens; SIGTERM ends it
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

#include <orvo/fix/framer.h>

namespace {

volatile std::sig_atomic_t stopping = 0;

// The value of tag in a framed message, empty when absent.
std::string_view field(std::string_view message, std::string_view tag) {
  std::size_t at = 0;
  while ((at = message.find(tag, at)) != std::string_view::npos) {
    const bool starts = at == 0 || message[at - 1] == '\x01';
    const std::size_t value = at + tag.size();
    if (starts && value < message.size() && message[value] == '=') {
      const std::size_t end = message.find('\x01', value + 1);
      return message.substr(value + 1, end == std::string_view::npos ? end : end - value - 1);
    }
    at = value;
  }
  return {};
}

// UTC now as SendingTime, made again once a second.
const std::string& sendingTime() {
  static std::time_t made = 0;
  static std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != made) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H:%M:%S.000", &utc);
    text = buffer;
    made = now;
  }
  return text;
}

// What the two reports of an order hold besides the header and the order's own ClOrdID.
const std::string kNewTail =
    "\x01"
    "17=N\x01"
    "150=0\x01"
    "39=0\x01"
    "55=EUR/USD\x01"
    "54=1\x01"
    "38=1000\x01"
    "151=1000\x01"
    "14=0\x01"
    "6=0\x01";
const std::string kFillTail =
    "\x01"
    "17=F\x01"
    "150=F\x01"
    "39=2\x01"
    "55=EUR/USD\x01"
    "54=1\x01"
    "38=1000\x01"
    "32=1000\x01"
    "31=1.25\x01"
    "151=0\x01"
    "14=1000\x01"
    "6=1.25\x01";

class Connection {
 public:
  explicit Connection(int socket) : socket_(socket) {}

  // Reads what is there and answers it; false when the connection is over.
  bool readable() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got == 0) return false;
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return false;
      }
      framer_.feed(buffer, static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) < sizeof buffer) break;
    }
    for (;;) {
      const orvo::fix::FrameEvent event = framer_.next();
      if (event.status == orvo::fix::FrameStatus::need_more) break;
      if (event.status == orvo::fix::FrameStatus::error) {
        framer_.resync();
        continue;
      }
      answer(event.bytes);
    }
    return flush();
  }

  // Writes what is pending, waiting while the socket is full; false when the connection broke.
  bool flush() {
    std::size_t at = 0;
    while (at < out_.size()) {
      const ssize_t done = ::send(socket_, out_.data() + at, out_.size() - at, MSG_NOSIGNAL);
      if (done >= 0) {
        at += static_cast<std::size_t>(done);
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd writable{socket_, POLLOUT, 0};
      ::poll(&writable, 1, 100);
    }
    out_.clear();
    return true;
  }

  int socket() const { return socket_; }

 private:
  void answer(std::string_view message) {
    const std::string_view type = field(message, "35");
    if (type == "A") {
      sender_ = std::string(field(message, "56"));
      target_ = std::string(field(message, "49"));
      if (field(message, "141") == "Y") next_ = 1;
      std::string rest =
          "\x01"
          "98=0\x01"
          "108=";
      rest += field(message, "108");
      rest += '\x01';
      if (field(message, "141") == "Y") rest += "141=Y\x01";
      emit("A", rest);
    } else if (type == "D") {
      const std::string_view id = field(message, "11");
      std::string clOrdId =
          "\x01"
          "37=O-";
      clOrdId += id;
      clOrdId +=
          "\x01"
          "11=";
      clOrdId += id;
      emit("8", clOrdId + kNewTail);
      emit("8", clOrdId + kFillTail);
    } else if (type == "1") {
      std::string rest =
          "\x01"
          "112=";
      rest += field(message, "112");
      rest += '\x01';
      emit("0", rest);
    } else if (type == "5") {
      emit("5", "\x01");
    }
  }

  // Appends one message: the header made here, then rest (which starts after SendingTime's
  // value, with its SOH).
  void emit(const char* type, const std::string& rest) {
    std::string body = "35=";
    body += type;
    body +=
        "\x01"
        "49=";
    body += sender_;
    body +=
        "\x01"
        "56=";
    body += target_;
    body +=
        "\x01"
        "34=";
    body += std::to_string(next_++);
    body +=
        "\x01"
        "52=";
    body += sendingTime();
    body += rest;
    std::string message =
        "8=FIX.4.4\x01"
        "9=";
    message += std::to_string(body.size());
    message += '\x01';
    message += body;
    unsigned sum = 0;
    for (const char c : message) sum += static_cast<unsigned char>(c);
    char trailer[16];
    std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
    message += trailer;
    out_ += message;
  }

  int socket_;
  orvo::fix::Framer framer_;
  std::string out_;
  std::string sender_ = "EXCH";
  std::string target_;
  unsigned long next_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
  }
  std::signal(SIGTERM, [](int) { stopping = 1; });
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1024) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("orvo_bench_fix_acceptor");
    return 1;
  }
  std::printf("port %d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  const int events = ::epoll_create1(0);
  epoll_event listening{};
  listening.events = EPOLLIN;
  listening.data.fd = listener;
  ::epoll_ctl(events, EPOLL_CTL_ADD, listener, &listening);
  std::map<int, Connection> connections;
  while (stopping == 0) {
    epoll_event ready_events[256];
    const int ready = ::epoll_wait(events, ready_events, 256, 500);
    for (int i = 0; i < ready; ++i) {
      const int fd = ready_events[i].data.fd;
      if (fd == listener) {
        for (int client; (client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
          ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          epoll_event watch{};
          watch.events = EPOLLIN;  // level-triggered: one read per readiness, no retry
          watch.data.fd = client;
          ::epoll_ctl(events, EPOLL_CTL_ADD, client, &watch);
          connections.emplace(client, Connection(client));
        }
        continue;
      }
      const auto found = connections.find(fd);
      if (found == connections.end()) continue;
      if (!found->second.readable()) {
        ::epoll_ctl(events, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        connections.erase(found);
      }
    }
  }
  for (auto& [fd, connection] : connections) ::close(fd);
  ::close(events);
  ::close(listener);
  return 0;
}
