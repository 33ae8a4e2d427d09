// Detached PKCS #7 signatures with a certificate's private key.
#include "security/data_cert_enveloper.h"

#include <climits>

#include "common/signature_digest.h"
#include "orvo/platform/heap.h"
#include "orvo/platform/win32_names.h"

namespace orvo::detail {
namespace {

constexpr int kSignFailed = 1;  // what signing throws, by value

// Frees a process-heap block when it goes out of scope.
struct HeapBlock {
  explicit HeapBlock(DWORD size) : data(HeapAlloc(GetProcessHeap(), 0, size)) {}
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock() {
    if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
  }
  void* data;
};

}  // namespace

CDataCertEnveloper::CDataCertEnveloper(PCCERT_CONTEXT certificate) noexcept
    : m_pCertificate(certificate) {}

CDataCertEnveloper::~CDataCertEnveloper() {
  CertFreeCertificateContext(m_pCertificate);
  if (m_pResult != nullptr) HeapFree(GetProcessHeap(), 0, m_pResult);
}

unsigned char* CDataCertEnveloper::getEncodedCertificate(unsigned long* length) {
  if (length != nullptr) *length = m_pCertificate != nullptr ? m_pCertificate->cbCertEncoded : 0;
  return m_pCertificate != nullptr ? m_pCertificate->pbCertEncoded : nullptr;
}

void CDataCertEnveloper::reserved1(int, int, int, int) {}

void CDataCertEnveloper::reserved2(int, int, int, int) {}

void CDataCertEnveloper::setFlags(bool first, bool second) {
  m_bFirst = first;
  m_bSecond = second;
}

void CDataCertEnveloper::release() {
  delete this;
}

void CDataCertEnveloper::prepareKeyProvider() {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(m_pCertificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                         &size)) {
    return;
  }
  HeapBlock info(size);
  if (info.data == nullptr || !CertGetCertificateContextProperty(
                                  m_pCertificate, CERT_KEY_PROV_INFO_PROP_ID, info.data, &size)) {
    return;
  }
  static_cast<CRYPT_KEY_PROV_INFO*>(info.data)->dwFlags = CERT_SET_KEY_CONTEXT_PROP_ID;
  // Not reported: signing goes ahead with the certificate as it is.
  CertSetCertificateContextProperty(m_pCertificate, CERT_KEY_PROV_INFO_PROP_ID, 1, info.data);
}

void CDataCertEnveloper::reserveResult(DWORD size) {
  if (m_pResult != nullptr && static_cast<DWORD>(m_nResultCapacity) >= size) return;
  if (size > static_cast<DWORD>(INT_MAX)) throw kSignFailed;
  if (m_pResult != nullptr) HeapFree(GetProcessHeap(), 0, m_pResult);
  // Cleared before allocating, so that a failure leaves no freed block behind.
  m_pResult = nullptr;
  m_nResultCapacity = 0;
  m_pResult = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size));
  if (m_pResult == nullptr) throw kSignFailed;
  m_nResultCapacity = static_cast<int>(size);
}

unsigned long CDataCertEnveloper::signData(unsigned char* data, unsigned long length,
                                           unsigned char** signedData,
                                           unsigned long* signedLength) {
  // CryptoAPI counts content in 32 bits; a longer block would be signed cut short.
  if (length > 0xFFFFFFFFUL) throw kSignFailed;
  // Without a certificate there is no key: some CryptoAPI builds would answer with an empty
  // "signature" and report success.
  if (m_pCertificate == nullptr) throw kSignFailed;
  prepareKeyProvider();

  CRYPT_SIGN_MESSAGE_PARA para = {};
  para.cbSize = sizeof para;  // the record without its optional CMS members
  para.dwMsgEncodingType = PKCS_7_ASN_ENCODING;
  para.pSigningCert = m_pCertificate;
  // CryptoAPI takes a digest here: a signature algorithm's own identifier fails for ECDSA (an
  // RSA key under an EC issuer) and would name sha256WithRSAEncryption as the signer's digest,
  // which strict verifiers reject. An identifier that names no digest goes as it is.
  const LPSTR algorithm = m_pCertificate->pCertInfo->SignatureAlgorithm.pszObjId;
  const char* const digest = digestOidOf(algorithm);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): CryptoAPI only reads the text
  para.HashAlgorithm.pszObjId = digest != nullptr ? const_cast<LPSTR>(digest) : algorithm;

  const BYTE* blocks[] = {data};
  DWORD sizes[] = {static_cast<DWORD>(length)};
  DWORD size = 0;
  if (!CryptSignMessage(&para, TRUE, 1, blocks, sizes, nullptr, &size)) throw kSignFailed;
  reserveResult(size);
  if (signedData != nullptr) *signedData = m_pResult;
  if (!CryptSignMessage(&para, TRUE, 1, blocks, sizes, m_pResult, &size)) throw kSignFailed;
  if (signedLength != nullptr) *signedLength = size;
  return size;
}

}  // namespace orvo::detail
