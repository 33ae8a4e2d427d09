/*
 * Generates two RSA keys, signs two CAs and four server certificates with them through OpenSSL,
 * and writes what servers and clients load as PEM files. The order is keys, CAs, server
 * certificates, because a signature needs the issuer's name and key. Failures caught by require()
 * become std::runtime_error, and the owning pointers release keys, certificates and files on the
 * way out. Reading a file back as DER lets a test compare it with what a server presented.
 */
#include "test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace orvo::fix::link::testing {
namespace {

// unique_ptr never calls its deleter on null, which matters here because fclose() must not be
// given a null pointer.
struct Free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(X509* c) const { X509_free(c); }
  void operator()(FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

Key rsaKey() {
  Key key(EVP_RSA_gen(2048));
  require(key != nullptr, "RSA key generation");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  require(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "certificate extension");
  X509_EXTENSION_free(ext);
}

// A certificate for subject's key, signed by issuerKey (self-signed when issuer is null), valid
// from days `from` to days `to` relative to now. altNames null: a CA.
Cert certificate(const char* commonName, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey,
                 const char* altNames, long from, long to) {
  static long serial = 1;
  Cert cert(X509_new());
  // The version field counts from 0, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Days become seconds: a from of -1 gives -86400, a day ago, so the certificate is already valid
  // when used; a to of 30 gives 2592000.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), from * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), to * 86400);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate names itself as issuer, so its subject name has to be set before
  // this copy.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (altNames == nullptr) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // The signature covers the fields set above, so signing comes last. X509_sign() returns the
  // signature's size, hence the test for above 0.
  require(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

void write(const std::string& path, X509* cert) {
  std::unique_ptr<FILE, Free> file(std::fopen(path.c_str(), "w"));
  require(file && PEM_write_X509(file.get(), cert) == 1, "writing a certificate");
}

void write(const std::string& path, EVP_PKEY* key) {
  std::unique_ptr<FILE, Free> file(std::fopen(path.c_str(), "w"));
  // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without a
  // prompt.
  require(file && PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing a key");
}

}  // namespace

TestPki::TestPki(const std::string& directory)
    : dir(directory),
      caFile(directory + "/ca.pem"),
      serverKey(directory + "/server.key"),
      good(directory + "/good.pem"),
      unknownCa(directory + "/unknown-ca.pem"),
      wrongName(directory + "/wrong-name.pem"),
      expired(directory + "/expired.pem") {
  ::mkdir(dir.c_str(), 0700);
  Key caKey = rsaKey();
  Key key = rsaKey();
  const char* names = "DNS:localhost,IP:127.0.0.1";
  Cert ca = certificate("orvo test CA", caKey.get(), nullptr, caKey.get(), nullptr, -1, 30);
  // The other CA reuses the server key: only its name and signature need differ.
  Cert otherCa = certificate("orvo other CA", key.get(), nullptr, key.get(), nullptr, -1, 30);
  write(caFile, ca.get());
  write(serverKey, key.get());
  write(good, certificate("localhost", key.get(), ca.get(), caKey.get(), names, -1, 30).get());
  // otherCa is never written out, so a client that trusts only ca.pem finds no issuer for this
  // one. The signing key is the server key, which that CA shares.
  write(unknownCa,
        certificate("localhost", key.get(), otherCa.get(), key.get(), names, -1, 30).get());
  write(wrongName,
        certificate("wrong.example", key.get(), ca.get(), caKey.get(), "DNS:wrong.example", -1, 30)
            .get());
  // Valid from three days ago until one day ago; names and issuer match the good certificate, so
  // expiry is the only reason to refuse it.
  write(expired, certificate("localhost", key.get(), ca.get(), caKey.get(), names, -3, -1).get());
}

std::string certificateDer(const std::string& pemFile) {
  std::unique_ptr<FILE, Free> file(std::fopen(pemFile.c_str(), "r"));
  require(file != nullptr, "reading a certificate");
  Cert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
  require(cert != nullptr, "parsing a certificate");
  // A null der makes i2d_X509() allocate the buffer, which is copied into the string and then
  // freed here.
  unsigned char* der = nullptr;
  int size = i2d_X509(cert.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace orvo::fix::link::testing
