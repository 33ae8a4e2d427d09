// Keys, certificates and PKCS #12 files made at test time, and OpenSSL's own verification of
// detached signatures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo_test {

using Bytes = std::vector<unsigned char>;

enum class KeyKind { kRsa2048, kEcP256, kEcP384, kEd25519 };

struct Identity {
  Bytes certificate;  // DER
  Bytes pkcs12;       // the certificate with its key and any others, under the password
};

struct IdentityRequest {
  KeyKind key = KeyKind::kRsa2048;
  const char* certDigest = "SHA256";  // what the certificate itself is signed with
  bool pss = false;                   // sign the certificate with RSA-PSS
  const char* password = "test password";
  bool withOtherCertificate = false;  // put a second certificate into the PKCS #12 file
  bool ecIssuer = false;  // issued by a P-256 CA (ECDSA with certDigest), not self-signed
  bool legacy = false;    // the older PKCS #12 form: RC2-40 certificate bags, 3DES key bags
};

// Cached per request kind: key generation is slow.
const Identity& identity(const IdentityRequest& request);

// A new identity for the request, made the platform's way (test_pki.cpp, test_pki_win32.cpp).
Identity makeIdentity(const IdentityRequest& request);

struct Verification {
  bool cms = false;           // CMS_verify accepted it
  bool pkcs7 = false;         // PKCS7_verify accepted it
  int certificates = -1;      // certificates inside the message
  int signedAttributes = -1;  // signed attributes of its one signer
  std::string digest;         // the signer's digest algorithm, by short name
  bool detached = false;
};

// Checks a DER SignedData over content with the signer's certificate given from outside.
Verification verify(const Bytes& signature, const Bytes& content, const Bytes& certificate);

// Expects what every signature of the library is: accepted by both verifiers, detached, with
// neither certificates nor signed attributes, made with digest.
inline void expectDetachedSignature(const Verification& v, const std::string& digest) {
  EXPECT_TRUE(v.cms);
  EXPECT_TRUE(v.pkcs7);
  EXPECT_TRUE(v.detached);
  EXPECT_EQ(v.certificates, 0);
  EXPECT_EQ(v.signedAttributes, 0);
  EXPECT_EQ(v.digest, digest);
}

}  // namespace orvo_test
