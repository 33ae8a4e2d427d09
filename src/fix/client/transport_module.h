// Where the client façade finds the FIX transport: the one place that knows the module's name.
#pragma once

#include <string>

class ITransportProvider;

namespace orvo::fix::detail {

// A new provider of the FIX transport module (the caller deletes it), or null with why set.
ITransportProvider* openFixTransport(std::string& why);

}  // namespace orvo::fix::detail
