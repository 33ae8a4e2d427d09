/// @file
/// Which threads deliver to listeners: the mark that keeps sessions from waiting for each other.
///
/// A session's worker marks itself with a DeliveryThreadScope while it runs. Operations that would
/// wait for another session's delivery (a listener's removal, a close, a session's destruction)
/// ask onDeliveryThread() first and, on any session's worker, only ask for what they need instead
/// of waiting. The mark lives in liborvo, so it is shared by every transport module of a process:
/// two sessions of different providers calling into each other from their callbacks cannot block
/// each other either.
///
/// Threads: the mark is per thread; both calls are safe from any thread.
///
/// Example (a worker of one's own):
/// @code
///   int run() override {
///     const orvo::kit::DeliveryThreadScope delivering;
///     ...  // call listeners
///   }
/// @endcode
#pragma once

#include "orvo/export.h"
#ifndef ORVO_API  // older generated export headers name the macro ORVO_EXPORT only
#define ORVO_API ORVO_EXPORT
#endif

namespace orvo::kit {

/// True on a thread that delivers a session's messages or statuses to listeners (inside a
/// DeliveryThreadScope).
ORVO_API bool onDeliveryThread() noexcept;

namespace detail {
/// Sets the calling thread's mark; returns the previous one.
ORVO_API bool markDeliveryThread(bool delivering) noexcept;
}  // namespace detail

/// Marks the calling thread as a delivery thread for the scope's lifetime; nests.
class DeliveryThreadScope {
 public:
  DeliveryThreadScope() noexcept : previous_(detail::markDeliveryThread(true)) {}
  DeliveryThreadScope(const DeliveryThreadScope&) = delete;
  DeliveryThreadScope& operator=(const DeliveryThreadScope&) = delete;
  ~DeliveryThreadScope() { detail::markDeliveryThread(previous_); }

 private:
  bool previous_;
};

}  // namespace orvo::kit
