/*
 * Loads the certificate and opens the listener on the caller's thread, so the port is known and a
 * client can queue before the constructor returns. One thread then serves a single client, and
 * releases the listener and the TLS context when it is done. The script runs on that thread, so a
 * test should read what the script wrote only after join().
 */
#include "tls_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace orvo::fix::link::testing {

TlsPeer::TlsPeer(const std::string& certificateFile, const std::string& keyFile, Script script,
                 int receiveBuffer) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr ||
      SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("the TLS peer cannot load " + certificateFile);
  }
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Set on the listener, so that the window the client sees is small from the first segment.
  if (receiveBuffer > 0) {
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  // The zeroed address asks for port 0, so the system picks a free one and getsockname() reads
  // back which.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) ::close(listener_);
    SSL_CTX_free(context);
    throw std::runtime_error("the TLS peer cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this, context, script = std::move(script)] { serve(context, script); });
}

TlsPeer::~TlsPeer() {
  join();
}

void TlsPeer::join() {
  // The check lets a test call join() itself and the destructor call it again without effect.
  if (thread_.joinable()) thread_.join();
}

void TlsPeer::serve(SSL_CTX* context, Script script) {
  pollfd waiting{listener_, POLLIN, 0};
  // A bare accept() would block for good without a client, and join() with it; poll() gives up
  // after 10000 ms and leaves fd at -1.
  const int fd = ::poll(&waiting, 1, 10000) == 1 ? ::accept(listener_, nullptr, nullptr) : -1;
  ::close(listener_);
  if (fd >= 0) {
    timeval bound{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) script(ssl);
    SSL_free(ssl);
    ::close(fd);
  }
  SSL_CTX_free(context);
}

}  // namespace orvo::fix::link::testing
