// Events over a mutex and a condition variable, and sleeping over std::this_thread.
#include "orvo/platform/sync.h"
#include "orvo/platform/win32_names.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace orvo::detail {
namespace {

class Event {
 public:
  Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  void set() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    if (manualReset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
  }

  void reset() {
    const std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

  // Wakes every waiter; they report WAIT_FAILED.
  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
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
};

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
