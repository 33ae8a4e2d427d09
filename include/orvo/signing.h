/// @file
/// Signing data with the private key of an X.509 certificate: the one crypto factory hands out
/// enveloper objects, and an enveloper makes detached PKCS #7 signatures of byte blocks.
///
/// Ownership: getCryptoFactory's factory lives until the process ends and is never destroyed.
/// createEnveloper takes over the caller's reference to the certificate context (pass
/// CertDuplicateCertificateContext(cert) to keep using your own) whether or not it returns: the
/// enveloper releases it when release() destroys the enveloper, and a createEnveloper that
/// throws (out of memory) has released it already. The bytes of getEncodedCertificate belong to the
/// context, those of signData to the enveloper, valid until the next signData or release(). Digest:
/// the one that the certificate's own signature algorithm names (its issuer's choice:
/// sha256WithRSAEncryption and ecdsa-with-SHA256 both give SHA-256), passed to CryptoAPI as the
/// plain digest on every platform, so an RSA key under an EC issuer signs too. A certificate
/// issued with SHA-1 therefore gives SHA-1 signatures: use certificates issued with SHA-256 or
/// better.
/// Failures: signData throws the integer 1 by value when the signature cannot be made (no
/// private key for the certificate, an unsupported signature algorithm, no memory).
/// Threads: the factory may be used from any thread once created; an enveloper by one thread
/// at a time.
///
/// Example:
/// @code
///   IDataCertEnveloper* signer = getCryptoFactory()->createEnveloper(
///       CertDuplicateCertificateContext(cert));
///   unsigned char* signature = nullptr;
///   unsigned long size = 0;
///   try {
///     signer->signData(data, dataSize, &signature, &size);
///     write(signature, size);
///   } catch (int) { /* could not sign */ }
///   signer->release();
/// @endcode
#pragma once

#include "orvo/export.h"
#include "orvo/platform/wincrypt.h"
class ORVO_API IDataCertEnveloper {
 public:
  /// The certificate's DER bytes; their count is stored where length points.
  virtual unsigned char* getEncodedCertificate(unsigned long* length) = 0;
  virtual void reserved1(int, int, int, int) = 0;  ///< does nothing
  virtual void reserved2(int, int, int, int) = 0;  ///< does nothing
  /// Signs length bytes at data; stores the signature's address and size where signedData and
  /// signedLength point, and returns the size. Throws 1 (an int) on failure.
  virtual unsigned long signData(unsigned char* data, unsigned long length,
                                 unsigned char** signedData, unsigned long* signedLength) = 0;
  /// Stores two flags that signing does not read.
  virtual void setFlags(bool first, bool second) = 0;
  /// Destroys the enveloper; the only way for a caller to dispose of one.
  virtual void release() = 0;

 protected:
  virtual ~IDataCertEnveloper() = default;
};

class ORVO_API ICryptoFactory {
 public:
  /// A new enveloper for certificate, owning the caller's reference to it.
  virtual IDataCertEnveloper* createEnveloper(orvo::win32::PCCERT_CONTEXT certificate) = 0;

 protected:
  ~ICryptoFactory() = default;  ///< the factory is never destroyed by its users
};

/// The single factory, created on the first call; every call returns the same object.
ORVO_API ICryptoFactory* getCryptoFactory();
