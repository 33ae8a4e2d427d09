// CryptSignMessage over OpenSSL's CMS: a PKCS #7 SignedData with one signer, no certificates
// and no signed attributes.
#include <openssl/cms.h>
#include <openssl/evp.h>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "common/signature_digest.h"
#include "platform/posix/cert_record.h"

#include "orvo/platform/win32_names.h"

namespace orvo::detail {
namespace {

using BioPtr = std::unique_ptr<BIO, CallFree<&BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CallFree<&CMS_ContentInfo_free>>;

// The digest a signature or digest identifier names, by the same mapping the enveloper signs
// with.
const EVP_MD* digestFor(const char* oid) {
  const char* const digest = digestOidOf(oid);
  if (digest == nullptr) return nullptr;
  struct DigestName {
    const char* oid;
    const EVP_MD* (*digest)();
  };
  static constexpr DigestName kDigests[] = {
      {"1.3.14.3.2.26", &EVP_sha1},
      {"2.16.840.1.101.3.4.2.4", &EVP_sha224},
      {"2.16.840.1.101.3.4.2.1", &EVP_sha256},
      {"2.16.840.1.101.3.4.2.2", &EVP_sha384},
      {"2.16.840.1.101.3.4.2.3", &EVP_sha512},
  };
  for (const DigestName& entry : kDigests) {
    if (std::strcmp(entry.oid, digest) == 0) return entry.digest();
  }
  return nullptr;
}

// What this layer signs: one signer, nothing else put into the message.
bool supported(const CRYPT_SIGN_MESSAGE_PARA& para) {
  return para.cbSize == sizeof(CRYPT_SIGN_MESSAGE_PARA) &&
         (para.dwMsgEncodingType & PKCS_7_ASN_ENCODING) != 0 && para.pSigningCert != nullptr &&
         para.cMsgCert == 0 && para.cMsgCrl == 0 && para.cAuthAttr == 0 && para.cUnauthAttr == 0 &&
         para.dwFlags == 0 && para.dwInnerContentType == 0;
}

struct Signed {
  std::vector<BYTE> der;
  std::size_t headroom = 0;  // how much longer another signature with the same key may be
};

bool sign(EVP_PKEY* key, X509* cert, const EVP_MD* digest, bool detached,
          const std::vector<BYTE>& content, Signed& out) {
  const unsigned int flags =
      CMS_BINARY | CMS_NOCERTS | CMS_NOATTR | CMS_PARTIAL | (detached ? CMS_DETACHED : 0U);
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!cms) return false;
  CMS_SignerInfo* signer = CMS_add1_signer(cms.get(), cert, key, digest, flags);
  if (signer == nullptr) return false;
  BioPtr data(BIO_new_mem_buf(content.empty() ? "" : static_cast<const void*>(content.data()),
                              static_cast<int>(content.size())));
  if (!data || CMS_final(cms.get(), data.get(), nullptr, flags) != 1) return false;
  const int size = i2d_CMS_ContentInfo(cms.get(), nullptr);
  if (size <= 0) return false;
  out.der.resize(static_cast<std::size_t>(size));
  unsigned char* cursor = out.der.data();
  if (i2d_CMS_ContentInfo(cms.get(), &cursor) != size) return false;

  // ECDSA signatures vary in length; each enclosing length field may grow by a byte with them.
  const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
  const int maxSize = EVP_PKEY_get_size(key);
  const int actual = signature != nullptr ? ASN1_STRING_length(signature) : maxSize;
  constexpr std::size_t kEnclosingLengths = 8;
  out.headroom = static_cast<std::size_t>(maxSize > actual ? maxSize - actual : 0) +
                 (maxSize > actual ? kEnclosingLengths : 0);
  return true;
}

BOOL signMessage(const CRYPT_SIGN_MESSAGE_PARA& para, bool detached, DWORD count,
                 const BYTE* blocks[], const DWORD sizes[], BYTE* out, DWORD* outSize) {
  if (!openSslReady() || !supported(para) ||
      (count != 0 && (blocks == nullptr || sizes == nullptr))) {
    return FALSE;
  }
  const EVP_MD* digest = digestFor(para.HashAlgorithm.pszObjId);
  EVP_PKEY* key = signingKeyOf(para.pSigningCert);
  if (digest == nullptr || key == nullptr) return FALSE;

  std::vector<BYTE> content;
  for (DWORD i = 0; i < count; ++i) {
    if (blocks[i] == nullptr && sizes[i] != 0) return FALSE;
    if (sizes[i] != 0) content.insert(content.end(), blocks[i], blocks[i] + sizes[i]);
  }
  if (content.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return FALSE;

  Signed result;
  X509* cert = recordOf(para.pSigningCert)->state->certificate.get();
  if (!sign(key, cert, digest, detached, content, result)) return FALSE;
  const std::size_t needed =
      out == nullptr ? result.der.size() + result.headroom : result.der.size();
  if (needed > std::numeric_limits<DWORD>::max()) return FALSE;
  const DWORD available = *outSize;
  *outSize = static_cast<DWORD>(needed);
  if (out == nullptr) return TRUE;
  if (available < needed) return FALSE;
  std::memcpy(out, result.der.data(), needed);
  return TRUE;
}

}  // namespace
}  // namespace orvo::detail

namespace orvo::win32 {

BOOL CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                      DWORD cToBeSigned, const BYTE* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                      BYTE* pbSignedBlob, DWORD* pcbSignedBlob) {
  if (pSignPara == nullptr || pcbSignedBlob == nullptr) return FALSE;
  try {
    return orvo::detail::signMessage(*pSignPara, fDetachedSignature != FALSE, cToBeSigned,
                                     rgpbToBeSigned, rgcbToBeSigned, pbSignedBlob, pcbSignedBlob);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

}  // namespace orvo::win32
