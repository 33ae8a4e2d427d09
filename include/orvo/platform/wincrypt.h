/// @file
/// CryptoAPI certificate and message functions.
///
/// On Windows these are the system's own, from <wincrypt.h>. Elsewhere this header declares
/// stand-ins with the same signatures in namespace orvo::win32, implemented with OpenSSL's
/// libcrypto, covering what the library and its callers need: certificate contexts, the key
/// provider property, detached PKCS #7 signing, and importing a PKCS #12 file into a store.
///
/// Ownership: a certificate context is reference counted. CertCreateCertificateContext,
/// CertDuplicateCertificateContext and CertEnumCertificatesInStore each hand out one reference,
/// which the holder gives back with CertFreeCertificateContext (null is accepted). Duplicating
/// returns the same context; its properties are shared by every holder. A store from
/// PFXImportCertStore is closed with CertCloseStore; contexts taken from it stay valid until
/// they are freed. Private keys are held only inside contexts, and are cleared and freed when
/// the last reference goes.
/// Threads: references may be taken and given back on any thread; property reads and writes on
/// one context are serialised. Enumerating one store is for one thread at a time.
///
/// Example (with <orvo/platform/win32_names.h>):
/// @code
///   PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING, der, derSize);
///   if (cert != nullptr) {
///     const char* oid = cert->pCertInfo->SignatureAlgorithm.pszObjId;  // "1.2.840.113549.1.1.11"
///     CertFreeCertificateContext(cert);
///   }
/// @endcode
#pragma once

#include "orvo/platform/types.h"

#ifdef _WIN32
#include <wincrypt.h>

namespace orvo::win32 {
using ::HCERTSTORE;
using ::PCCERT_CONTEXT;
}  // namespace orvo::win32
#else
#include <cstddef>

#include "orvo/export.h"
#include "orvo/platform/detail/hide_client_macros.h"

namespace orvo::win32 {

using LPWSTR = wchar_t*;
using HCERTSTORE = void*;

/// A counted run of bytes; every CryptoAPI blob has this shape.
typedef struct _CRYPTOAPI_BLOB {  // NOLINT(bugprone-reserved-identifier): the platform's own tag
  DWORD cbData;
  BYTE* pbData;
} CRYPT_DATA_BLOB, *PCRYPT_DATA_BLOB, CRYPT_INTEGER_BLOB, *PCRYPT_INTEGER_BLOB, CERT_NAME_BLOB,
    *PCERT_NAME_BLOB, CRYPT_OBJID_BLOB, *PCRYPT_OBJID_BLOB, CRYPT_ATTR_BLOB, *PCRYPT_ATTR_BLOB;

typedef struct _CRYPT_ALGORITHM_IDENTIFIER {  // NOLINT(bugprone-reserved-identifier)
  LPSTR pszObjId;                             // dotted object identifier
  CRYPT_OBJID_BLOB Parameters;                // encoded parameters, or empty
} CRYPT_ALGORITHM_IDENTIFIER, *PCRYPT_ALGORITHM_IDENTIFIER;

/// The parts of a decoded certificate that this layer fills in.
typedef struct _CERT_INFO {         // NOLINT(bugprone-reserved-identifier)
  DWORD dwVersion;                  // 0 for v1, 2 for v3
  CRYPT_INTEGER_BLOB SerialNumber;  // least significant byte first
  CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
  CERT_NAME_BLOB Issuer;   // DER-encoded name
  CERT_NAME_BLOB Subject;  // DER-encoded name
} CERT_INFO, *PCERT_INFO;

typedef struct _CERT_CONTEXT {  // NOLINT(bugprone-reserved-identifier)
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  HCERTSTORE hCertStore;  // the store the context came from, or null
} CERT_CONTEXT, *PCERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

typedef struct _CRYPT_KEY_PROV_PARAM {  // NOLINT(bugprone-reserved-identifier)
  DWORD dwParam;
  BYTE* pbData;
  DWORD cbData;
  DWORD dwFlags;
} CRYPT_KEY_PROV_PARAM, *PCRYPT_KEY_PROV_PARAM;

/// Where a certificate's private key lives. The record read from a context is followed in the
/// same buffer by the texts it points to.
typedef struct _CRYPT_KEY_PROV_INFO {  // NOLINT(bugprone-reserved-identifier)
  LPWSTR pwszContainerName;
  LPWSTR pwszProvName;
  DWORD dwProvType;
  DWORD dwFlags;
  DWORD cProvParam;
  PCRYPT_KEY_PROV_PARAM rgProvParam;
  DWORD dwKeySpec;
} CRYPT_KEY_PROV_INFO, *PCRYPT_KEY_PROV_INFO;

typedef struct _CRYPT_ATTRIBUTE {  // NOLINT(bugprone-reserved-identifier)
  LPSTR pszObjId;
  DWORD cValue;
  PCRYPT_ATTR_BLOB rgValue;
} CRYPT_ATTRIBUTE, *PCRYPT_ATTRIBUTE;

typedef const struct _CRL_CONTEXT* PCCRL_CONTEXT;  // NOLINT(bugprone-reserved-identifier)

/// What CryptSignMessage signs with. This layer knows no optional CMS members, so
/// sizeof(CRYPT_SIGN_MESSAGE_PARA) is the size without them on every platform.
typedef struct _CRYPT_SIGN_MESSAGE_PARA {  // NOLINT(bugprone-reserved-identifier)
  DWORD cbSize;
  DWORD dwMsgEncodingType;
  PCCERT_CONTEXT pSigningCert;
  CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;  // a digest or a signature algorithm identifier
  void* pvHashAuxInfo;
  DWORD cMsgCert;
  PCCERT_CONTEXT* rgpMsgCert;
  DWORD cMsgCrl;
  PCCRL_CONTEXT* rgpMsgCrl;
  DWORD cAuthAttr;
  PCRYPT_ATTRIBUTE rgAuthAttr;
  DWORD cUnauthAttr;
  PCRYPT_ATTRIBUTE rgUnauthAttr;
  DWORD dwFlags;
  DWORD dwInnerContentType;
} CRYPT_SIGN_MESSAGE_PARA, *PCRYPT_SIGN_MESSAGE_PARA;

inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

inline constexpr DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
inline constexpr DWORD CERT_SET_KEY_PROV_HANDLE_PROP_ID = 0x00000001;
inline constexpr DWORD CERT_SET_KEY_CONTEXT_PROP_ID = 0x00000001;

/// PFXImportCertStore flags; keys imported here are never persisted, so they change nothing.
inline constexpr DWORD CRYPT_EXPORTABLE = 0x00000001;
inline constexpr DWORD CRYPT_USER_PROTECTED = 0x00000002;
inline constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020;
inline constexpr DWORD CRYPT_USER_KEYSET = 0x00001000;
inline constexpr DWORD PKCS12_NO_PERSIST_KEY = 0x00008000;

inline constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x00000001;
inline constexpr DWORD CERT_CLOSE_STORE_CHECK_FLAG = 0x00000002;

inline constexpr char szOID_RSA_SHA1RSA[] = "1.2.840.113549.1.1.5";
inline constexpr char szOID_RSA_SHA256RSA[] = "1.2.840.113549.1.1.11";
inline constexpr char szOID_RSA_SHA384RSA[] = "1.2.840.113549.1.1.12";
inline constexpr char szOID_RSA_SHA512RSA[] = "1.2.840.113549.1.1.13";
inline constexpr char szOID_RSA_SSA_PSS[] = "1.2.840.113549.1.1.10";
inline constexpr char szOID_ECDSA_SHA1[] = "1.2.840.10045.4.1";
inline constexpr char szOID_ECDSA_SHA256[] = "1.2.840.10045.4.3.2";
inline constexpr char szOID_ECDSA_SHA384[] = "1.2.840.10045.4.3.3";
inline constexpr char szOID_ECDSA_SHA512[] = "1.2.840.10045.4.3.4";
inline constexpr char szOID_OIWSEC_sha1[] = "1.3.14.3.2.26";
inline constexpr char szOID_NIST_sha256[] = "2.16.840.1.101.3.4.2.1";
inline constexpr char szOID_NIST_sha384[] = "2.16.840.1.101.3.4.2.2";
inline constexpr char szOID_NIST_sha512[] = "2.16.840.1.101.3.4.2.3";

/// A new context for one DER-encoded X.509 certificate, or null when the encoding type lacks
/// X509_ASN_ENCODING or the bytes are not exactly one certificate. The context has no key.
ORVO_API PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType,
                                                     const BYTE* pbCertEncoded,
                                                     DWORD cbCertEncoded);
/// Adds a reference and returns the same context (null for null).
ORVO_API PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
/// Gives back one reference; the last one frees the context and clears its key. Always TRUE.
ORVO_API BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);

/// Reads a property. With pvData null, stores the size needed in *pcbData; with a buffer too
/// small, stores the size needed and fails. Fails when the context has no such property.
ORVO_API BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                void* pvData, DWORD* pcbData);
/// Sets (pvData a record) or removes (pvData null) a property. Only CERT_KEY_PROV_INFO_PROP_ID is
/// known here. Setting it on a context without a private key records the information but does
/// not make the context able to sign.
ORVO_API BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId,
                                                DWORD dwFlags, const void* pvData);

/// Signs the concatenation of the content blocks with the private key of pSigningCert and the
/// digest that HashAlgorithm names (a digest identifier, or a signature algorithm identifier
/// naming one), producing a PKCS #7 SignedData without certificates and without attributes;
/// with fDetachedSignature the content itself is left out. With pbSignedBlob null, stores an
/// upper bound of the size in *pcbSignedBlob; otherwise stores the actual size, or fails with
/// the size needed stored when *pcbSignedBlob is too small. Fails for a context without a
/// private key, an unknown or parameterised algorithm (RSA-PSS), and for certificates,
/// revocation lists or attributes asked to be included.
ORVO_API BOOL CryptSignMessage(PCRYPT_SIGN_MESSAGE_PARA pSignPara, BOOL fDetachedSignature,
                               DWORD cToBeSigned, const BYTE* rgpbToBeSigned[],
                               DWORD rgcbToBeSigned[], BYTE* pbSignedBlob, DWORD* pcbSignedBlob);

/// Opens a PKCS #12 file as a store of its certificates: the one matching the private key first,
/// holding that key and the key provider property, then the others without keys. An empty or
/// null password also tries the absent password. The older form (RC2-40 certificate bags, 3DES
/// keys) is read through a library context of its own with OpenSSL's legacy provider; the
/// process's default context never changes. Returns null when the file cannot be read with the
/// password, the reason set as the thread's last error (<orvo/platform/last_error.h>). The
/// password is never kept.
ORVO_API HCERTSTORE PFXImportCertStore(CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword, DWORD dwFlags);
/// The next certificate of the store after pPrevCertContext (the first for null), as a new
/// reference, or null at the end. pPrevCertContext is freed: keep one by duplicating it.
ORVO_API PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore,
                                                    PCCERT_CONTEXT pPrevCertContext);
/// Closes the store; contexts still held stay valid. Null is accepted.
ORVO_API BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags);

}  // namespace orvo::win32

#include "orvo/platform/detail/restore_client_macros.h"
#endif
