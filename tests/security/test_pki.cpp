#include "security/test_pki.h"

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace orvo_test {
namespace {

template <auto Free>
struct CallFree {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, CallFree<&EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, CallFree<&X509_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, CallFree<&EVP_MD_CTX_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, CallFree<&PKCS12_free>>;
using BioPtr = std::unique_ptr<BIO, CallFree<&BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CallFree<&CMS_ContentInfo_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, CallFree<&PKCS7_free>>;
void freeCerts(STACK_OF(X509) * certs) {
  sk_X509_pop_free(certs, X509_free);
}
using CertsPtr = std::unique_ptr<STACK_OF(X509), CallFree<&freeCerts>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

KeyPtr makeKey(KeyKind kind) {
  switch (kind) {
    case KeyKind::kRsa2048:
      return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
    case KeyKind::kEcP256:
      return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    case KeyKind::kEcP384:
      return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
    case KeyKind::kEd25519:
      return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  }
  return nullptr;
}

// A certificate for key named name, signed by issuerKey under issuerName (self-signed when
// issuerKey is key).
CertPtr makeCertificate(EVP_PKEY* key, const IdentityRequest& request, const char* name,
                        EVP_PKEY* issuerKey, const char* issuerName) {
  CertPtr cert(X509_new());
  check(cert && X509_set_version(cert.get(), 2) == 1, "version");
  ASN1_INTEGER_set_int64(X509_get_serialNumber(cert.get()), 0x0102A3B4C5LL);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_NAME* issuer = X509_get_issuer_name(cert.get());
  X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(issuerName), -1, -1, 0);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
  X509_set_pubkey(cert.get(), key);

  MdCtxPtr ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  const bool digestless = EVP_PKEY_get_id(issuerKey) == EVP_PKEY_ED25519;
  check(EVP_DigestSignInit_ex(ctx.get(), &pctx, digestless ? nullptr : request.certDigest, nullptr,
                              nullptr, issuerKey, nullptr) == 1,
        "sign init");
  if (request.pss) check(EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1, "pss");
  check(X509_sign_ctx(cert.get(), ctx.get()) > 0, "sign");
  return cert;
}

CertPtr makeCertificate(EVP_PKEY* key, const IdentityRequest& request, const char* name) {
  return makeCertificate(key, request, name, key, name);
}

// The library context a legacy PKCS #12 file is written in: the legacy provider beside the
// default one, never changing the process's own context.
struct LegacyContext {
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  OSSL_PROVIDER* standard = OSSL_PROVIDER_load(context, "default");
  ~LegacyContext() {
    OSSL_PROVIDER_unload(standard);
    OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(context);
  }
};

Bytes derOf(X509* cert) {
  Bytes out(static_cast<std::size_t>(i2d_X509(cert, nullptr)));
  unsigned char* cursor = out.data();
  i2d_X509(cert, &cursor);
  return out;
}

}  // namespace

Identity makeIdentity(const IdentityRequest& request) {
  KeyPtr key = makeKey(request.key);
  check(key != nullptr, "key");
  KeyPtr issuerKey = request.ecIssuer ? makeKey(KeyKind::kEcP256) : nullptr;
  CertPtr cert = request.ecIssuer ? makeCertificate(key.get(), request, "orvo signer",
                                                    issuerKey.get(), "orvo CA")
                                  : makeCertificate(key.get(), request, "orvo signer");
  CertsPtr others(sk_X509_new_null());
  if (request.withOtherCertificate) {
    KeyPtr otherKey = makeKey(KeyKind::kEcP256);
    IdentityRequest plain;
    sk_X509_push(others.get(), makeCertificate(otherKey.get(), plain, "orvo other").release());
  }
  Pkcs12Ptr p12;
  if (request.legacy) {
    const LegacyContext legacy;
    check(legacy.legacy != nullptr, "the legacy provider");
    p12.reset(PKCS12_create_ex(request.password, "orvo", key.get(), cert.get(), others.get(),
                               NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                               NID_pbe_WithSHA1And40BitRC2_CBC, 0, 0, 0, legacy.context, nullptr));
  } else {
    p12.reset(PKCS12_create(request.password, "orvo", key.get(), cert.get(), others.get(), 0, 0, 0,
                            0, 0));
  }
  check(p12 != nullptr, "pkcs12");
  Identity identity;
  identity.certificate = derOf(cert.get());
  identity.pkcs12.resize(static_cast<std::size_t>(i2d_PKCS12(p12.get(), nullptr)));
  unsigned char* cursor = identity.pkcs12.data();
  i2d_PKCS12(p12.get(), &cursor);
  return identity;
}

namespace {

BioPtr memory(const Bytes& bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                                static_cast<int>(bytes.size())));
}

}  // namespace

Verification verify(const Bytes& signature, const Bytes& content, const Bytes& certificate) {
  Verification result;
  const unsigned char* cursor = certificate.data();
  CertPtr cert(d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size())));
  CertsPtr certs(sk_X509_new_null());
  sk_X509_push(certs.get(), X509_dup(cert.get()));

  cursor = signature.data();
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(signature.size())));
  if (!cms) return result;
  result.detached = CMS_is_detached(cms.get()) == 1;
  BioPtr data = memory(content);
  result.cms = CMS_verify(cms.get(), certs.get(), nullptr, result.detached ? data.get() : nullptr,
                          nullptr, CMS_NOVERIFY | CMS_BINARY) == 1;
  CertsPtr inside(CMS_get1_certs(cms.get()));
  result.certificates = inside ? sk_X509_num(inside.get()) : 0;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (signers != nullptr && sk_CMS_SignerInfo_num(signers) == 1) {
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    result.signedAttributes = std::max(CMS_signed_get_attr_count(signer), 0);
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, digest);
    result.digest = OBJ_nid2sn(OBJ_obj2nid(oid));
  }

  cursor = signature.data();
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(signature.size())));
  BioPtr again = memory(content);
  result.pkcs7 =
      p7 && PKCS7_verify(p7.get(), certs.get(), nullptr, result.detached ? again.get() : nullptr,
                         nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
  return result;
}

}  // namespace orvo_test
