// Exhausted memory in the signing path leaks nothing: a PKCS #12 import that fails part way
// gives back every certificate record it made, and an enveloper that cannot be made releases
// the certificate reference it was handed. Replaces operator new, hence an executable of its own.
#include <gtest/gtest.h>

#include <new>

#include "common/failing_new.h"
#include "orvo/platform/win32_names.h"
#include "orvo/signing.h"
#include "security/test_pki.h"

namespace {

using orvo_test::g_allocationsLeft;
using orvo_test::g_liveBlocks;

HCERTSTORE importStore(const orvo_test::Bytes& pkcs12) {
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(pkcs12.size()), const_cast<BYTE*>(pkcs12.data())};
  return PFXImportCertStore(&blob, L"test password", 0);
}

TEST(SigningOutOfMemory, AFailedImportGivesBackWhatItMade) {
  orvo_test::IdentityRequest request;
  request.withOtherCertificate = true;
  const orvo_test::Bytes& pkcs12 = orvo_test::identity(request).pkcs12;
  CertCloseStore(importStore(pkcs12), 0);  // OpenSSL's one-time set-up out of the count
  for (long allowed = 0;; ++allowed) {
    SCOPED_TRACE(allowed);
    const long live = g_liveBlocks;
    g_allocationsLeft = allowed;
    HCERTSTORE store = importStore(pkcs12);
    g_allocationsLeft = -1;
    if (store != nullptr) {
      EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG));
      EXPECT_EQ(g_liveBlocks, live);
      break;
    }
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(g_liveBlocks, live);
  }
}

TEST(SigningOutOfMemory, AnEnveloperThatCannotBeMadeReleasesTheCertificate) {
  HCERTSTORE store = importStore(orvo_test::identity({}).pkcs12);
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(cert, nullptr);
  g_allocationsLeft = 0;
  EXPECT_THROW(getCryptoFactory()->createEnveloper(cert), std::bad_alloc);
  g_allocationsLeft = -1;
  // No context of the store is held any more: the enveloper's failure gave cert back.
  EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG));
}

}  // namespace
