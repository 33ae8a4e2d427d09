// Certificate context references taken and given back on many threads at once, and one
// context signing on several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orvo/platform/win32_names.h"
#include "orvo/signing.h"
#include "security/test_pki.h"

namespace {

TEST(CertContextThreads, ReferencesAndSigningFromManyThreads) {
  const orvo_test::Identity& identity = orvo_test::identity({orvo_test::KeyKind::kEcP256});
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(identity.pkcs12.size()),
                       const_cast<BYTE*>(identity.pkcs12.data())};
  HCERTSTORE store = PFXImportCertStore(&blob, L"test password", 0);
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
  CertCloseStore(store, 0);

  std::vector<std::thread> threads;
  threads.reserve(4);
  std::vector<int> signedOk(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([cert, t, &signedOk] {
      for (int i = 0; i < 2000; ++i)
        CertFreeCertificateContext(CertDuplicateCertificateContext(cert));
      IDataCertEnveloper* enveloper =
          getCryptoFactory()->createEnveloper(CertDuplicateCertificateContext(cert));
      unsigned char data[] = {1, 2, 3};
      unsigned char* out = nullptr;
      unsigned long size = 0;
      for (int i = 0; i < 5; ++i) signedOk[t] += enveloper->signData(data, 3, &out, &size) > 0;
      enveloper->release();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(signedOk, std::vector<int>(4, 5));
  CertFreeCertificateContext(cert);
}

}  // namespace
