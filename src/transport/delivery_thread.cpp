// The delivery-thread mark, kept in the library so that every module of a process sees the same.
#include "orvo/kit/delivery_thread.h"

namespace orvo::kit {
namespace {
thread_local bool tDelivering = false;
}  // namespace

bool onDeliveryThread() noexcept {
  return tDelivering;
}

bool detail::markDeliveryThread(bool delivering) noexcept {
  const bool previous = tDelivering;
  tDelivering = delivering;
  return previous;
}

}  // namespace orvo::kit
