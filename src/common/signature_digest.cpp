#include "common/signature_digest.h"

#include <cstring>

namespace orvo::detail {
namespace {

constexpr const char* kSha1 = "1.3.14.3.2.26";
constexpr const char* kSha224 = "2.16.840.1.101.3.4.2.4";
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* kSha384 = "2.16.840.1.101.3.4.2.2";
constexpr const char* kSha512 = "2.16.840.1.101.3.4.2.3";

struct AlgorithmDigest {
  const char* algorithm;
  const char* digest;
};

// RSA-PSS is absent on purpose: its identifier names no digest without its parameters.
constexpr AlgorithmDigest kDigests[] = {
    {"1.2.840.113549.1.1.5", kSha1},     // sha1WithRSAEncryption
    {"1.3.14.3.2.29", kSha1},            // sha1WithRSASignature (OIW)
    {"1.2.840.113549.1.1.14", kSha224},  // sha224WithRSAEncryption
    {"1.2.840.113549.1.1.11", kSha256},  // sha256WithRSAEncryption
    {"1.2.840.113549.1.1.12", kSha384},  // sha384WithRSAEncryption
    {"1.2.840.113549.1.1.13", kSha512},  // sha512WithRSAEncryption
    {"1.2.840.10045.4.1", kSha1},        // ecdsa-with-SHA1
    {"1.2.840.10045.4.3.1", kSha224},    // ecdsa-with-SHA224
    {"1.2.840.10045.4.3.2", kSha256},    // ecdsa-with-SHA256
    {"1.2.840.10045.4.3.3", kSha384},    // ecdsa-with-SHA384
    {"1.2.840.10045.4.3.4", kSha512},    // ecdsa-with-SHA512
    {kSha1, kSha1},
    {kSha224, kSha224},
    {kSha256, kSha256},
    {kSha384, kSha384},
    {kSha512, kSha512},
};

}  // namespace

const char* digestOidOf(const char* algorithmOid) noexcept {
  if (algorithmOid == nullptr) return nullptr;
  for (const AlgorithmDigest& entry : kDigests) {
    if (std::strcmp(entry.algorithm, algorithmOid) == 0) return entry.digest;
  }
  return nullptr;
}

}  // namespace orvo::detail
