/*
 * Loads the FIX transport at run time: it opens the module by name, looks up its factory entry and
 * asks that for a provider of this library's interface version.
 */
#include "fix/client/transport_module.h"

#include "orvo/modules.h"
#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"
#include "orvo/transport.h"

namespace orvo::fix::detail {

ITransportProvider* openFixTransport(std::string& why) {
  static constexpr char kModule[] = "orvo_fix_transport";
  const auto module = openModule(kModule);
  if (module == nullptr) {
    why = std::string("the FIX transport module (") + kModule +
          ") is neither on the library search path nor in the module folder";
    return nullptr;
  }
  using AnyFunction = void (*)();
  const auto factory = reinterpret_cast<TransportProviderFactory>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
  // A missing factory entry and a factory that returns null for this version both end in the same
  // message below.
  ITransportProvider* provider =
      factory != nullptr ? factory(ITransportProvider::INTERFACE_VERSION) : nullptr;
  if (provider == nullptr) {
    why = std::string("the FIX transport module (") + kModule +
          ") does not serve this library's interface version";
  }
  return provider;
}

}  // namespace orvo::fix::detail
