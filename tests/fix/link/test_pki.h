// Certificates made at test time: a test CA, a CA nobody trusts, and server certificates that are
// good, from the other CA, for another name, and expired, all on one RSA server key (the kind
// every TLS peer here takes), written as PEM files into a fresh directory.
#pragma once

#include <string>

namespace orvo::fix::link::testing {

struct TestPki {
  /// Makes everything under dir (created when missing). Throws std::runtime_error on failure.
  explicit TestPki(const std::string& dir);

  std::string dir;
  std::string caFile;     ///< the trusted test CA
  std::string serverKey;  ///< the key of every server certificate below
  std::string good;       ///< localhost and 127.0.0.1, from the test CA
  std::string unknownCa;  ///< the same names, from a CA nobody trusts
  std::string wrongName;  ///< wrong.example only, from the test CA
  std::string expired;    ///< the good names, from the test CA, ended yesterday
};

/// The DER bytes of the first certificate in a PEM file.
std::string certificateDer(const std::string& pemFile);

}  // namespace orvo::fix::link::testing
