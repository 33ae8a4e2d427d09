// Events over a mutex and a condition variable, and sleeping over std::this_thread.
#include "orvo/platform/sync.h"
#include "orvo/platform/win32_names.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvo::detail {
namespace {

// A thread in WaitForMultipleObjects: each of its events pokes it when it changes.
struct MultiWaiter {
  std::mutex mutex;
  std::condition_variable poked;
  bool changed = false;

  void poke() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      changed = true;
    }
    poked.notify_all();
  }
};

class Event {
 public:
  Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  void set() {
    std::vector<std::shared_ptr<MultiWaiter>> waiters;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
      waiters = multiWaiters_;
    }
    if (manualReset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
    for (const auto& waiter : waiters) waiter->poke();
  }

  void reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

  // Wakes every waiter; they report WAIT_FAILED.
  void close() {
    std::vector<std::shared_ptr<MultiWaiter>> waiters;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      waiters = multiWaiters_;
    }
    changed_.notify_all();
    for (const auto& waiter : waiters) waiter->poke();
  }

  void attach(const std::shared_ptr<MultiWaiter>& waiter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    multiWaiters_.push_back(waiter);
  }
  void detach(const std::shared_ptr<MultiWaiter>& waiter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    multiWaiters_.erase(std::remove(multiWaiters_.begin(), multiWaiters_.end(), waiter),
                        multiWaiters_.end());
  }

  // For WaitForMultipleObjects, with mutex() held: the state, and taking the signal.
  std::mutex& mutex() { return mutex_; }
  bool closedLocked() const { return closed_; }
  bool signalledLocked() const { return signalled_; }
  void takeLocked() {
    if (!manualReset_) signalled_ = false;
  }

  DWORD wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return signalled_ || closed_; };
    if (milliseconds == INFINITE) {
      changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
      return WAIT_TIMEOUT;
    }
    if (closed_) return WAIT_FAILED;
    if (!manualReset_) signalled_ = false;  // this waiter takes the signal
    return WAIT_OBJECT_0;
  }

 private:
  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
  bool closed_ = false;
  std::vector<std::shared_ptr<MultiWaiter>> multiWaiters_;
};

enum class Outcome { kNotYet, kFailed, kSignalled };

// Any: the first signalled event in the caller's order takes the signal.
Outcome takeAny(const std::vector<std::shared_ptr<Event>>& events, std::size_t& index) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::lock_guard<std::mutex> lock(events[i]->mutex());
    if (events[i]->closedLocked()) return Outcome::kFailed;
    if (events[i]->signalledLocked()) {
      events[i]->takeLocked();
      index = i;
      return Outcome::kSignalled;
    }
  }
  return Outcome::kNotYet;
}

// All: every event is seen signalled under its lock at once, then all take their signals. The
// locks are taken in one global order (by address), so two such waits cannot deadlock.
Outcome takeAll(const std::vector<std::shared_ptr<Event>>& events) {
  std::vector<Event*> ordered;
  ordered.reserve(events.size());
  for (const auto& event : events) ordered.push_back(event.get());
  std::sort(ordered.begin(), ordered.end(), std::less<Event*>());
  std::vector<std::unique_lock<std::mutex>> locks;
  locks.reserve(ordered.size());
  for (Event* event : ordered) locks.emplace_back(event->mutex());
  for (Event* event : ordered) {
    if (event->closedLocked()) return Outcome::kFailed;
  }
  for (Event* event : ordered) {
    if (!event->signalledLocked()) return Outcome::kNotYet;
  }
  for (Event* event : ordered) event->takeLocked();
  return Outcome::kSignalled;
}

// Handles are numbers that are never reused, so a stale handle finds nothing rather than
// somebody else's event. The table holds shared owners: a wait in progress keeps its event alive.
class EventTable {
 public:
  HANDLE add(std::shared_ptr<Event> event) {
    const std::lock_guard<std::mutex> lock(mutex_);
    next_ += 4;  // multiples of four, as the platform's handles are
    events_.emplace(next_, std::move(event));
    return reinterpret_cast<HANDLE>(next_);  // NOLINT(performance-no-int-to-ptr): opaque handle
  }

  std::shared_ptr<Event> find(HANDLE handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = events_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == events_.end() ? nullptr : it->second;
  }

  std::shared_ptr<Event> remove(HANDLE handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = events_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == events_.end()) return nullptr;
    std::shared_ptr<Event> event = std::move(it->second);
    events_.erase(it);
    return event;
  }

 private:
  std::mutex mutex_;
  std::uintptr_t next_ = 0x100;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Event>> events_;
};

// Never destroyed: workers may still close their events while the process exits.
EventTable& eventTable() {
  static EventTable* const table = new EventTable();
  return *table;
}

}  // namespace
}  // namespace orvo::detail

using orvo::detail::eventTable;

namespace orvo::win32 {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES /*lpEventAttributes*/, BOOL bManualReset,
                    BOOL bInitialState, LPCSTR lpName) {
  if (lpName != nullptr && *lpName != '\0') return nullptr;
  try {
    return eventTable().add(
        std::make_shared<orvo::detail::Event>(bManualReset != FALSE, bInitialState != FALSE));
  } catch (const std::exception&) {
    return nullptr;  // out of memory: the caller sees a failed creation
  }
}

BOOL SetEvent(HANDLE hEvent) {
  const auto event = eventTable().find(hEvent);
  if (!event) return FALSE;
  event->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  const auto event = eventTable().find(hEvent);
  if (!event) return FALSE;
  event->reset();
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  const auto event = eventTable().remove(hObject);
  if (!event) return FALSE;
  event->close();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  const auto event = eventTable().find(hHandle);
  if (!event) return WAIT_FAILED;
  return event->wait(dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
  using orvo::detail::Event;
  using orvo::detail::MultiWaiter;
  using orvo::detail::Outcome;
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) return WAIT_FAILED;
  std::vector<std::shared_ptr<Event>> events;
  try {
    events.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
      if (std::find(lpHandles, lpHandles + i, lpHandles[i]) != lpHandles + i) return WAIT_FAILED;
      std::shared_ptr<Event> event = eventTable().find(lpHandles[i]);
      if (!event) return WAIT_FAILED;
      events.push_back(std::move(event));
    }
    const auto waiter = std::make_shared<MultiWaiter>();
    struct Detach {
      const std::vector<std::shared_ptr<Event>>& events;
      const std::shared_ptr<MultiWaiter>& waiter;
      ~Detach() {
        for (const auto& event : events) event->detach(waiter);
      }
    } detach{events, waiter};
    for (const auto& event : events) event->attach(waiter);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (bool lastLook = dwMilliseconds == 0;;) {
      std::size_t index = 0;
      const Outcome outcome =
          bWaitAll != FALSE ? orvo::detail::takeAll(events) : orvo::detail::takeAny(events, index);
      if (outcome == Outcome::kFailed) return WAIT_FAILED;
      if (outcome == Outcome::kSignalled) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
      if (lastLook) return WAIT_TIMEOUT;
      // Attached before the first look, so a change since then has poked already.
      std::unique_lock<std::mutex> lock(waiter->mutex);
      const auto changed = [&] { return waiter->changed; };
      if (dwMilliseconds == INFINITE) {
        waiter->poked.wait(lock, changed);
      } else if (!waiter->poked.wait_until(lock, deadline, changed)) {
        lastLook = true;  // one more look: a signal may have come with the deadline
      }
      waiter->changed = false;
    }
  } catch (const std::bad_alloc&) {
    return WAIT_FAILED;
  }
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
  } else if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  }
}

}  // namespace orvo::win32
