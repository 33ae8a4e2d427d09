// TLS 1.2 or newer with OpenSSL through asio::ssl: the server's certificate checked against the CA
// file or the system's trust store, its name against the host (SNI sent for names).
#include "tls_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "asio/ip/address.hpp"
#include "asio/ssl.hpp"
#include "errors.h"
#include "orvo/exceptions.h"
#include "orvo/platform/win32_names.h"
#include "stream_link.h"

namespace orvo::fix::link {

bool tlsAvailable() noexcept {
  return true;
}

namespace detail {
namespace {

int secureFlag(int verifyError) {
  switch (verifyError) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return SSLHostException::SECURE_FLAG_UNKNOWN_CA;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return SSLHostException::SECURE_FLAG_WRONG_NAME;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return SSLHostException::SECURE_FLAG_EXPIRED;
    case X509_V_ERR_CERT_REVOKED:
      return SSLHostException::SECURE_FLAG_REVOKED;
    case X509_V_ERR_INVALID_PURPOSE:
      return SSLHostException::SECURE_FLAG_WRONG_USAGE;
    default:
      return SSLHostException::SECURE_FLAG_OTHER;
  }
}

// The context outlives the stream: the stream's SSL object calls back into it.
struct TlsStream {
  explicit TlsStream(asio::ip::tcp::socket socket)
      : context(asio::ssl::context::tls_client), tls(std::move(socket), context) {}
  asio::ssl::stream<asio::ip::tcp::socket>& stream() { return tls; }
  asio::ip::tcp::socket& lowest() { return tls.next_layer(); }

  asio::ssl::context context;
  asio::ssl::stream<asio::ip::tcp::socket> tls;
  int flags = 0;  // SSLHostException::SecureFlags the verification found
  bool closed = false;
};

// The server's certificate as a CryptoAPI context (one reference, for the exception), or null.
void* serverCertificate(SSL* ssl) {
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (cert == nullptr) return nullptr;
  unsigned char* der = nullptr;
  int size = i2d_X509(cert, &der);
  X509_free(cert);
  if (size <= 0) return nullptr;
  win32::PCCERT_CONTEXT context = win32::CertCreateCertificateContext(
      win32::X509_ASN_ENCODING, der, static_cast<win32::DWORD>(size));
  OPENSSL_free(der);
  return const_cast<win32::CERT_CONTEXT*>(
      context);  // NOLINT: the exception takes the handle untyped
}

class Handshake final : public TlsClient, public std::enable_shared_from_this<Handshake> {
 public:
  Handshake(asio::ip::tcp::socket socket, const Route& route, LinkInfo info, ConnectHandler done)
      : stream_(std::make_shared<TlsStream>(std::move(socket))),
        route_(route),
        info_(std::move(info)),
        done_(std::move(done)) {}

  // Returns a failure to report at once, else starts the handshake.
  std::unique_ptr<GenericException> start() {
    asio::ssl::context& context = stream_->context;
    SSL_CTX* ctx = context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    std::error_code error;
    if (route_.caFile.empty()) {
      context.set_default_verify_paths(error);
    } else {
      context.load_verify_file(route_.caFile, error);
    }
    if (error) {
      return communicationError("cannot load the trusted authorities" +
                                    (route_.caFile.empty() ? std::string(" of the system")
                                                           : " of \"" + route_.caFile + "\"") +
                                    ": " + error.message(),
                                error.value());
    }
    SSL* ssl = stream_->tls.native_handle();
    // Asio lets OpenSSL free its record buffers whenever they run empty, which costs a pair of
    // large allocations per record: one session's connection keeps them.
    SSL_clear_mode(ssl, SSL_MODE_RELEASE_BUFFERS);
    const std::string& host = route_.server.host;
    std::error_code notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    if (notAnAddress) {
      SSL_set_tlsext_host_name(ssl, host.c_str());  // SNI carries names only
      SSL_set1_host(ssl, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    }
    // Every problem is recorded; only a verifying link stops at one.
    const bool verify = route_.verifyServer;
    int* flags = &stream_->flags;
    stream_->tls.set_verify_mode(asio::ssl::verify_peer);
    stream_->tls.set_verify_callback(
        [verify, flags](bool preverified, asio::ssl::verify_context& ctx) {
          if (!preverified) *flags |= secureFlag(X509_STORE_CTX_get_error(ctx.native_handle()));
          return preverified || !verify;
        });
    auto self = shared_from_this();
    stream_->tls.async_handshake(asio::ssl::stream_base::client,
                                 [self](const std::error_code& e) { self->onHandshake(e); });
    return nullptr;
  }

  void cancel() noexcept override {
    std::error_code ignored;
    stream_->lowest().close(ignored);
  }

 private:
  void onHandshake(const std::error_code& error) {
    if (error) return done_(nullptr, failure(error));
    SSL* ssl = stream_->tls.native_handle();
    info_.secure = true;
    info_.verified = route_.verifyServer;
    info_.unverifiedFlags = route_.verifyServer ? 0 : stream_->flags;
    info_.tlsVersion = SSL_get_version(ssl);
    info_.cipher = SSL_get_cipher_name(ssl);
    done_(std::make_unique<StreamLink<TlsStream>>(stream_, std::move(info_)), nullptr);
  }

  std::unique_ptr<GenericException> failure(const std::error_code& error) {
    const std::string hop = route_.serverHop();
    if (stream_->flags != 0) {
      return std::make_unique<SSLHostException>(
          static_cast<SSLHostException::SecureFlags>(stream_->flags),
          ("the certificate of " + hop + " is " + certificateProblems(stream_->flags)).c_str());
    }
    std::string reason = error == asio::ssl::error::stream_truncated
                             ? std::string("the server closed the connection")
                             : error.message();
    return std::make_unique<SSLCommunicationException>(
        ("TLS handshake with " + hop + " failed: " + reason).c_str(), error.value(),
        serverCertificate(stream_->tls.native_handle()));
  }

  std::shared_ptr<TlsStream> stream_;
  const Route& route_;
  LinkInfo info_;
  ConnectHandler done_;
};

}  // namespace

TlsClient::~TlsClient() = default;

std::shared_ptr<TlsClient> startTls(asio::ip::tcp::socket socket, const Route& route,
                                    const LinkInfo& info, const ConnectHandler& done) {
  auto handshake = std::make_shared<Handshake>(std::move(socket), route, info, done);
  if (std::unique_ptr<GenericException> failure = handshake->start()) {
    handshake->cancel();
    done(nullptr, std::move(failure));
  }
  return handshake;
}

}  // namespace detail
}  // namespace orvo::fix::link
