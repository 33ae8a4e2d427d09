// Plain POSIX sockets on 127.0.0.1 for the hostile peers.
#pragma once

namespace orvo::fix::transport::test {

// A listening socket on a port from binding port 0, which goes into port. Throws
// std::runtime_error naming who (for the message) when it cannot.
int listenOnLoopback(int& port, const char* who);
// A socket connected to port, or -1.
int connectToLoopback(int port);

}  // namespace orvo::fix::transport::test
