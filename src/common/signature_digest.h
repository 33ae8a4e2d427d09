// The digest that a certificate's signature algorithm names, as the plain digest identifier that
// CryptoAPI signs with on every platform (internal): read by the signer (security) and by the
// CryptSignMessage stand-in (platform), so it lives below both.
#pragma once

namespace orvo::detail {

// The digest identifier for a signature algorithm identifier ("1.2.840.10045.4.3.2",
// ecdsa-with-SHA256, gives "2.16.840.1.101.3.4.2.1", sha256); a digest identifier gives itself.
// Null for an identifier that names no digest of its own (RSA-PSS, Ed25519) or is unknown, and
// for null.
const char* digestOidOf(const char* algorithmOid) noexcept;

}  // namespace orvo::detail
