// FixOpenToken: an open in progress for beginOpen. A thread of its own opens the session while
// the caller goes on; waitForSession hands the session out once the open has ended.
//
// Ownership: the token holds one reference to the session until it is destroyed or cancelled.
// Threads: every operation from any thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <orvo/orvo.h>

namespace orvo::fix::transport {

class FixOpenToken final : public IOpenToken {
 public:
  // Takes over the caller's reference to session and starts opening it.
  explicit FixOpenToken(ITransportSession* session);
  ~FixOpenToken() override;

  ITransportSession* waitForSession(unsigned long timeoutMilliseconds) override;
  void cancel() override;

 private:
  void joinOpener();

  std::mutex joinMutex_;  // one join of the opener at a time
  std::mutex mutex_;  std::condition_variable ended_;
  ITransportSession* session_;                 // one reference, or null after cancel()
  std::unique_ptr<GenericException> failure_;  // why the open failed
  bool done_ = false;
  bool cancelled_ = false;
  std::thread opener_;
};

}  // namespace orvo::fix::transport
