/// @file
/// orvo::kit::Mutex and orvo::kit::MutexLock: a mutex and its scoped lock that Clang's
/// thread-safety analysis (-Wthread-safety) understands, and the macros that name what a mutex
/// guards.
///
/// Mark each member a mutex guards with ORVO_GUARDED_BY(mutex_) and each function that expects
/// the caller to hold it with ORVO_REQUIRES(mutex_); the Clang builds then refuse an access
/// without the lock. Other compilers see plain std::mutex code: the macros expand to nothing.
///
/// Ownership: a MutexLock holds its Mutex from construction until its destruction or unlock().
/// Threads: as std::mutex and std::unique_lock.
///
/// Example:
/// @code
///   class Counter {
///    public:
///     void add() {
///       const orvo::kit::MutexLock lock(mutex_);
///       ++count_;
///     }
///    private:
///     orvo::kit::Mutex mutex_;
///     long count_ ORVO_GUARDED_BY(mutex_) = 0;
///   };
/// @endcode
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

/// One attribute of Clang's thread-safety analysis; nothing elsewhere.
#if defined(__clang__)
#define ORVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ORVO_THREAD_ANNOTATION(x)
#endif

/// The class is a lock the analysis tracks.
#define ORVO_CAPABILITY(name) ORVO_THREAD_ANNOTATION(capability(name))
/// The class holds a lock for its lifetime.
#define ORVO_SCOPED_CAPABILITY ORVO_THREAD_ANNOTATION(scoped_lockable)
/// The member is read and written only with the mutex held.
#define ORVO_GUARDED_BY(mutex) ORVO_THREAD_ANNOTATION(guarded_by(mutex))
/// What the member points to is read and written only with the mutex held.
#define ORVO_PT_GUARDED_BY(mutex) ORVO_THREAD_ANNOTATION(pt_guarded_by(mutex))
/// The caller holds the mutex.
#define ORVO_REQUIRES(...) ORVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
/// The caller does not hold the mutex (the function takes it).
#define ORVO_EXCLUDES(...) ORVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
/// The function takes the lock.
#define ORVO_ACQUIRE(...) ORVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
/// The function lets the lock go.
#define ORVO_RELEASE(...) ORVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
/// The function is left out of the analysis (say why beside it).
#define ORVO_NO_THREAD_SAFETY_ANALYSIS ORVO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace orvo::kit {

/// A std::mutex the analysis knows as a capability.
class ORVO_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ORVO_ACQUIRE() { mutex_.lock(); }
  void unlock() ORVO_RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

/// Holds a Mutex for its scope; may let it go and take it again, and waits on a condition
/// variable with it. A predicate given to a wait reads guarded members: annotate the lambda,
/// `[&]() ORVO_REQUIRES(mutex_) { return ready_; }`.
class ORVO_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ORVO_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() ORVO_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() ORVO_ACQUIRE() { lock_.lock(); }
  void unlock() ORVO_RELEASE() { lock_.unlock(); }

  /// Waits for a notification (or a spurious wake-up).
  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  /// As wait(), until due at the latest.
  template <class Clock, class Duration>
  void waitUntil(std::condition_variable& condition, std::chrono::time_point<Clock, Duration> due) {
    condition.wait_until(lock_, due);
  }
  /// Waits until ready() (called with the mutex held) answers true.
  template <class Ready>
  void wait(std::condition_variable& condition, Ready ready) {
    condition.wait(lock_, ready);
  }
  /// As wait(), for at most timeout; answers ready()'s last answer.
  template <class Rep, class Period, class Ready>
  bool waitFor(std::condition_variable& condition, std::chrono::duration<Rep, Period> timeout,
               Ready ready) {
    return condition.wait_for(lock_, timeout, ready);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace orvo::kit
