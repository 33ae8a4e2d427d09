// Signing through the crypto factory on the system's own CryptoAPI: a PKCS #12 identity imported
// the way a Windows program imports it, signatures checked by OpenSSL, and the failure thrown
// from orvo.dll caught here, which needs the one shared libgcc of every module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orvo/signing.h"
#include "security/test_pki.h"

namespace {

using orvo_test::Bytes;
using orvo_test::IdentityRequest;
using orvo_test::KeyKind;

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

struct EnveloperDeleter {
  void operator()(IDataCertEnveloper* enveloper) const { enveloper->release(); }
};
using Enveloper = std::unique_ptr<IDataCertEnveloper, EnveloperDeleter>;

Bytes sign(IDataCertEnveloper& enveloper, Bytes data) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(enveloper.signData(data.data(), data.size(), &out, &size), size);
  return Bytes(out, out + size);
}

TEST(WindowsSigning, DetachedSignaturesVerifyAndCatchChangedContent) {
  struct Case {
    IdentityRequest request;
    const char* digest;  // the plain digest, as the Linux build names it
  };
  const Case cases[] = {
      {{KeyKind::kRsa2048, "SHA256"}, "SHA256"},
      {{KeyKind::kRsa2048, "SHA1"}, "SHA1"},
      // An RSA key under an EC issuer: the issuer's ecdsa-with-SHA256 names the digest.
      {{KeyKind::kRsa2048, "SHA256", false, "test password", false, true}, "SHA256"},
      // The older PKCS #12 form, RC2-40 and 3DES.
      {{KeyKind::kRsa2048, "SHA256", false, "test password", false, false, true}, "SHA256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    const orvo_test::Identity& identity = orvo_test::identity(c.request);
    const SigningIdentity imported(identity, L"test password");
    PCCERT_CONTEXT cert = imported.certificate();
    ASSERT_NE(cert, nullptr);
    Enveloper enveloper(getCryptoFactory()->createEnveloper(cert));
    unsigned long length = 0;
    const unsigned char* encoded = enveloper->getEncodedCertificate(&length);
    EXPECT_EQ(Bytes(encoded, encoded + length), identity.certificate);

    const Bytes data = {'o', 'r', 'd', 'e', 'r', ' ', '4', '2', 0, 0xFF};
    const Bytes signature = sign(*enveloper, data);
    const orvo_test::Verification good = orvo_test::verify(signature, data, identity.certificate);
    orvo_test::expectDetachedSignature(good, c.digest);

    // The same enveloper signs again, into its reused buffer.
    const Bytes changed = {'o', 'r', 'd', 'e', 'r', ' ', '4', '3', 0, 0xFF};
    EXPECT_FALSE(orvo_test::verify(sign(*enveloper, data), changed, identity.certificate).cms);
  }
}

TEST(WindowsSigning, ACertificateWithoutKeyThrowsOneAcrossTheModuleBoundary) {
  const Bytes& der = orvo_test::identity({}).certificate;
  PCCERT_CONTEXT bare =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  ASSERT_NE(bare, nullptr);
  Enveloper enveloper(getCryptoFactory()->createEnveloper(bare));
  unsigned char data[] = {1, 2, 3};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  try {
    enveloper->signData(data, sizeof data, &out, &size);
    ADD_FAILURE() << "signed without a key";
  } catch (int code) {
    EXPECT_EQ(code, 1);
  }
}

}  // namespace
