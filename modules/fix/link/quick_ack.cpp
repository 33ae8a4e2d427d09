#include "quick_ack.h"

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace orvo::fix::link::detail {

void acknowledgeAtOnce(asio::ip::tcp::socket& socket) noexcept {
#ifdef __linux__
  if (!socket.is_open()) return;
  int on = 1;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)socket;
#endif
}

}  // namespace orvo::fix::link::detail
