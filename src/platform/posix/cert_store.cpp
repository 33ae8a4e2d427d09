// PKCS #12 import into a certificate store, and enumerating and closing the store.
#include "platform/posix/cert_store.h"

#include <openssl/crypto.h>
#include <openssl/pkcs12.h>

#include <limits>
#include <new>
#include <string>
#include <type_traits>

#include "orvo/platform/win32_names.h"

namespace orvo::detail {
namespace {

using Pkcs12Ptr = std::unique_ptr<PKCS12, CallFree<&PKCS12_free>>;

void freeCertStack(STACK_OF(X509) * certs) noexcept {
  sk_X509_pop_free(certs, X509_free);
}
using CertStackPtr = std::unique_ptr<STACK_OF(X509), CallFree<&freeCertStack>>;

// A string that clears its bytes before they go back to the allocator.
class SecretText {
 public:
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { OPENSSL_cleanse(text_.data(), text_.size()); }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// UTF-8 form of a wide text, with wchar_t holding one code point. Reserved up front so that no
// copy of the secret is left behind by growing.
void appendUtf8(LPCWSTR wide, std::string& out) {
  std::size_t length = 0;
  while (wide[length] != L'\0') ++length;
  out.reserve(length * 4 + 1);
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[i]));
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

CertRecord* recordFor(X509* cert) {
  const int size = i2d_X509(cert, nullptr);
  if (size <= 0) return nullptr;
  std::vector<BYTE> der(static_cast<std::size_t>(size));
  unsigned char* cursor = der.data();
  i2d_X509(cert, &cursor);
  return createCertRecord(der.data(), der.size());
}

// Owns records until the store takes them over.
struct RecordList {
  std::vector<CertRecord*> records;
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  ~RecordList() {
    for (CertRecord* record : records) CertFreeCertificateContext(&record->context);
  }
};

HCERTSTORE importPfx(const CRYPT_DATA_BLOB& pfx, LPCWSTR password) {
  if (pfx.pbData == nullptr || pfx.cbData == 0) return nullptr;
  const unsigned char* cursor = pfx.pbData;
  Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfx.cbData)));
  if (!pkcs12) return nullptr;

  SecretText utf8;
  if (password != nullptr) appendUtf8(password, utf8.text());
  EVP_PKEY* rawKey = nullptr;
  X509* rawCert = nullptr;
  STACK_OF(X509)* rawOthers = nullptr;
  // An empty password makes OpenSSL try the absent one as well.
  if (PKCS12_parse(pkcs12.get(), utf8.text().c_str(), &rawKey, &rawCert, &rawOthers) != 1) {
    return nullptr;
  }
  KeyPtr key(rawKey);
  X509Ptr cert(rawCert);
  CertStackPtr others(rawOthers);

  RecordList list;
  if (cert) {
    CertRecord* record = recordFor(cert.get());
    if (record == nullptr) return nullptr;
    list.records.push_back(record);
    if (key) {
      auto info = std::make_unique<KeyProvInfo>();
      info->container = L"pkcs12";
      info->provider = L"orvo libcrypto";
      info->keySpec = 2;  // a signature key
      record->state->key = std::move(key);
      record->state->keyProvInfo = std::move(info);
    }
  }
  for (int i = 0; others && i < sk_X509_num(others.get()); ++i) {
    CertRecord* record = recordFor(sk_X509_value(others.get(), i));
    if (record == nullptr) return nullptr;
    list.records.push_back(record);
  }
  auto* store = new CertStore(std::move(list.records));
  list.records.clear();
  return store;
}

}  // namespace

CertStore::CertStore(std::vector<CertRecord*> records) : records_(std::move(records)) {
  for (CertRecord* record : records_) {
    record->state->store = this;
    record->context.hCertStore = this;
    references_.fetch_add(1, std::memory_order_relaxed);
  }
}

PCCERT_CONTEXT CertStore::next(PCCERT_CONTEXT previous) const {
  std::size_t index = 0;
  if (previous != nullptr) {
    while (index < records_.size() && &records_[index]->context != previous) ++index;
    ++index;
  }
  if (index >= records_.size()) return nullptr;
  return CertDuplicateCertificateContext(&records_[index]->context);
}

bool CertStore::close() {
  std::vector<CertRecord*> records;
  records.swap(records_);
  for (CertRecord* record : records) CertFreeCertificateContext(&record->context);
  const bool last = references_.load(std::memory_order_acquire) == 1;
  releaseStoreReference(this);
  return last;
}

void releaseStoreReference(CertStore* store) noexcept {
  if (store->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete store;
}

}  // namespace orvo::detail

using orvo::detail::CertStore;

namespace orvo::win32 {

HCERTSTORE PFXImportCertStore(CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword, DWORD /*dwFlags*/) {
  if (pPFX == nullptr || pPFX->cbData > static_cast<DWORD>(std::numeric_limits<int>::max())) {
    return nullptr;
  }
  try {
    return orvo::detail::importPfx(*pPFX, szPassword);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext) {
  PCCERT_CONTEXT next = nullptr;
  if (hCertStore != nullptr) next = static_cast<CertStore*>(hCertStore)->next(pPrevCertContext);
  CertFreeCertificateContext(pPrevCertContext);
  return next;
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) {
  if (hCertStore == nullptr) return TRUE;
  const bool last = static_cast<CertStore*>(hCertStore)->close();
  return (dwFlags & CERT_CLOSE_STORE_CHECK_FLAG) != 0 && !last ? FALSE : TRUE;
}

}  // namespace orvo::win32
