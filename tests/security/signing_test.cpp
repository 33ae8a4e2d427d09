// Certificate signing through the crypto factory: detached signatures that OpenSSL verifies
// with the signer's certificate, buffer reuse, and the failures thrown as the integer 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvo/platform/win32_names.h"
#include "orvo/signing.h"
#include "security/test_pki.h"

namespace {

using orvo_test::Bytes;
using orvo_test::IdentityRequest;
using orvo_test::KeyKind;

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

struct EnveloperDeleter {
  void operator()(IDataCertEnveloper* enveloper) const { enveloper->release(); }
};
using Enveloper = std::unique_ptr<IDataCertEnveloper, EnveloperDeleter>;

Enveloper enveloperFor(PCCERT_CONTEXT cert) {
  return Enveloper(getCryptoFactory()->createEnveloper(cert));
}

Bytes sign(IDataCertEnveloper& enveloper, Bytes data) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const unsigned long result = enveloper.signData(data.data(), data.size(), &out, &size);
  EXPECT_EQ(result, size);
  return Bytes(out, out + size);
}

TEST(CertificateSigning, SignaturesVerifyWithTheSignersCertificateOnly) {
  struct Case {
    IdentityRequest request;
    const char* digest;
  };
  const Case cases[] = {
      {{KeyKind::kRsa2048, "SHA256"}, "SHA256"},
      {{KeyKind::kRsa2048, "SHA1"}, "SHA1"},
      {{KeyKind::kEcP384, "SHA384"}, "SHA384"},
      {{KeyKind::kEcP256, "SHA512"}, "SHA512"},
      // An RSA key under an EC issuer: the issuer's ecdsa-with-SHA256 names the digest.
      {{KeyKind::kRsa2048, "SHA256", false, "test password", false, true}, "SHA256"},
      // The older PKCS #12 form, RC2-40 and 3DES, opens too.
      {{KeyKind::kRsa2048, "SHA256", false, "test password", false, false, true}, "SHA256"},
  };
  ASSERT_EQ(getCryptoFactory(), getCryptoFactory());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digest);
    const orvo_test::Identity& identity = orvo_test::identity(c.request);
    PCCERT_CONTEXT cert = keyedContext(identity, L"test password");
    ASSERT_NE(cert, nullptr);
    Enveloper enveloper = enveloperFor(cert);

    unsigned long length = 0;
    const unsigned char* encoded = enveloper->getEncodedCertificate(&length);
    EXPECT_EQ(Bytes(encoded, encoded + length), identity.certificate);

    const Bytes data = {'o', 'r', 'd', 'e', 'r', ' ', '4', '2', 0, 0xFF};
    const Bytes signature = sign(*enveloper, data);
    const orvo_test::Verification good = orvo_test::verify(signature, data, identity.certificate);
    orvo_test::expectDetachedSignature(good, c.digest);

    for (std::size_t i : {std::size_t{0}, data.size() - 1}) {
      Bytes changed = data;
      changed[i] ^= 1;
      const orvo_test::Verification bad =
          orvo_test::verify(signature, changed, identity.certificate);
      EXPECT_FALSE(bad.cms);
      EXPECT_FALSE(bad.pkcs7);
    }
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
    unsigned char data[] = {'a'};
    unsigned char marker = 0;
    unsigned char* out = &marker;
    unsigned long size = 7;
    try {
      enveloper->signData(data, sizeof data, &out, &size);
      ADD_FAILURE() << "signed";
    } catch (int code) {
      EXPECT_EQ(code, 1);
    }
    EXPECT_EQ(out, &marker);  // the size query failed: nothing stored
    EXPECT_EQ(size, 7UL);
  }
}

}  // namespace
