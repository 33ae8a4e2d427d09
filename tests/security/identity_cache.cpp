// The identities tests ask for, made once per kind of request.
#include <map>
#include <string>
#include <tuple>

#include "security/test_pki.h"

namespace orvo_test {

const Identity& identity(const IdentityRequest& request) {
  static std::map<std::tuple<int, std::string, bool, std::string, bool, bool, bool>, Identity>
      cache;
  const auto key = std::make_tuple(static_cast<int>(request.key), std::string(request.certDigest),
                                   request.pss, std::string(request.password),
                                   request.withOtherCertificate, request.ecIssuer, request.legacy);
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, makeIdentity(request)).first;
  return found->second;
}

}  // namespace orvo_test
