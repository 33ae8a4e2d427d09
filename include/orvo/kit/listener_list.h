/// @file
/// orvo::kit::ListenerList: a session's registered listeners of one kind, with the removal rule.
///
/// A listener is registered once however often it is added. forEach calls each listener that is
/// registered when its turn comes, one at a time: a listener removed by an earlier callback of the
/// same delivery is skipped. When remove() returns, a callback of that listener in progress on
/// another thread has ended and the listener is not called again, so the caller may destroy it.
/// On a delivery thread (orvo::kit::onDeliveryThread()) remove() does not wait: a listener may
/// remove itself or another listener of its own session, and a listener of one session may remove
/// one of another session while that session's listener does the same, without either blocking.
/// There, only "not called again" holds.
///
/// Ownership: the list holds plain pointers; the listeners belong to the client.
/// Threads: add() and remove() from any thread; forEach() from one delivering thread at a time.
/// Something a listener throws has nobody to go to: it is discarded (a GenericException pointer
/// deleted) and the next listener still gets its call.
///
/// Example:
/// @code
///   orvo::kit::ListenerList<IMessageListener> messages;
///   messages.add(listener);
///   messages.forEach([&](IMessageListener* l) { l->onMessage(session, message); });
/// @endcode
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "orvo/exceptions.h"
#include "orvo/kit/delivery_thread.h"
#include "orvo/kit/mutex.h"

namespace orvo::kit {

template <class Listener>
class ListenerList {
 public:
  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  /// Registers listener; null or one already registered changes nothing.
  void add(Listener* listener) {
    if (listener == nullptr) return;
    const MutexLock lock(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
      listeners_.push_back(listener);
    }
  }

  /// Unregisters listener (one not registered changes nothing). Off a delivery thread, waits for
  /// a callback of that listener in progress to end.
  void remove(Listener* listener) {
    MutexLock lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    if (onDeliveryThread()) return;
    lock.wait(ended_, [&]() ORVO_REQUIRES(mutex_) { return calling_ != listener; });
  }

  bool contains(Listener* listener) const {
    const MutexLock lock(mutex_);
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
  }

  std::size_t size() const {
    const MutexLock lock(mutex_);
    return listeners_.size();
  }

  /// Calls call(listener) for every listener registered when the delivery began and still
  /// registered when its turn comes. No lock is held during a call.
  template <class Call>
  void forEach(Call call) {
    std::vector<Listener*> snapshot;
    {
      const MutexLock lock(mutex_);
      snapshot = listeners_;
    }
    for (Listener* listener : snapshot) {
      {
        const MutexLock lock(mutex_);
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
          continue;
        }
        calling_ = listener;
      }
      try {
        call(listener);
      } catch (GenericException* e) {
        delete e;
      } catch (...) {  // NOLINT(bugprone-empty-catch): see the header comment
      }
      {
        const MutexLock lock(mutex_);
        calling_ = nullptr;
      }
      ended_.notify_all();
    }
  }

 private:
  mutable Mutex mutex_;
  std::condition_variable ended_;
  std::vector<Listener*> listeners_ ORVO_GUARDED_BY(mutex_);
  Listener* calling_ ORVO_GUARDED_BY(mutex_) =
      nullptr;  ///< the listener whose callback is in progress
};

}  // namespace orvo::kit
