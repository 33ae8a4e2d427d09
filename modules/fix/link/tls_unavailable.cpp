// Builds without OpenSSL (the Windows build for now): check() refuses secure parameters, so
// startTls is never reached; it still fails cleanly if it is.
#include "connect.h"
#include "errors.h"
#include "orvo/exceptions.h"
#include "tls_client.h"

namespace orvo::fix::link {

bool tlsAvailable() noexcept {
  return false;
}

namespace detail {

TlsClient::~TlsClient() = default;

std::shared_ptr<TlsClient> startTls(asio::ip::tcp::socket socket, const Route& /*route*/,
                                    const LinkInfo& /*info*/, const ConnectHandler& done) {
  std::error_code ignored;
  socket.close(ignored);
  done(nullptr, communicationError("secure connections (TLS) are not available in this build", 0));
  return nullptr;
}

}  // namespace detail
}  // namespace orvo::fix::link
