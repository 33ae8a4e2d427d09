// The record behind a certificate context of the CryptoAPI stand-in.
//
// A PCCERT_CONTEXT handed out points at the CERT_CONTEXT at the start of a CertRecord; every
// holder shares the record, which the last CertFreeCertificateContext destroys.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "common/text.h"
#include "orvo/platform/win32_names.h"
#include "orvo/platform/wincrypt.h"

namespace orvo::detail {

using X509Ptr = std::unique_ptr<X509, CallFree<&X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, CallFree<&EVP_PKEY_free>>;

class CertStore;

// The key provider property in structured form; it is laid out into the caller's buffer when
// read, so that the texts it points to travel with it.
struct KeyProvInfo {
  std::wstring container;
  std::wstring provider;
  DWORD provType = 0;
  DWORD flags = 0;
  DWORD keySpec = 0;
  struct Param {
    DWORD param;
    std::vector<BYTE> data;
    DWORD flags;
  };
  std::vector<Param> params;
};

// Everything a context owns, beside the public records that point into it.
struct CertState {
  X509Ptr certificate;
  std::vector<BYTE> encoded;
  std::string signatureOid;
  std::vector<BYTE> signatureParams;
  std::vector<BYTE> serial;  // least significant byte first
  std::vector<BYTE> issuer;
  std::vector<BYTE> subject;
  KeyPtr key;  // null for a bare certificate; EVP_PKEY_free clears the private parts
  CertStore* store = nullptr;  // holds one reference to it

  std::mutex propertyMutex;
  std::unique_ptr<KeyProvInfo> keyProvInfo;  // guarded by propertyMutex
};

struct CertRecord {
  CERT_CONTEXT context;
  CERT_INFO info;
  std::atomic<long> references;
  CertState* state;
};
static_assert(std::is_standard_layout_v<CertRecord>,
              "a context pointer must convert back to its record");

inline CertRecord* recordOf(PCCERT_CONTEXT context) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): handles are const for callers only
  return reinterpret_cast<CertRecord*>(const_cast<CERT_CONTEXT*>(context));
}

// Initialises libcrypto once, before its first use here, and says whether that succeeded. The
// stand-ins call it first: OpenSSL's own lazy initialisation cannot report a failure (an
// allocation failing in it crashed inside OpenSSL). A failed initialisation stays failed.
bool openSslReady() noexcept;

// A new context with one reference for DER bytes that are exactly one certificate, or null.
CertRecord* createCertRecord(const BYTE* der, std::size_t size);

// The private key a context may sign with: null without a key or without the key property.
// The caller holds a reference to the context for as long as it uses the key.
EVP_PKEY* signingKeyOf(PCCERT_CONTEXT context);

}  // namespace orvo::detail
