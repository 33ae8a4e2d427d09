// What a FIX provider and its sessions share: the live sessions and the provider's settings.
// Shared ownership lets a session outlive its provider safely.
#pragma once

#include <mutex>
#include <vector>

class ITransportProvider;

namespace orvo::fix::transport {

class FixSession;

struct Registry {
  std::mutex mutex;
  ITransportProvider* provider = nullptr;  // null once the provider is gone
  std::vector<FixSession*> sessions;       // every session until its destructor ends
  long lastSessionNumber = 0;
  unsigned long defaultTimeout = 10000;  // milliseconds
  bool shutDown = false;
};

}  // namespace orvo::fix::transport
