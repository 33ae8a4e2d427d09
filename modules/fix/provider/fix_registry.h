// What a FIX provider and its sessions share: the live sessions and the provider's settings.
// Shared ownership lets a session outlive its provider safely.
#pragma once

#include <memory>
#include <vector>

#include <orvo/kit/mutex.h>

class ITransportProvider;

namespace orvo::fix::transport {

class FixSession;
class IoPool;

struct Registry {
  orvo::kit::Mutex mutex;
  ITransportProvider* provider ORVO_GUARDED_BY(mutex) = nullptr;  // null once the provider is gone
  // Every session until its destructor ends.
  std::vector<FixSession*> sessions ORVO_GUARDED_BY(mutex);
  long lastSessionNumber ORVO_GUARDED_BY(mutex) = 0;
  unsigned long defaultTimeout ORVO_GUARDED_BY(mutex) = 10000;  // milliseconds
  bool shutDown ORVO_GUARDED_BY(mutex) = false;
  // The I/O threads, made for the first session (FIX_IO_THREADS of its parameters).
  std::shared_ptr<IoPool> pool ORVO_GUARDED_BY(mutex);
};

}  // namespace orvo::fix::transport
