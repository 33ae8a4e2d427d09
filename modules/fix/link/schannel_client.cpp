// TLS 1.2 or newer with Schannel (driven by TlsChannel): the server's certificate checked against
// the CA file or the system's trust store once the handshake is done, its name against the host
// (SNI sent for names only), the negotiated protocol checked against the minimum, whatever the
// system would allow.
#include <winsock2.h>  // before windows.h, as Asio wants

#include <windows.h>

#include <wincrypt.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "asio/ip/address.hpp"
#include "errors.h"
#include "orvo/exceptions.h"
#include "schannel_engine.h"
#include "tls_channel.h"
#include "tls_client.h"

namespace orvo::fix::link {

namespace detail {
namespace {

struct StoreClose {
  void operator()(HCERTSTORE store) const { ::CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;
// unique_ptr does not call its deleter on null, so a null ChainEngine can stand for the system's
// own engine.
struct EngineFree {
  void operator()(HCERTCHAINENGINE engine) const { ::CertFreeCertificateChainEngine(engine); }
};
using ChainEngine = std::unique_ptr<void, EngineFree>;
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { ::CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;
struct CertFree {
  void operator()(PCCERT_CONTEXT cert) const { ::CertFreeCertificateContext(cert); }
};
using Cert = std::unique_ptr<const CERT_CONTEXT, CertFree>;

// Call it straight after the failing function, as later system calls may overwrite the thread's
// error code.
std::string lastError() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category()).message();
}

// The certificates of a PEM file in a store of their own; null with why when there are none.
Store loadAuthorities(const std::string& path, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened sets the fail bit without end of file. An empty file passes here
  // and is refused below for holding no certificate.
  if (!file && !file.eof()) {
    why = "cannot read it";
    return nullptr;
  }
  // A memory store starts empty and leaves the system's stores untouched.
  Store store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) {
    why = lastError();
    return nullptr;
  }
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
    const std::size_t end = text.find(kEnd, at);
    // A block without its end marker ends the scan; certificates found before it still count.
    if (end == std::string::npos) break;
    const std::string block = text.substr(at, end + kEnd.size() - at);
    // Moves on before anything can fail. Otherwise the continue below would find the same begin
    // marker again, without end.
    at = end;
    DWORD size = 0;
    // The first call has no buffer and only asks for the size. A block that does not decode is
    // skipped, not fatal.
    if (!::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    // The second call decodes and sets size to the bytes written. Replacing an existing entry lets
    // a certificate that appears twice in the file pass without an error.
    if (::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                               CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) &&
        ::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size,
                                           CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      ++added;
    }
  }
  // Only a file without one usable certificate is refused: with three blocks of which one is
  // damaged, added is 2 and the store is used.
  if (added == 0) {
    why = "it holds no PEM certificate";
    return nullptr;
  }
  return store;
}

// A chain engine that trusts the given roots only.
ChainEngine exclusiveEngine(HCERTSTORE roots, std::string& why) {
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The Windows 7 layout, which ends after the exclusive stores: Windows takes it as well as its
  // later, longer one, Wine 8 takes only this one.
  config.cbSize = static_cast<DWORD>(offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) +
                                     sizeof config.hExclusiveTrustedPeople);
  // An exclusive root store takes the place of the system's roots, so a chain ending in a root
  // that Windows trusts but the file lacks counts as untrusted.
  config.hExclusiveRoot = roots;
  HCERTCHAINENGINE engine = nullptr;
  if (::CertCreateCertificateChainEngine(&config, &engine)) return ChainEngine(engine);
  why = lastError();
  return nullptr;
}

// Whether the certificate names the address among its subject alternative names (Schannel's own
// name check leaves addresses to the caller on some systems).
bool namesAddress(PCCERT_CONTEXT cert, const asio::ip::address& address) {
  // The address in network byte order, 4 bytes for IPv4 and 16 for IPv6, the form in which a
  // certificate stores it.
  std::vector<unsigned char> wanted;
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    wanted.assign(bytes.begin(), bytes.end());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    wanted.assign(bytes.begin(), bytes.end());
  }
  const CERT_INFO* info = cert->pCertInfo;
  const CERT_EXTENSION* extension =
      ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  // No alternative names means no match; the subject's common name is not consulted.
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  // With the allocation flag the decoder returns the list and all it points to as one block, which
  // LocalFree releases. The loop below therefore ends through its condition and not by returning.
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    // The length is compared before the bytes, which keeps std::equal within a shorter entry and
    // an IPv4 address from matching the start of an IPv6 one.
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
            entry.IPAddress.cbData == wanted.size() &&
            std::equal(wanted.begin(), wanted.end(), entry.IPAddress.pbData);
  }
  ::LocalFree(names);
  return found;
}

// Whether the chain's leaf is for the DNS name, by the system's rules (wildcards included), every
// other problem left to the chain's status.
bool namesHost(PCCERT_CHAIN_CONTEXT chain, const std::string& host) {
  std::wstring wide(host.begin(), host.end());  // a checked host name is ASCII
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA extra{};
  extra.cbSize = sizeof extra;
  extra.dwAuthType = AUTHTYPE_SERVER;
  extra.fdwChecks = 0x80 | 0x100 | 0x200 | 0x2000;  // ignore revocation, CA, usage, dates
  // Points into wide, which has to outlive the policy call.
  extra.pwszServerName = wide.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags =
      CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS | CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG |
      CERT_CHAIN_POLICY_IGNORE_WRONG_USAGE_FLAG | CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  policy.pvExtraPolicyPara = &extra;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The return value only tells whether the policy could be evaluated; the verdict is in
  // status.dwError. When it could not, the name counts as not matching.
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
    return false;
  }
  // Any other error is ignored here, because certificateFlags reads those problems from the
  // chain's trust status.
  return static_cast<HRESULT>(status.dwError) != CERT_E_CN_NO_MATCH;
}

// SSLHostException::SecureFlags for what is wrong with the server's certificate; 0 when nothing.
int certificateFlags(PCCERT_CONTEXT cert, HCERTCHAINENGINE engine, const std::string& host) {
  LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  // Asks for a chain valid for server authentication. One that is not still gets built, with
  // CERT_TRUST_IS_NOT_VALID_FOR_USAGE in its status.
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
  PCCERT_CHAIN_CONTEXT got = nullptr;
  // Succeeds for bad chains too, whose problems show in TrustStatus; it fails only when no chain
  // context could be produced. A null engine means the system's default one. The certificate's own
  // store supplies the intermediates that the server sent.
  if (!::CertGetCertificateChain(engine, cert, nullptr, cert->hCertStore, &para, 0, nullptr,
                                 &got)) {
    return SSLHostException::SECURE_FLAG_OTHER;
  }
  const Chain chain(got);
  const DWORD status = chain->TrustStatus.dwErrorStatus;
  int flags = 0;
  // The tests are independent, so problems add up: an expired certificate from an unknown issuer
  // gives UNKNOWN_CA and EXPIRED together. A partial chain is one whose issuer was not found.
  if ((status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) != 0) {
    flags |= SSLHostException::SECURE_FLAG_UNKNOWN_CA;
  }
  if ((status & CERT_TRUST_IS_NOT_TIME_VALID) != 0) flags |= SSLHostException::SECURE_FLAG_EXPIRED;
  if ((status & CERT_TRUST_IS_REVOKED) != 0) flags |= SSLHostException::SECURE_FLAG_REVOKED;
  if ((status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) {
    flags |= SSLHostException::SECURE_FLAG_WRONG_USAGE;
  }
  // Defects without a flag of their own are gathered under SECURE_FLAG_OTHER, so that they still
  // make the result nonzero.
  const DWORD other = CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC |
                      CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_POLICY_CONSTRAINTS |
                      CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS;
  if ((status & other) != 0) flags |= SSLHostException::SECURE_FLAG_OTHER;

  std::error_code notAnAddress;
  const asio::ip::address address = asio::ip::make_address(host, notAnAddress);
  // A host that parses as an address is compared with the certificate's address entries, anything
  // else by the DNS rules.
  const bool named = notAnAddress ? namesHost(chain.get(), host) : namesAddress(cert, address);
  if (!named) flags |= SSLHostException::SECURE_FLAG_WRONG_NAME;
  return flags;
}

// Keeps the low byte of each character, which is enough for the ASCII names of cipher suites. Null
// gives an empty string.
std::string narrow(const WCHAR* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

// The cipher suite's name, or as much as the system tells of it.
std::string cipherName(CtxtHandle* context, const SecPkgContext_ConnectionInfo& connection) {
  SecPkgContext_CipherInfo info{};
  // The version tells the system which structure layout to fill, so it has to be set before the
  // query.
  info.dwVersion = SECPKGCONTEXT_CIPHERINFO_V1;
  if (::QueryContextAttributesA(context, SECPKG_ATTR_CIPHER_INFO, &info) == SEC_E_OK) {
    // Wine names some parts "<unknown>".
    std::string name = narrow(info.szCipherSuite);
    // A name with a placeholder in it is rejected as a whole, and the algorithm id below is used
    // instead.
    if (!name.empty() && name.find('<') == std::string::npos) return name;
  }
  std::ostringstream out;
  switch (connection.aiCipher) {
    case CALG_AES_128:
      out << "AES-128";
      break;
    case CALG_AES_256:
      out << "AES-256";
      break;
    default:
      // The id is printed in hex and the strength in decimal: id 0x6801 with strength 128 gives
      // "cipher 0x6801 of 128 bits".
      out << "cipher 0x" << std::hex << connection.aiCipher << std::dec << " of "
          << connection.dwCipherStrength << " bits";
  }
  return out.str();
}

// "TLSv1.2" and the like, empty below TLS 1.2.
std::string protocolName(DWORD protocol) {
  // The protocol is a bit mask, hence the bit tests. The empty result is what makes onHandshake
  // refuse the connection.
  if ((protocol & SP_PROT_TLS1_3_CLIENT) != 0) return "TLSv1.3";
  if ((protocol & SP_PROT_TLS1_2_CLIENT) != 0) return "TLSv1.2";
  return {};
}

// Serves only the error message, once protocolName has come back empty.
std::string oldProtocolName(DWORD protocol) {
  if ((protocol & SP_PROT_TLS1_1_CLIENT) != 0) return "TLSv1.1";
  if ((protocol & SP_PROT_TLS1_0_CLIENT) != 0) return "TLSv1.0";
  if ((protocol & SP_PROT_SSL3_CLIENT) != 0) return "SSLv3";
  return "an unknown protocol";
}

class Handshake final : public TlsHandshake {
 public:
  using TlsHandshake::TlsHandshake;

  std::unique_ptr<GenericException> start() override {
    if (!route_.caFile.empty()) {
      std::string why;
      authorities_ = loadAuthorities(route_.caFile, why);
      // Runs only if the store was loaded, so one test of chainEngine_ covers both failures and
      // why holds the reason of the step that failed.
      if (authorities_) chainEngine_ = exclusiveEngine(authorities_.get(), why);
      if (!chainEngine_) {
        return communicationError(
            "cannot load the trusted authorities of \"" + route_.caFile + "\": " + why, 0);
      }
    }
    const std::string& host = route_.server.host;
    std::error_code notAnAddress;
    asio::ip::make_address(host, notAnAddress);
    std::unique_ptr<SchannelEngine> engine;
    try {
      // An address is passed as an empty name, since SNI carries names only. The address itself is
      // checked later, in certificateFlags.
      engine = std::make_unique<SchannelEngine>(notAnAddress ? host : std::string());
    } catch (const std::system_error& e) {
      return communicationError(std::string("cannot set up TLS: ") + e.what(), e.code().value());
    }
    // Kept before the move, because the channel owns the engine afterwards while this class still
    // needs its context for the queries.
    engine_ = engine.get();
    begin(std::move(engine));
    return nullptr;
  }

 private:
  // A finished handshake is not yet an accepted one: the protocol is checked first, then the
  // certificate, and only then is a link handed out. Each refusal goes through fail().
  void onHandshake(const std::error_code& error) override {
    if (error) {
      const std::string reason =
          error == asio::error::eof ? "the server closed the connection" : error.message();
      return fail(handshakeFailure(reason, error.value()));
    }
    SecPkgContext_ConnectionInfo connection{};
    const SECURITY_STATUS queried =
        ::QueryContextAttributesA(engine_->context(), SECPKG_ATTR_CONNECTION_INFO, &connection);
    if (queried != SEC_E_OK) {
      return fail(handshakeFailure("the connection's protocol is unknown", queried));
    }
    const std::string protocol = protocolName(connection.dwProtocol);
    // Applies even when verifyServer is false, which relaxes only the certificate checks.
    if (protocol.empty()) {
      return fail(handshakeFailure(
          "the server settled on " + oldProtocolName(connection.dwProtocol) + ", below TLSv1.2",
          0));
    }
    const Cert cert(serverCertificate());
    // A missing certificate counts as a problem as well, so a strict route refuses it and a
    // lenient one records it.
    const int flags = cert ? certificateFlags(cert.get(), chainEngine_.get(), route_.server.host)
                           : SSLHostException::SECURE_FLAG_OTHER;
    if (flags != 0 && route_.verifyServer) {
      return fail(std::make_unique<SSLHostException>(
          static_cast<SSLHostException::SecureFlags>(flags),
          ("the certificate of " + route_.serverHop() + " is " + certificateProblems(flags))
              .c_str()));
    }
    info_.secure = true;
    info_.verified = route_.verifyServer;
    // On a strict route a nonzero value has already led to a refusal, so only a lenient one has
    // flags to pass on.
    info_.unverifiedFlags = route_.verifyServer ? 0 : flags;
    info_.tlsVersion = protocol;
    info_.cipher = cipherName(engine_->context(), connection);
    done_(std::make_unique<TlsLink>(channel_, std::move(info_)), nullptr);
  }

  // One reference to the server's certificate, or null before the server sent it.
  PCCERT_CONTEXT serverCertificate() {
    CtxtHandle* context = engine_->context();
    PCCERT_CONTEXT cert = nullptr;
    // The context is null while the engine has not created one, as when the connection breaks
    // early.
    if (context == nullptr ||
        ::QueryContextAttributesA(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK) {
      return nullptr;
    }
    return cert;
  }

  // Takes a certificate reference of its own for the exception, independent of the one that
  // onHandshake holds and releases.
  std::unique_ptr<GenericException> handshakeFailure(const std::string& reason, long code) {
    return std::make_unique<SSLCommunicationException>(
        ("TLS handshake with " + route_.serverHop() + " failed: " + reason).c_str(),
        static_cast<int>(code),
        const_cast<CERT_CONTEXT*>(serverCertificate()));  // NOLINT: the exception takes it untyped
  }

  // The handshake may have completed on the wire, so the channel is closed before the caller hears
  // of the failure; no link exists that could close it later.
  void fail(std::unique_ptr<GenericException> failure) {
    channel_->close();
    done_(nullptr, std::move(failure));
  }

  SchannelEngine* engine_ = nullptr;  // the channel's
  Store authorities_;                 // the CA file's, when given
  // Declared after authorities_ so that it is destroyed first, before the store it was built from.
  ChainEngine chainEngine_;           // trusting those only; null: the system's trust store
};

}  // namespace

// Does no TLS work yet: the CA file is read and the engine created in start().
std::shared_ptr<TlsHandshake> makeHandshake(asio::ip::tcp::socket socket, const Route& route,
                                            LinkInfo info, ConnectHandler done) {
  return std::make_shared<Handshake>(std::move(socket), route, std::move(info), std::move(done));
}

}  // namespace detail
}  // namespace orvo::fix::link
