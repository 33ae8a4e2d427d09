// PKCS #12 import into a certificate store, and enumerating and closing the store.
#include "platform/posix/cert_store.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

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

// A library context of its own with OpenSSL's legacy provider beside the default one, for the
// older PKCS #12 form (RC2-40 certificate bags, 3DES keys): the process's default context never
// changes. Made on first need and kept to the end, as keys read through it may be; null when
// the legacy provider cannot be loaded.
OSSL_LIB_CTX* legacyContext() {
  static OSSL_LIB_CTX* const context = [] {
    OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
    if (made == nullptr) return made;
    if (OSSL_PROVIDER_load(made, "legacy") == nullptr ||
        OSSL_PROVIDER_load(made, "default") == nullptr) {
      OSSL_LIB_CTX_free(made);  // unloads whatever was loaded
      return static_cast<OSSL_LIB_CTX*>(nullptr);
    }
    return made;
  }();
  return context;
}

// Makes context the calling thread's default while it lives (other threads keep theirs).
class ThreadContext {
 public:
  explicit ThreadContext(OSSL_LIB_CTX* context) : previous_(OSSL_LIB_CTX_set0_default(context)) {}
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext() { OSSL_LIB_CTX_set0_default(previous_); }

 private:
  OSSL_LIB_CTX* previous_;
};

struct Parsed {
  KeyPtr key;
  X509Ptr cert;
  CertStackPtr others;
};

// An empty password makes OpenSSL try the absent one as well.
bool parse(PKCS12* pkcs12, const std::string& password, Parsed& out) {
  EVP_PKEY* rawKey = nullptr;
  X509* rawCert = nullptr;
  STACK_OF(X509)* rawOthers = nullptr;
  const bool parsed = PKCS12_parse(pkcs12, password.c_str(), &rawKey, &rawCert, &rawOthers) == 1;
  out.key.reset(rawKey);
  out.cert.reset(rawCert);
  out.others.reset(rawOthers);
  return parsed;
}

bool macMatches(PKCS12* pkcs12, const std::string& password) {
  return PKCS12_verify_mac(pkcs12, password.c_str(), -1) == 1 ||
         (password.empty() && PKCS12_verify_mac(pkcs12, nullptr, 0) == 1);
}

// Fails with the reason set as the thread's last error.
HCERTSTORE failWith(DWORD reason) {
  ERR_clear_error();
  SetLastError(reason);
  return nullptr;
}

HCERTSTORE importPfx(const CRYPT_DATA_BLOB& pfx, LPCWSTR password) {
  if (!openSslReady()) return failWith(ERROR_NOT_ENOUGH_MEMORY);
  if (pfx.pbData == nullptr || pfx.cbData == 0) return failWith(CRYPT_E_BAD_ENCODE);
  const unsigned char* cursor = pfx.pbData;
  Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfx.cbData)));
  if (!pkcs12) return failWith(CRYPT_E_BAD_ENCODE);

  SecretText utf8;
  if (password != nullptr) appendUtf8(password, utf8.text());
  // The integrity check tells a wrong password from a file that needs other algorithms; a file
  // without one cannot tell them apart.
  const bool hasMac = PKCS12_mac_present(pkcs12.get()) == 1;
  if (hasMac && !macMatches(pkcs12.get(), utf8.text())) return failWith(ERROR_INVALID_PASSWORD);
  Parsed parsed;
  if (!parse(pkcs12.get(), utf8.text(), parsed)) {
    OSSL_LIB_CTX* legacy = legacyContext();
    if (legacy == nullptr) return failWith(hasMac ? NTE_BAD_ALGID : ERROR_INVALID_PASSWORD);
    const ThreadContext inLegacy(legacy);
    if (!parse(pkcs12.get(), utf8.text(), parsed)) {
      return failWith(hasMac ? CRYPT_E_BAD_ENCODE : ERROR_INVALID_PASSWORD);
    }
    ERR_clear_error();  // the first attempt's complaints are no one's business now
  }

  RecordList list;
  // Room for every record first, so that storing one cannot fail once it is made.
  list.records.reserve(
      1 + static_cast<std::size_t>(parsed.others ? sk_X509_num(parsed.others.get()) : 0));
  if (parsed.cert) {
    CertRecord* record = recordFor(parsed.cert.get());
    if (record == nullptr) return failWith(CRYPT_E_BAD_ENCODE);
    list.records.push_back(record);
    if (parsed.key) {
      auto info = std::make_unique<KeyProvInfo>();
      info->container = L"pkcs12";
      info->provider = L"orvo libcrypto";
      info->keySpec = 2;  // a signature key
      record->state->key = std::move(parsed.key);
      record->state->keyProvInfo = std::move(info);
    }
  }
  for (int i = 0; parsed.others && i < sk_X509_num(parsed.others.get()); ++i) {
    CertRecord* record = recordFor(sk_X509_value(parsed.others.get(), i));
    if (record == nullptr) return failWith(CRYPT_E_BAD_ENCODE);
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
    return orvo::detail::failWith(ERROR_NOT_ENOUGH_MEMORY);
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
