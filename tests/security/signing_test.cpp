// Certificate signing through the crypto factory: detached signatures that OpenSSL verifies
// with the signer's certificate, buffer reuse, and the failures thrown as the integer 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "security/signing_checks.h"

namespace {

using orvo_test::Bytes;
using orvo_test::Enveloper;
using orvo_test::enveloperFor;
using orvo_test::IdentityRequest;
using orvo_test::KeyKind;
using orvo_test::sign;

// The first certificate of a PKCS #12 file, the one with the key.
PCCERT_CONTEXT keyedContext(const orvo_test::Identity& identity, const wchar_t* password) {
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(identity.pkcs12.size()),
                       const_cast<BYTE*>(identity.pkcs12.data())};
  HCERTSTORE store = PFXImportCertStore(&blob, password, CRYPT_EXPORTABLE);
  if (store == nullptr) return nullptr;
  PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
  CertCloseStore(store, 0);
  return cert;
}

TEST(CertificateSigning, SignaturesVerifyWithTheSignersCertificateOnly) {
  std::vector<orvo_test::SigningCase> cases = orvo_test::rsaSigningCases();
  cases.push_back({{KeyKind::kEcP384, "SHA384"}, "SHA384"});
  cases.push_back({{KeyKind::kEcP256, "SHA512"}, "SHA512"});
  ASSERT_EQ(getCryptoFactory(), getCryptoFactory());
  for (const orvo_test::SigningCase& c : cases) {
    SCOPED_TRACE(c.digest);
    const orvo_test::Identity& identity = orvo_test::identity(c.request);
    PCCERT_CONTEXT cert = keyedContext(identity, L"test password");
    ASSERT_NE(cert, nullptr);
    orvo_test::checkSigns(*enveloperFor(cert), identity, c.digest);
  }
}

TEST(CertificateSigning, SignsAnEmptyBlock) {
  const orvo_test::Identity& identity = orvo_test::identity({});
  Enveloper enveloper = enveloperFor(keyedContext(identity, L"test password"));
  unsigned char* out = nullptr;
  unsigned long size = 0;
  enveloper->signData(nullptr, 0, &out, &size);
  const Bytes signature(out, out + size);
  EXPECT_TRUE(orvo_test::verify(signature, {}, identity.certificate).cms);
  EXPECT_FALSE(orvo_test::verify(signature, {0}, identity.certificate).cms);
}

// RSA with PKCS #1 v1.5 padding is deterministic, so equal bytes show that nothing else changed.
TEST(CertificateSigning, ReusesTheResultBufferAndIgnoresTheFlags) {
  const orvo_test::Identity& identity = orvo_test::identity({});
  Enveloper enveloper = enveloperFor(keyedContext(identity, L"test password"));
  Bytes data(1000, 'x');
  unsigned char* first = nullptr;
  unsigned long size = 0;
  enveloper->signData(data.data(), data.size(), &first, &size);
  const Bytes before(first, first + size);

  enveloper->setFlags(true, false);
  unsigned char* second = nullptr;
  enveloper->signData(data.data(), data.size(), &second, &size);
  EXPECT_EQ(second, first);
  EXPECT_EQ(Bytes(second, second + size), before);
  enveloper->setFlags(false, true);
  EXPECT_EQ(sign(*enveloper, data), before);
  enveloper->reserved1(1, 2, 3, 4);
  enveloper->reserved2(1, 2, 3, 4);
  EXPECT_EQ(sign(*enveloper, data), before);
}

TEST(CertificateSigning, MarksTheKeyToBeKeptWithTheContext) {
  PCCERT_CONTEXT cert = keyedContext(orvo_test::identity({}), L"test password");
  Enveloper enveloper = enveloperFor(CertDuplicateCertificateContext(cert));
  sign(*enveloper, {1, 2, 3});
  enveloper.reset();  // the context outlives the enveloper through the caller's reference

  DWORD size = 0;
  ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  Bytes info(size);
  ASSERT_TRUE(
      CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, info.data(), &size));
  EXPECT_EQ(reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(info.data())->dwFlags,
            static_cast<DWORD>(CERT_SET_KEY_CONTEXT_PROP_ID));
  CertFreeCertificateContext(cert);
}

TEST(CertificateSigning, ThrowsOneWhenTheCertificateCannotSign) {
  const orvo_test::Identity& rsa = orvo_test::identity({});
  struct Case {
    const char* name;
    PCCERT_CONTEXT cert;
  };
  const Case cases[] = {
      {"bare certificate",
       CertCreateCertificateContext(X509_ASN_ENCODING, rsa.certificate.data(),
                                    static_cast<DWORD>(rsa.certificate.size()))},
      {"RSA-PSS",
       keyedContext(orvo_test::identity({KeyKind::kRsa2048, "SHA256", true}), L"test password")},
      {"unknown algorithm",
       keyedContext(orvo_test::identity({KeyKind::kEd25519}), L"test password")},
      {"no certificate", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enveloper enveloper = enveloperFor(c.cert);
    orvo_test::checkThrowsOne(*enveloper);
    unsigned char data[] = {'a'};
    unsigned char marker = 0;
    unsigned char* out = &marker;
    unsigned long size = 7;
    EXPECT_THROW(enveloper->signData(data, sizeof data, &out, &size), int);
    EXPECT_EQ(out, &marker);  // the size query failed: nothing stored
    EXPECT_EQ(size, 7UL);
  }
}

}  // namespace
