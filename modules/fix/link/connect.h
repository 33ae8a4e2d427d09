// Opening a Link (link.h) from a ConParams: plain TCP, TLS, through an HTTP CONNECT or SOCKS5
// proxy, with one deadline for the whole way (name lookup, TCP, proxy handshake, TLS handshake).
//
// What it reads from ConParams: host and port; the secure flag, the CA file path and the optional
// parameter CHECK_SSL_ERROR (verification stays on unless it is "N"); the proxy flag, host, port,
// type ("HTTP" or "SOCKS5"), user and password, the HTTP/1.1 flag and the authentication realm.
// Failures are thrown (or handed to the handler) as the library's exceptions, never naming a
// password:
//   IllegalRequestException*  settings this layer cannot work with (see check());
//   CommunicationException*   a hop cannot be reached, refuses, times out, or breaks the protocol
//                             (the text names the hop: "server h:p", "HTTP proxy h:p", ...);
//   AuthenticationException*  a proxy refuses its credentials, or wants some and has none (407);
//   SSLHostException*         the server's certificate is from an unknown CA, for another name,
//                             expired (the matching SecureFlags);
//   SSLCommunicationException* any other TLS handshake failure, holding the server's certificate
//                             context when the server sent one.
// Ownership: the caller owns the link it gets and every exception it catches (delete it).
// Threads: see each function.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "asio/io_context.hpp"
#include "link.h"

class ConParams;
class GenericException;

namespace orvo::fix::link {

/// True when this build can open TLS connections (every build now: OpenSSL or Schannel).
bool tlsAvailable() noexcept;

/// Throws IllegalRequestException* naming the first setting this layer cannot work with: a
/// missing host or port, an unknown proxy type, a PAC URL, a secure connection where TLS is not
/// available, an unreadable CA file, a CHECK_SSL_ERROR other than Y or N, control characters in
/// a host or proxy user. defaultPort stands in for a port the parameters leave unset (below 1).
void check(const ConParams& params, int defaultPort = 0);

/// Called once when asyncConnect ends: with the link, or with the failure (error non-null, link
/// null). Runs on the io_context's thread.
using ConnectHandler =
    std::function<void(std::unique_ptr<Link> link, std::unique_ptr<GenericException> error)>;

/// A connection on its way; cancel() ends it early (the handler then gets a
/// CommunicationException saying so). Dropping the handle does not cancel.
class ConnectAttempt {
 public:
  virtual ~ConnectAttempt();
  /// Thread rule as for links: on the io_context's thread. Does nothing once the handler ran.
  virtual void cancel() = 0;
};

namespace detail {
struct Route;
}

/// The way to the server that params describe, read and checked once (as check() does, with
/// its exceptions), for every connection of a session: asyncConnect takes it as it is.
using PreparedRoute = std::shared_ptr<const detail::Route>;
PreparedRoute prepareRoute(const ConParams& params, int defaultPort = 0);

/// As the asyncConnect below, along a prepared route; throws nothing of its own.
std::shared_ptr<ConnectAttempt> asyncConnect(asio::io_context& io, const PreparedRoute& route,
                                             std::chrono::milliseconds timeout,
                                             ConnectHandler handler);

/// Starts connecting on io and returns at once; handler gets the outcome on io's thread, never
/// inside this call. params is copied. Throws IllegalRequestException* (as check() does) before
/// starting anything.
std::shared_ptr<ConnectAttempt> asyncConnect(asio::io_context& io, const ConParams& params,
                                             std::chrono::milliseconds timeout,
                                             ConnectHandler handler, int defaultPort = 0);

/// Connects and returns the link, running io on the calling thread until done: call it on the
/// thread that runs io (from one of its handlers, for instance) or while no thread runs io.
/// Other ready handlers of io may run meanwhile. Throws the exceptions listed above.
std::unique_ptr<Link> connect(asio::io_context& io, const ConParams& params,
                              std::chrono::milliseconds timeout, int defaultPort = 0);

/// Throws error as a pointer of its own class (SSLCommunicationException*, CommunicationException*,
/// AuthenticationException*, SSLHostException*, IllegalRequestException*, ...), so that callers
/// catch it by that class. The thrown object is the caller's to delete.
[[noreturn]] void throwAsItsClass(std::unique_ptr<GenericException> error);

}  // namespace orvo::fix::link
