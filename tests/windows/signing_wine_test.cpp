// Signing through the crypto factory on the system's own CryptoAPI: a PKCS #12 identity imported
// the way a Windows program imports it, signatures checked by OpenSSL, and the failure thrown
// from orvo.dll caught here, which needs the one shared libgcc of every module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/signing_checks.h"

namespace {

using orvo_test::Bytes;
using orvo_test::enveloperFor;

// A PKCS #12 identity imported for signing. Every import that persists its key lands in the one
// default key container of the Wine prefix, so programs importing at the same time would sign
// with each other's keys; and the provider Wine records for it has no SHA-2. So the key is
// imported without persisting, then moved into a container of its own in the AES provider, and
// the certificate's key record (what the library signs through) names that container.
class SigningIdentity {
 public:
  SigningIdentity(const orvo_test::Identity& identity, const wchar_t* password) {
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(identity.pkcs12.size()),
                         const_cast<BYTE*>(identity.pkcs12.data())};
    HCERTSTORE store =
        PFXImportCertStore(&blob, password, CRYPT_EXPORTABLE | PKCS12_NO_PERSIST_KEY);
    if (store == nullptr) return;
    cert_ = CertEnumCertificatesInStore(store, nullptr);
    CertCloseStore(store, 0);
    if (cert_ != nullptr) moveKeyToOwnContainer();
  }
  SigningIdentity(const SigningIdentity&) = delete;
  SigningIdentity& operator=(const SigningIdentity&) = delete;
  ~SigningIdentity() {
    CertFreeCertificateContext(cert_);
    HCRYPTPROV gone = 0;
    if (!container_.empty())
      CryptAcquireContextW(&gone, container_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                           CRYPT_DELETEKEYSET);
  }

  // A new reference to the certificate, or null when the import failed.
  PCCERT_CONTEXT certificate() const { return CertDuplicateCertificateContext(cert_); }

 private:
  void moveKeyToOwnContainer() {
    CERT_KEY_CONTEXT context{};
    DWORD size = sizeof context;
    ASSERT_TRUE(
        CertGetCertificateContextProperty(cert_, CERT_KEY_CONTEXT_PROP_ID, &context, &size));
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptGetUserKey(context.hCryptProv, context.dwKeySpec, &key));
    DWORD length = 0;
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &length));
    std::vector<BYTE> keyBlob(length);
    ASSERT_TRUE(CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, keyBlob.data(), &length));
    CryptDestroyKey(key);

    static int containers = 0;
    container_ = L"orvo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++containers);
    HCRYPTPROV own = 0;
    ASSERT_TRUE(CryptAcquireContextW(&own, container_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                                     CRYPT_NEWKEYSET));
    HCRYPTKEY imported = 0;
    ASSERT_TRUE(CryptImportKey(own, keyBlob.data(), length, 0, 0, &imported));
    SecureZeroMemory(keyBlob.data(), keyBlob.size());
    CryptDestroyKey(imported);
    CryptReleaseContext(own, 0);

    CRYPT_KEY_PROV_INFO info{};
    info.pwszContainerName = const_cast<LPWSTR>(container_.c_str());
    info.pwszProvName = const_cast<LPWSTR>(MS_ENH_RSA_AES_PROV_W);
    info.dwProvType = PROV_RSA_AES;
    info.dwKeySpec = AT_KEYEXCHANGE;
    ASSERT_TRUE(CertSetCertificateContextProperty(cert_, CERT_KEY_CONTEXT_PROP_ID, 0, nullptr));
    ASSERT_TRUE(CertSetCertificateContextProperty(cert_, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  }

  PCCERT_CONTEXT cert_ = nullptr;
  std::wstring container_;
};

TEST(WindowsSigning, DetachedSignaturesVerifyAndCatchChangedContent) {
  for (const orvo_test::SigningCase& c : orvo_test::rsaSigningCases()) {
    SCOPED_TRACE(c.digest);
    const orvo_test::Identity& identity = orvo_test::identity(c.request);
    const SigningIdentity imported(identity, L"test password");
    PCCERT_CONTEXT cert = imported.certificate();
    ASSERT_NE(cert, nullptr);
    orvo_test::checkSigns(*enveloperFor(cert), identity, c.digest);
  }
}

TEST(WindowsSigning, ACertificateWithoutKeyThrowsOneAcrossTheModuleBoundary) {
  const Bytes& der = orvo_test::identity({}).certificate;
  PCCERT_CONTEXT bare =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  ASSERT_NE(bare, nullptr);
  orvo_test::checkThrowsOne(*enveloperFor(bare));
}

}  // namespace
