// Certificate contexts and their properties, over OpenSSL.
#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/posix/cert_record.h"
#include "platform/posix/cert_store.h"

#include "orvo/platform/win32_names.h"

namespace orvo::detail {
namespace {

// i2d output of an OpenSSL object as bytes; empty when the encoder fails.
template <class T, int (*Encode)(const T*, unsigned char**)>
std::vector<BYTE> encodeDer(const T* object) {
  const int size = Encode(object, nullptr);
  if (size <= 0) return {};
  std::vector<BYTE> out(static_cast<std::size_t>(size));
  unsigned char* cursor = out.data();
  Encode(object, &cursor);
  return out;
}

int encodeInteger(const ASN1_INTEGER* value, unsigned char** out) {
  return i2d_ASN1_INTEGER(value, out);
}
int encodeName(const X509_NAME* name, unsigned char** out) {
  return i2d_X509_NAME(name, out);
}
int encodeType(const ASN1_TYPE* value, unsigned char** out) {
  return i2d_ASN1_TYPE(value, out);
}

// The content octets of a DER INTEGER, least significant first, as CryptoAPI keeps serials.
std::vector<BYTE> littleEndianSerial(const ASN1_INTEGER* serial) {
  std::vector<BYTE> der = encodeDer<ASN1_INTEGER, &encodeInteger>(serial);
  const unsigned char* cursor = der.data();
  long length = 0;
  int tag = 0;
  int cls = 0;
  if (der.empty() ||
      (ASN1_get_object(&cursor, &length, &tag, &cls, static_cast<long>(der.size())) & 0x80) != 0) {
    return {};
  }
  std::vector<BYTE> out(cursor, cursor + length);
  std::reverse(out.begin(), out.end());
  return out;
}

bool fillState(CertState& state) {
  X509* cert = state.certificate.get();
  const X509_ALGOR* algorithm = nullptr;
  X509_get0_signature(nullptr, &algorithm, cert);
  const ASN1_OBJECT* oid = nullptr;
  int paramType = 0;
  const void* paramValue = nullptr;
  X509_ALGOR_get0(&oid, &paramType, &paramValue, algorithm);
  char text[128];
  const int length = OBJ_obj2txt(text, sizeof text, oid, 1);
  if (length <= 0 || length >= static_cast<int>(sizeof text)) return false;
  state.signatureOid.assign(text, static_cast<std::size_t>(length));
  if (paramType != V_ASN1_UNDEF && algorithm->parameter != nullptr) {
    state.signatureParams = encodeDer<ASN1_TYPE, &encodeType>(algorithm->parameter);
  }
  state.serial = littleEndianSerial(X509_get0_serialNumber(cert));
  state.issuer = encodeDer<X509_NAME, &encodeName>(X509_get_issuer_name(cert));
  state.subject = encodeDer<X509_NAME, &encodeName>(X509_get_subject_name(cert));
  return !state.serial.empty() && !state.issuer.empty() && !state.subject.empty();
}

DWORD sizeOf(const std::vector<BYTE>& bytes) {
  return static_cast<DWORD>(bytes.size());
}

void freeRecord(CertRecord* record) noexcept {
  CertStore* store = record->state->store;
  delete record->state;
  delete record;
  if (store != nullptr) releaseStoreReference(store);
}

// The key provider record followed by its parameter array, its texts and the parameter bytes,
// each part aligned for what it holds.
struct KeyProvLayout {
  std::size_t params = 0;
  std::size_t container = 0;
  std::size_t provider = 0;
  std::size_t data = 0;
  std::size_t total = 0;
};

std::size_t alignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

KeyProvLayout layoutOf(const KeyProvInfo& info) {
  KeyProvLayout layout;
  layout.params = alignUp(sizeof(CRYPT_KEY_PROV_INFO), alignof(CRYPT_KEY_PROV_PARAM));
  layout.container =
      alignUp(layout.params + info.params.size() * sizeof(CRYPT_KEY_PROV_PARAM), alignof(wchar_t));
  layout.provider = layout.container + (info.container.size() + 1) * sizeof(wchar_t);
  layout.data = layout.provider + (info.provider.size() + 1) * sizeof(wchar_t);
  layout.total = layout.data;
  for (const KeyProvInfo::Param& param : info.params) layout.total += param.data.size();
  return layout;
}

void writeKeyProvInfo(const KeyProvInfo& info, const KeyProvLayout& layout, BYTE* out) {
  std::memset(out, 0, layout.total);
  auto* record = reinterpret_cast<CRYPT_KEY_PROV_INFO*>(out);
  auto* params = reinterpret_cast<CRYPT_KEY_PROV_PARAM*>(out + layout.params);
  auto* container = reinterpret_cast<wchar_t*>(out + layout.container);
  auto* provider = reinterpret_cast<wchar_t*>(out + layout.provider);
  std::copy(info.container.begin(), info.container.end(), container);
  std::copy(info.provider.begin(), info.provider.end(), provider);
  record->pwszContainerName = container;
  record->pwszProvName = provider;
  record->dwProvType = info.provType;
  record->dwFlags = info.flags;
  record->dwKeySpec = info.keySpec;
  record->cProvParam = static_cast<DWORD>(info.params.size());
  record->rgProvParam = info.params.empty() ? nullptr : params;
  BYTE* data = out + layout.data;
  for (std::size_t i = 0; i < info.params.size(); ++i) {
    const KeyProvInfo::Param& param = info.params[i];
    params[i].dwParam = param.param;
    params[i].dwFlags = param.flags;
    params[i].cbData = sizeOf(param.data);
    params[i].pbData = param.data.empty() ? nullptr : data;
    data = std::copy(param.data.begin(), param.data.end(), data);
  }
}

std::wstring wideOrEmpty(const wchar_t* text) {
  return text != nullptr ? std::wstring(text) : std::wstring();
}

KeyProvInfo readKeyProvInfo(const CRYPT_KEY_PROV_INFO& record) {
  KeyProvInfo info;
  info.container = wideOrEmpty(record.pwszContainerName);
  info.provider = wideOrEmpty(record.pwszProvName);
  info.provType = record.dwProvType;
  info.flags = record.dwFlags;
  info.keySpec = record.dwKeySpec;
  if (record.rgProvParam != nullptr) {
    for (DWORD i = 0; i < record.cProvParam; ++i) {
      const CRYPT_KEY_PROV_PARAM& param = record.rgProvParam[i];
      std::vector<BYTE> data;
      if (param.pbData != nullptr) data.assign(param.pbData, param.pbData + param.cbData);
      info.params.push_back({param.dwParam, std::move(data), param.dwFlags});
    }
  }
  return info;
}

}  // namespace

CertRecord* createCertRecord(const BYTE* der, std::size_t size) {
  if (!openSslReady() || der == nullptr || size == 0 ||
      size > static_cast<std::size_t>(std::numeric_limits<long>::max()))
    return nullptr;
  const unsigned char* cursor = der;
  X509Ptr cert(d2i_X509(nullptr, &cursor, static_cast<long>(size)));
  if (!cert || cursor != der + size) return nullptr;

  auto state = std::make_unique<CertState>();
  state->certificate = std::move(cert);
  state->encoded.assign(der, der + size);
  if (!fillState(*state)) return nullptr;

  auto record = std::make_unique<CertRecord>();
  CERT_INFO& info = record->info;
  info.dwVersion = static_cast<DWORD>(X509_get_version(state->certificate.get()));
  info.SerialNumber = {sizeOf(state->serial), state->serial.data()};
  info.SignatureAlgorithm.pszObjId = state->signatureOid.data();
  info.SignatureAlgorithm.Parameters = {
      sizeOf(state->signatureParams),
      state->signatureParams.empty() ? nullptr : state->signatureParams.data()};
  info.Issuer = {sizeOf(state->issuer), state->issuer.data()};
  info.Subject = {sizeOf(state->subject), state->subject.data()};

  CERT_CONTEXT& context = record->context;
  context.dwCertEncodingType = X509_ASN_ENCODING;
  context.pbCertEncoded = state->encoded.data();
  context.cbCertEncoded = sizeOf(state->encoded);
  context.pCertInfo = &record->info;
  context.hCertStore = nullptr;
  record->references.store(1, std::memory_order_relaxed);
  record->state = state.release();
  return record.release();
}

bool openSslReady() noexcept {
  static const bool ready =
      OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) ==
      1;
  return ready;
}

EVP_PKEY* signingKeyOf(PCCERT_CONTEXT context) {
  if (context == nullptr) return nullptr;
  CertState& state = *recordOf(context)->state;
  const std::lock_guard<std::mutex> lock(state.propertyMutex);
  return state.keyProvInfo ? state.key.get() : nullptr;
}

}  // namespace orvo::detail

using orvo::detail::CertRecord;
using orvo::detail::CertState;
using orvo::detail::recordOf;

namespace orvo::win32 {

PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                            DWORD cbCertEncoded) {
  if ((dwCertEncodingType & X509_ASN_ENCODING) == 0) return nullptr;
  try {
    CertRecord* record = orvo::detail::createCertRecord(pbCertEncoded, cbCertEncoded);
    return record != nullptr ? &record->context : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext) {
  if (pCertContext != nullptr) {
    recordOf(pCertContext)->references.fetch_add(1, std::memory_order_relaxed);
  }
  return pCertContext;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) {
  if (pCertContext == nullptr) return TRUE;
  CertRecord* record = recordOf(pCertContext);
  if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    orvo::detail::freeRecord(record);
  }
  return TRUE;
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, void* pvData,
                                       DWORD* pcbData) {
  if (pCertContext == nullptr || pcbData == nullptr || dwPropId != CERT_KEY_PROV_INFO_PROP_ID) {
    return FALSE;
  }
  CertState& state = *recordOf(pCertContext)->state;
  const std::lock_guard<std::mutex> lock(state.propertyMutex);
  if (!state.keyProvInfo) return FALSE;
  const orvo::detail::KeyProvLayout layout = orvo::detail::layoutOf(*state.keyProvInfo);
  if (layout.total > std::numeric_limits<DWORD>::max()) return FALSE;
  const DWORD available = *pcbData;
  *pcbData = static_cast<DWORD>(layout.total);
  if (pvData == nullptr) return TRUE;
  if (available < layout.total) return FALSE;
  orvo::detail::writeKeyProvInfo(*state.keyProvInfo, layout, static_cast<BYTE*>(pvData));
  return TRUE;
}

BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                       DWORD /*dwFlags*/, const void* pvData) {
  if (pCertContext == nullptr || dwPropId != CERT_KEY_PROV_INFO_PROP_ID) return FALSE;
  CertState& state = *recordOf(pCertContext)->state;
  try {
    std::unique_ptr<orvo::detail::KeyProvInfo> info;
    if (pvData != nullptr) {
      info = std::make_unique<orvo::detail::KeyProvInfo>(
          orvo::detail::readKeyProvInfo(*static_cast<const CRYPT_KEY_PROV_INFO*>(pvData)));
    }
    const std::lock_guard<std::mutex> lock(state.propertyMutex);
    state.keyProvInfo.swap(info);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

}  // namespace orvo::win32
