// The CryptoAPI stand-in: certificate contexts, the key provider property, PKCS #12 stores,
// CryptSignMessage's checks and size protocol, and the process heap.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <set>
#include <string>

#include "orvo/platform/heap.h"
#include "orvo/platform/win32_names.h"
#include "orvo/platform/wincrypt.h"
#include "security/test_pki.h"

namespace {

using orvo_test::Bytes;

PCCERT_CONTEXT bareContext(const Bytes& der) {
  return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                      static_cast<DWORD>(der.size()));
}

HCERTSTORE importStore(const Bytes& pkcs12, const wchar_t* password) {
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(pkcs12.size()), const_cast<BYTE*>(pkcs12.data())};
  return PFXImportCertStore(&blob, password, 0);
}

TEST(CertContext, DescribesTheCertificate) {
  const Bytes& der = orvo_test::identity({}).certificate;
  PCCERT_CONTEXT cert = bareContext(der);
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->dwCertEncodingType, static_cast<DWORD>(X509_ASN_ENCODING));
  ASSERT_EQ(Bytes(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded), der);
  EXPECT_NE(cert->pbCertEncoded, der.data());  // a copy of its own
  EXPECT_EQ(cert->hCertStore, nullptr);
  const CERT_INFO& info = *cert->pCertInfo;
  EXPECT_EQ(info.dwVersion, 2U);
  EXPECT_STREQ(info.SignatureAlgorithm.pszObjId, szOID_RSA_SHA256RSA);
  const Bytes serial(info.SerialNumber.pbData, info.SerialNumber.pbData + info.SerialNumber.cbData);
  EXPECT_EQ(serial, (Bytes{0xC5, 0xB4, 0xA3, 0x02, 0x01}));  // 0x0102A3B4C5, low byte first

  const unsigned char* cursor = der.data();
  X509* x509 = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  unsigned char* name = nullptr;
  const int nameSize = i2d_X509_NAME(X509_get_subject_name(x509), &name);
  EXPECT_EQ(Bytes(info.Subject.pbData, info.Subject.pbData + info.Subject.cbData),
            Bytes(name, name + nameSize));
  EXPECT_EQ(Bytes(info.Issuer.pbData, info.Issuer.pbData + info.Issuer.cbData),
            Bytes(name, name + nameSize));
  OPENSSL_free(name);
  X509_free(x509);

  EXPECT_EQ(CertDuplicateCertificateContext(cert), cert);
  EXPECT_TRUE(CertFreeCertificateContext(cert));
  EXPECT_EQ(cert->cbCertEncoded, der.size());  // the duplicate's reference keeps it alive
  EXPECT_TRUE(CertFreeCertificateContext(cert));
  EXPECT_TRUE(CertFreeCertificateContext(nullptr));
  EXPECT_EQ(CertDuplicateCertificateContext(nullptr), nullptr);
}

TEST(CertContext, RejectsWhatIsNotOneCertificate) {
  const Bytes& der = orvo_test::identity({}).certificate;
  Bytes trailing = der;
  trailing.push_back(0);
  struct Case {
    const char* name;
    DWORD encoding;
    const BYTE* data;
    std::size_t size;
  };
  const Case cases[] = {
      {"wrong encoding type", PKCS_7_ASN_ENCODING, der.data(), der.size()},
      {"truncated", X509_ASN_ENCODING, der.data(), der.size() - 1},
      {"trailing bytes", X509_ASN_ENCODING, trailing.data(), trailing.size()},
      {"garbage", X509_ASN_ENCODING, der.data() + 4, 20},
      {"null", X509_ASN_ENCODING, nullptr, 10},
      {"empty", X509_ASN_ENCODING, der.data(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CertCreateCertificateContext(c.encoding, c.data, static_cast<DWORD>(c.size)),
              nullptr);
  }
  PCCERT_CONTEXT both = CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                     der.data(), static_cast<DWORD>(der.size()));
  EXPECT_NE(both, nullptr);
  CertFreeCertificateContext(both);
}

TEST(CertContext, KeyProviderPropertyRoundTrips) {
  PCCERT_CONTEXT cert = bareContext(orvo_test::identity({}).certificate);
  DWORD size = 0;
  EXPECT_FALSE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));

  wchar_t container[] = L"container";
  wchar_t provider[] = L"provider";
  BYTE paramData[] = {9, 8, 7};
  CRYPT_KEY_PROV_PARAM param{5, paramData, sizeof paramData, 6};
  CRYPT_KEY_PROV_INFO info{container, provider, 24, 0, 1, &param, 2};
  ASSERT_TRUE(CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  container[0] = L'X';  // the context keeps copies

  ASSERT_TRUE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  Bytes small(size - 1);
  DWORD smallSize = static_cast<DWORD>(small.size());
  EXPECT_FALSE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, small.data(),
                                                 &smallSize));
  EXPECT_EQ(smallSize, size);

  Bytes buffer(size);
  ASSERT_TRUE(
      CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
  const auto& read = *reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  const BYTE* begin = buffer.data();
  const BYTE* end = begin + buffer.size();
  auto inside = [&](const void* p) { return p >= begin && p < end; };
  EXPECT_EQ(std::wstring(read.pwszContainerName), L"container");
  EXPECT_EQ(std::wstring(read.pwszProvName), L"provider");
  EXPECT_TRUE(inside(read.pwszContainerName) && inside(read.pwszProvName));
  EXPECT_EQ(read.dwProvType, 24U);
  EXPECT_EQ(read.dwKeySpec, 2U);
  ASSERT_EQ(read.cProvParam, 1U);
  EXPECT_TRUE(inside(read.rgProvParam) && inside(read.rgProvParam[0].pbData));
  EXPECT_EQ(read.rgProvParam[0].dwParam, 5U);
  EXPECT_EQ(read.rgProvParam[0].dwFlags, 6U);
  EXPECT_EQ(Bytes(read.rgProvParam[0].pbData, read.rgProvParam[0].pbData + 3), (Bytes{9, 8, 7}));

  EXPECT_FALSE(CertGetCertificateContextProperty(cert, 99, nullptr, &size));
  EXPECT_TRUE(CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, nullptr));
  EXPECT_FALSE(CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  CertFreeCertificateContext(cert);
}

// Signs one byte with a context and reports whether CryptSignMessage agreed.
bool canSign(PCCERT_CONTEXT cert) {
  CRYPT_SIGN_MESSAGE_PARA para = {};
  para.cbSize = sizeof para;
  para.dwMsgEncodingType = PKCS_7_ASN_ENCODING;
  para.pSigningCert = cert;
  para.HashAlgorithm.pszObjId = const_cast<char*>(szOID_NIST_sha256);
  const BYTE byte = 1;
  const BYTE* blocks[] = {&byte};
  DWORD sizes[] = {1};
  DWORD size = 0;
  return CryptSignMessage(&para, TRUE, 1, blocks, sizes, nullptr, &size) != FALSE;
}

TEST(CertStore, ImportsAPkcs12FileWithItsKey) {
  orvo_test::IdentityRequest request;
  request.withOtherCertificate = true;
  const orvo_test::Identity& identity = orvo_test::identity(request);
  EXPECT_EQ(importStore(identity.pkcs12, L"wrong password"), nullptr);
  EXPECT_EQ(
      importStore(Bytes(identity.pkcs12.begin(), identity.pkcs12.end() - 9), L"test password"),
      nullptr);

  HCERTSTORE store = importStore(identity.pkcs12, L"test password");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->hCertStore, store);
  EXPECT_EQ(Bytes(first->pbCertEncoded, first->pbCertEncoded + first->cbCertEncoded),
            identity.certificate);
  DWORD size = 0;
  EXPECT_TRUE(CertGetCertificateContextProperty(first, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  PCCERT_CONTEXT kept = CertDuplicateCertificateContext(first);

  PCCERT_CONTEXT second = CertEnumCertificatesInStore(store, first);  // frees first
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(
      CertGetCertificateContextProperty(second, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  EXPECT_FALSE(canSign(second));
  EXPECT_EQ(CertEnumCertificatesInStore(store, second), nullptr);  // frees second

  // Contexts outlive the closed store; the check flag reports that some are still held.
  EXPECT_FALSE(CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG));
  EXPECT_TRUE(canSign(kept));
  CertFreeCertificateContext(kept);
  EXPECT_TRUE(CertCloseStore(nullptr, 0));
}

// A failed import says why through the thread's last error, without blaming the password for
// what is not its fault.
TEST(CertStore, FailedImportsSayWhy) {
  const Bytes& pkcs12 = orvo_test::identity({}).pkcs12;
  struct Case {
    const char* what;
    Bytes file;
    const wchar_t* password;
    DWORD reason;
  };
  Bytes flipped = pkcs12;
  flipped[flipped.size() / 2] ^= 0x01;  // inside the signed content: the integrity check fails
  const Case cases[] = {
      {"wrong password", pkcs12, L"wrong password", ERROR_INVALID_PASSWORD},
      {"changed byte", flipped, L"test password", ERROR_INVALID_PASSWORD},
      {"truncated", Bytes(pkcs12.begin(), pkcs12.end() - 9), L"test password", CRYPT_E_BAD_ENCODE},
      {"not PKCS #12", Bytes(100, 'x'), L"test password", CRYPT_E_BAD_ENCODE},
      {"empty", Bytes{}, L"test password", CRYPT_E_BAD_ENCODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(importStore(c.file, c.password), nullptr);
    EXPECT_EQ(GetLastError(), c.reason);
  }
}

// The older form is read through a library context of its own: the process's default one
// still lacks the legacy algorithms afterwards.
TEST(CertStore, LegacyFilesLeaveTheDefaultContextAlone) {
  orvo_test::IdentityRequest request;
  request.legacy = true;
  HCERTSTORE store = importStore(orvo_test::identity(request).pkcs12, L"test password");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
  EXPECT_TRUE(canSign(cert));
  CertFreeCertificateContext(cert);
  CertCloseStore(store, 0);
  EVP_CIPHER* rc2 = EVP_CIPHER_fetch(nullptr, "RC2-40-CBC", nullptr);
  EXPECT_EQ(rc2, nullptr);
  EVP_CIPHER_free(rc2);
}

TEST(CertStore, EmptyPasswordAlsoOpensAFileWithoutOne) {
  orvo_test::IdentityRequest request;
  request.password = "";
  const Bytes& pkcs12 = orvo_test::identity(request).pkcs12;
  for (const wchar_t* password : {static_cast<const wchar_t*>(nullptr), L""}) {
    HCERTSTORE store = importStore(pkcs12, password);
    ASSERT_NE(store, nullptr);
    PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
    EXPECT_TRUE(canSign(cert));
    CertFreeCertificateContext(cert);
    EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG));
  }
}

TEST(CertStore, NonAsciiPasswordsAreUtf8) {
  orvo_test::IdentityRequest request;
  request.password = "p\xC3\xA4ss \xE2\x82\xAC";  // "päss €" in UTF-8
  HCERTSTORE store = importStore(orvo_test::identity(request).pkcs12, L"p\u00e4ss \u20ac");
  ASSERT_NE(store, nullptr);
  CertCloseStore(store, 0);
}

class SignMessage : public ::testing::Test {
 protected:
  void SetUp() override {
    HCERTSTORE store = importStore(identity_.pkcs12, L"test password");
    ASSERT_NE(store, nullptr);
    cert_ = CertEnumCertificatesInStore(store, nullptr);
    CertCloseStore(store, 0);
    para_.cbSize = sizeof para_;
    para_.dwMsgEncodingType = PKCS_7_ASN_ENCODING | X509_ASN_ENCODING;
    para_.pSigningCert = cert_;
    para_.HashAlgorithm.pszObjId = cert_->pCertInfo->SignatureAlgorithm.pszObjId;
  }
  void TearDown() override { CertFreeCertificateContext(cert_); }

  // Signs the blocks with the size protocol of CryptoAPI; empty when either call fails.
  Bytes sign(std::initializer_list<Bytes> blocks, bool detached = true) {
    std::vector<const BYTE*> data;
    std::vector<DWORD> sizes;
    for (const Bytes& block : blocks) {
      data.push_back(block.data());
      sizes.push_back(static_cast<DWORD>(block.size()));
    }
    DWORD size = 0;
    if (!CryptSignMessage(&para_, detached, static_cast<DWORD>(data.size()), data.data(),
                          sizes.data(), nullptr, &size)) {
      return {};
    }
    Bytes out(size);
    if (!CryptSignMessage(&para_, detached, static_cast<DWORD>(data.size()), data.data(),
                          sizes.data(), out.data(), &size)) {
      return {};
    }
    EXPECT_LE(size, out.size());
    out.resize(size);
    return out;
  }

  const orvo_test::Identity& identity_ = orvo_test::identity({orvo_test::KeyKind::kEcP256});
  PCCERT_CONTEXT cert_ = nullptr;
  CRYPT_SIGN_MESSAGE_PARA para_ = {};
};

TEST_F(SignMessage, SignsTheConcatenationOfItsBlocks) {
  const Bytes signature = sign({{'a', 'b'}, {}, {'c'}});
  ASSERT_FALSE(signature.empty());
  EXPECT_TRUE(orvo_test::verify(signature, {'a', 'b', 'c'}, identity_.certificate).cms);

  const Bytes attached = sign({{'a', 'b', 'c'}}, false);
  const orvo_test::Verification inside = orvo_test::verify(attached, {}, identity_.certificate);
  EXPECT_FALSE(inside.detached);
  EXPECT_TRUE(inside.cms);
}

TEST_F(SignMessage, AcceptsDigestIdentifiers) {
  para_.HashAlgorithm.pszObjId = const_cast<char*>(szOID_NIST_sha384);
  const orvo_test::Verification result =
      orvo_test::verify(sign({{'x'}}), {'x'}, identity_.certificate);
  EXPECT_TRUE(result.cms);
  EXPECT_EQ(result.digest, "SHA384");
}

TEST_F(SignMessage, ReportsTheSizeNeeded) {
  const BYTE byte = 'x';
  const BYTE* blocks[] = {&byte};
  DWORD sizes[] = {1};
  DWORD bound = 0;
  ASSERT_TRUE(CryptSignMessage(&para_, TRUE, 1, blocks, sizes, nullptr, &bound));
  Bytes out(bound);
  DWORD small = 10;
  EXPECT_FALSE(CryptSignMessage(&para_, TRUE, 1, blocks, sizes, out.data(), &small));
  EXPECT_GT(small, 10U);
  EXPECT_LE(small, bound);
}

// ECDSA signatures vary in length from one signing to the next; the size the query reports must
// hold every one of them.
TEST_F(SignMessage, SizeQueryCoversEveryEcdsaSignatureLength) {
  std::set<std::size_t> lengths;
  for (int i = 0; i < 64; ++i) {
    const Bytes signature = sign({{'x'}});
    ASSERT_FALSE(signature.empty());
    lengths.insert(signature.size());
    ASSERT_TRUE(orvo_test::verify(signature, {'x'}, identity_.certificate).cms);
  }
  EXPECT_GT(lengths.size(), 1U);
}

TEST_F(SignMessage, RefusesWhatItCannotDo) {
  CRYPT_ATTRIBUTE attribute = {};
  PCCERT_CONTEXT certs[] = {cert_};
  struct Case {
    const char* name;
    void (*change)(CRYPT_SIGN_MESSAGE_PARA&, CRYPT_ATTRIBUTE*, PCCERT_CONTEXT*);
  };
  const Case cases[] = {
      {"record size", [](auto& p, auto*, auto*) { p.cbSize += 8; }},
      {"encoding", [](auto& p, auto*, auto*) { p.dwMsgEncodingType = X509_ASN_ENCODING; }},
      {"no signer", [](auto& p, auto*, auto*) { p.pSigningCert = nullptr; }},
      {"no algorithm", [](auto& p, auto*, auto*) { p.HashAlgorithm.pszObjId = nullptr; }},
      {"RSA-PSS", [](auto& p, auto*,
                     auto*) { p.HashAlgorithm.pszObjId = const_cast<char*>(szOID_RSA_SSA_PSS); }},
      {"unknown",
       [](auto& p, auto*, auto*) { p.HashAlgorithm.pszObjId = const_cast<char*>("1.2.3"); }},
      {"certificates",
       [](auto& p, auto*, auto* c) {
         p.cMsgCert = 1;
         p.rgpMsgCert = c;
       }},
      {"attributes",
       [](auto& p, auto* a, auto*) {
         p.cAuthAttr = 1;
         p.rgAuthAttr = a;
       }},
      {"flags", [](auto& p, auto*, auto*) { p.dwFlags = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRYPT_SIGN_MESSAGE_PARA saved = para_;
    c.change(para_, &attribute, certs);
    EXPECT_TRUE(sign({{'x'}}).empty());
    para_ = saved;
  }
  DWORD size = 0;
  EXPECT_FALSE(CryptSignMessage(&para_, TRUE, 1, nullptr, nullptr, nullptr, &size));
  const BYTE* nullBlock[] = {nullptr};
  DWORD oneByte[] = {1};
  EXPECT_FALSE(CryptSignMessage(&para_, TRUE, 1, nullBlock, oneByte, nullptr, &size));
  EXPECT_FALSE(sign({{'x'}}).empty());  // the unchanged record still signs
}

TEST(ProcessHeap, AllocatesZeroesAndFrees) {
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(GetProcessHeap(), heap);
  auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(Bytes(zeroed, zeroed + 64), Bytes(64, 0));
  void* empty = HeapAlloc(heap, 0, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, zeroed));
  EXPECT_TRUE(HeapFree(heap, 0, empty));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  int other = 0;
  EXPECT_EQ(HeapAlloc(&other, 0, 8), nullptr);
  EXPECT_FALSE(HeapFree(&other, 0, nullptr));
}

}  // namespace
