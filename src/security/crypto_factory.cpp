// The single crypto factory.
#include <type_traits>

#include "orvo/platform/win32_names.h"
#include "orvo/signing.h"
#include "security/data_cert_enveloper.h"

namespace orvo::detail {
namespace {

class CCryptoFactory final : public ICryptoFactory {
 public:
  IDataCertEnveloper* createEnveloper(PCCERT_CONTEXT certificate) override {
    // The reference is the enveloper's either way: without memory for one it goes at once.
    try {
      return new CDataCertEnveloper(certificate);
    } catch (...) {
      CertFreeCertificateContext(certificate);
      throw;
    }
  }
};
static_assert(std::is_trivially_destructible_v<CCryptoFactory>);

}  // namespace
}  // namespace orvo::detail

ICryptoFactory* getCryptoFactory() {
  // Trivially destructible, so it stays usable to the very end of the process, even from
  // other objects' destructors at exit.
  static orvo::detail::CCryptoFactory factory;
  return &factory;
}
