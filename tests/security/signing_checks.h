// The signing checks that the Linux tests (signing_test.cpp, on the library's CryptoAPI
// stand-ins) and the Windows ones (tests/windows/signing_wine_test.cpp, on the system's
// CryptoAPI) share; only how each platform obtains a certificate with its key differs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orvo/platform/win32_names.h"
#include "orvo/signing.h"
#include "security/test_pki.h"

namespace orvo_test {

struct EnveloperDeleter {
  void operator()(IDataCertEnveloper* enveloper) const { enveloper->release(); }
};
using Enveloper = std::unique_ptr<IDataCertEnveloper, EnveloperDeleter>;

// An enveloper owning cert (the caller's reference).
inline Enveloper enveloperFor(PCCERT_CONTEXT cert) {
  return Enveloper(getCryptoFactory()->createEnveloper(cert));
}

inline Bytes sign(IDataCertEnveloper& enveloper, Bytes data) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(enveloper.signData(data.data(), data.size(), &out, &size), size);
  return Bytes(out, out + size);
}

struct SigningCase {
  IdentityRequest request;
  const char* digest;  // the plain digest the signature must name
};

// The RSA identities every platform signs with.
inline std::vector<SigningCase> rsaSigningCases() {
  return {
      {{KeyKind::kRsa2048, "SHA256"}, "SHA256"},
      {{KeyKind::kRsa2048, "SHA1"}, "SHA1"},
      // An RSA key under an EC issuer: the issuer's ecdsa-with-SHA256 names the digest.
      {{KeyKind::kRsa2048, "SHA256", false, "test password", false, true}, "SHA256"},
      // The older PKCS #12 form, RC2-40 and 3DES.
      {{KeyKind::kRsa2048, "SHA256", false, "test password", false, false, true}, "SHA256"},
  };
}

// An enveloper made for identity's certificate with its key: it hands out the certificate's
// bytes; its detached signature verifies with the certificate alone and names digest; a
// changed first or last byte of the content fails; signing again, into the reused buffer, gives
// a signature that verifies too.
inline void checkSigns(IDataCertEnveloper& enveloper, const Identity& identity,
                       const char* digest) {
  unsigned long length = 0;
  const unsigned char* encoded = enveloper.getEncodedCertificate(&length);
  EXPECT_EQ(Bytes(encoded, encoded + length), identity.certificate);

  const Bytes data = {'o', 'r', 'd', 'e', 'r', ' ', '4', '2', 0, 0xFF};
  const Bytes signature = sign(enveloper, data);
  expectDetachedSignature(verify(signature, data, identity.certificate), digest);
  for (std::size_t i : {std::size_t{0}, data.size() - 1}) {
    Bytes changed = data;
    changed[i] ^= 1;
    const Verification bad = verify(signature, changed, identity.certificate);
    EXPECT_FALSE(bad.cms);
    EXPECT_FALSE(bad.pkcs7);
  }
  expectDetachedSignature(verify(sign(enveloper, data), data, identity.certificate), digest);
}

// signData with a certificate that cannot sign throws the integer 1, across the module boundary.
inline void checkThrowsOne(IDataCertEnveloper& enveloper) {
  unsigned char data[] = {'a'};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  try {
    enveloper.signData(data, sizeof data, &out, &size);
    ADD_FAILURE() << "signed";
  } catch (int code) {
    EXPECT_EQ(code, 1);
  }
}

}  // namespace orvo_test
