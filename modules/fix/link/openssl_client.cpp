// TLS 1.2 or newer with OpenSSL (driven by TlsChannel): the server's certificate checked against
// the CA file or the system's trust store, its name against the host (SNI sent for names).
#include <memory>

#include "tls_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <new>

#include "asio/ip/address.hpp"
#include "asio/ssl/error.hpp"
#include "errors.h"
#include "openssl_engine.h"
#include "orvo/exceptions.h"
#include "orvo/platform/win32_names.h"
#include "tls_channel.h"

namespace orvo::fix::link {

namespace detail {
namespace {

// Turns one OpenSSL verification error into one flag of the exception. A missing issuer and a
// self-signed certificate both count as an unknown CA, and an error without a case of its own
// becomes SECURE_FLAG_OTHER instead of being dropped.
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

// What verification found, kept with the SSL object (its ex_data) for as long as that lives.
struct Verification {
  bool strict = true;  // a failed check ends the handshake
  int flags = 0;       // SSLHostException::SecureFlags the checks found
};

// OpenSSL calls this while it frees an SSL object. The slot is null when no Verification was
// attached, and deleting null does nothing.
void freeVerification(void* /*parent*/, void* data, CRYPTO_EX_DATA* /*ad*/, int /*index*/,
                      long /*argl*/, void* /*argp*/) {
  delete static_cast<Verification*>(data);
}

// The static registers the slot once for the whole process. A second registration would yield
// another index, under which verificationOf finds nothing.
int verificationIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeVerification);
  return index;
}

Verification* verificationOf(SSL* ssl) {
  return static_cast<Verification*>(SSL_get_ex_data(ssl, verificationIndex()));
}

// Every problem is recorded; only a strict check stops at one.
int onVerify(int preverified, X509_STORE_CTX* store) {
  // The callback gets only the store context; the SSL object hangs on it under an index that
  // OpenSSL reserves for this.
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  Verification* verification = ssl != nullptr ? verificationOf(ssl) : nullptr;
  // Without a record there is no way to tell strict from lenient, so the check fails.
  if (verification == nullptr) return 0;
  // OpenSSL calls back for successes too, and possibly several times per chain. The flags are
  // therefore or-ed: in a lenient check an expired certificate from an unknown issuer leaves both
  // bits set.
  if (preverified == 0) verification->flags |= secureFlag(X509_STORE_CTX_get_error(store));
  // A passed check gives 1. A failed one gives 0 when strict, which ends the handshake, and 1
  // otherwise, which lets OpenSSL go on to the next check.
  return preverified != 0 || !verification->strict ? 1 : 0;
}

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// The last OpenSSL error of this thread, as Asio would report it.
std::error_code lastSslError() {
  // Takes the entry off the thread's queue, so a second call would not see it again.
  const unsigned long code = ERR_get_error();
  // An empty queue must not become code 0, which would read as success.
  if (code == 0) return std::make_error_code(std::errc::not_enough_memory);
  return {static_cast<int>(code), asio::error::get_ssl_category()};
}

// The server's certificate as a CryptoAPI context (one reference, for the exception), or null.
void* serverCertificate(SSL* ssl) {
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (cert == nullptr) return nullptr;
  // Starting from null makes i2d_X509 allocate the buffer, which is why OPENSSL_free has to
  // release it.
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

// The cast holds because start() gives the channel no other engine type. It needs begin() to have
// run.
SSL* sslOf(const TlsChannel& channel) {
  return static_cast<OpenSslEngine&>(channel.engine()).ssl();
}

class Handshake final : public TlsHandshake {
 public:
  using TlsHandshake::TlsHandshake;

  // Reports setup failures by returning them, without calling done_. A null return means the
  // handshake is under way and its outcome arrives through onHandshake.
  std::unique_ptr<GenericException> start() override {
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) return communicationError("cannot set up TLS: " + lastSslError().message(), 0);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION);
    // Errors left by earlier calls on this thread would otherwise be reported as the reason for a
    // failed load.
    ERR_clear_error();
    // A CA file replaces the system's authorities rather than adding to them.
    const int loaded = route_.caFile.empty() ? SSL_CTX_set_default_verify_paths(context.get())
                                             : SSL_CTX_load_verify_locations(
                                                   context.get(), route_.caFile.c_str(), nullptr);
    if (loaded != 1) {
      const std::error_code error = lastSslError();
      return communicationError("cannot load the trusted authorities" +
                                    (route_.caFile.empty() ? std::string(" of the system")
                                                           : " of \"" + route_.caFile + "\"") +
                                    ": " + error.message(),
                                error.value());
    }
    SSL* ssl = SSL_new(context.get());  // holds the context from here on
    auto* verification = new (std::nothrow) Verification;
    if (ssl == nullptr || verification == nullptr ||
        SSL_set_ex_data(ssl, verificationIndex(), verification) != 1) {
      // The SSL object owns the record only after SSL_set_ex_data succeeds, so here it still has
      // to be deleted by hand. Either pointer may be null.
      delete verification;
      SSL_free(ssl);
      return communicationError("cannot set up TLS: " + lastSslError().message(), 0);
    }
    // Has to be set before the handshake runs, as onVerify reads it there.
    verification->strict = route_.verifyServer;
    // The engine owns ssl from here, even if its constructor throws. The raw pointer stays usable
    // for the settings below.
    auto engine = std::make_unique<OpenSslEngine>(ssl);
    const std::string& host = route_.server.host;
    std::error_code notAnAddress;
    // Parsed only to tell a literal from a name. A dotted IPv4 literal leaves the error clear and
    // is matched against the certificate's addresses; a DNS name sets it and is matched as a name.
    asio::ip::make_address(host, notAnAddress);
    if (notAnAddress) {
      SSL_set_tlsext_host_name(ssl, host.c_str());  // SNI carries names only
      SSL_set1_host(ssl, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    }
    // Stays on when verifyServer is false: onVerify then lets the handshake pass but still
    // collects the flags for LinkInfo.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, onVerify);
    begin(std::move(engine));
    return nullptr;
  }

 private:
  void onHandshake(const std::error_code& error) override {
    if (error) return done_(nullptr, failure(error));
    SSL* ssl = sslOf(*channel_);
    info_.secure = true;
    info_.verified = route_.verifyServer;
    // A strict handshake gets here only if no check failed, so there is nothing to report.
    info_.unverifiedFlags = route_.verifyServer ? 0 : verificationOf(ssl)->flags;
    info_.tlsVersion = SSL_get_version(ssl);
    info_.cipher = SSL_get_cipher_name(ssl);
    done_(std::make_unique<TlsLink>(channel_, std::move(info_)), nullptr);
  }

  std::unique_ptr<GenericException> failure(const std::error_code& error) {
    const std::string hop = route_.serverHop();
    SSL* ssl = sslOf(*channel_);
    const int flags = verificationOf(ssl)->flags;
    // Looked at before the error code, because after a strict check OpenSSL's error says only that
    // verification failed, while the flags say why.
    if (flags != 0) {
      return std::make_unique<SSLHostException>(
          static_cast<SSLHostException::SecureFlags>(flags),
          ("the certificate of " + hop + " is " + certificateProblems(flags)).c_str());
    }
    std::string reason = error == asio::error::eof ? std::string("the server closed the connection")
                                                   : error.message();
    // The certificate is null if the connection broke before the server sent one.
    return std::make_unique<SSLCommunicationException>(
        ("TLS handshake with " + hop + " failed: " + reason).c_str(), error.value(),
        serverCertificate(ssl));
  }
};

}  // namespace

// Only builds the object; start() sets the handshake going. The Schannel client defines the same
// function, so a program links one of the two.
std::shared_ptr<TlsHandshake> makeHandshake(asio::ip::tcp::socket socket, const Route& route,
                                            LinkInfo info, ConnectHandler done) {
  return std::make_shared<Handshake>(std::move(socket), route, std::move(info), std::move(done));
}

}  // namespace detail
}  // namespace orvo::fix::link
