/// @file
/// plinth::AThread and CThread: the base classes of background workers in transport modules.
///
/// plinth::AThread runs the most derived run() on a thread of its own: start() creates the
/// thread, join() waits for run() to return, isRunning() is true from a successful start() until
/// run() has returned. CThread adds a stop event, through which stop() asks run() to end, a second
/// (auto-reset) event for the subclass's own use, and sleeping helpers.
///
/// Ownership: CThread owns both event handles and closes them when destroyed (the stop event only
/// when constructed with manageStopEvent true). An exception that escapes run() ends the thread
/// and is discarded (a GenericException pointer is deleted).
/// Threads: the owner calls start(), stop(), isActive() and destroys the object; the worker runs
/// run(), which watches m_hStopEvent and returns once it is signalled. On the worker itself,
/// stop() signals without waiting (the thread ends when run() returns; the next start() re-arms
/// the stop event) and join() returns false at once: neither waits for its own thread.
/// Destroy a stopped worker, ideally by calling stop() in the subclass's destructor: the base
/// destructor cannot keep the subclass's members alive. If the worker still runs when ~CThread is
/// reached, ~CThread signals the stop event and waits for run() to return before closing the
/// events; ~AThread waits likewise. The process is never terminated for a running thread.
///
/// Example:
/// @code
///   class Pump : public CThread {
///    protected:
///     int run() override {
///       // Wakes for work or for the stop request, whichever comes first: no polling.
///       HANDLE events[] = {m_hStopEvent, m_hAutoEvent};  // SetEvent(m_hAutoEvent) posts work
///       while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) Work();
///       return 0;
///     }
///   };
///   Pump pump;
///   pump.start();
///   ...
///   pump.stop();  // signals, waits for run() to return, re-arms the stop event
/// @endcode
#pragma once

#include <atomic>
#include <memory>

#include "orvo/export.h"
#include "orvo/platform/sync.h"

namespace plinth {

class ORVO_API AThread {
 public:
  AThread();
  AThread(const AThread&) = delete;
  AThread& operator=(const AThread&) = delete;
  /// Waits for a running run() to return (see the header comment); never terminates the process.
  virtual ~AThread();

 protected:
  /// The thread body.
  virtual int run() = 0;

 public:
  /// Starts a thread that calls run(). False while the previous thread still runs, or when no
  /// thread can be created. An ended thread is joined first.
  bool start();
  /// Waits until run() has returned or timeoutMilliseconds have passed; 0xFFFFFFFF (or more) waits
  /// without limit. True when no thread runs any more. Called on the worker itself, returns false
  /// at once instead of waiting for itself.
  bool join(unsigned long timeoutMilliseconds);
  bool isRunning() const;

 protected:
  /// True on the thread that runs run().
  bool isWorkerThread() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plinth

class ORVO_API CThread : public plinth::AThread {
 public:
  /// Creates the manual-reset stop event and the auto-reset second event, both not signalled.
  CThread(bool manageStopEvent = true);
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  ~CThread() override;

 protected:
  /// Does nothing and returns 1.
  int run() override;

 public:
  /// True at once when the thread already runs; otherwise the base's start().
  virtual bool start();
  /// Signals the stop event, waits for run() to return and, when the stop event is managed,
  /// re-arms it. Always true.
  virtual bool stop();
  bool isActive();
  /// Suspend the calling thread; meant for use inside run().
  void sleep(unsigned long milliseconds);
  void yield();

 protected:
  orvo::win32::HANDLE m_hStopEvent;  ///< manual reset; null when it could not be created
  orvo::win32::HANDLE
      m_hAutoEvent;  ///< auto reset, for subclasses; null when it could not be created
  bool m_bManageStopEvent;

 private:
  /// Set by a stop() on the worker itself, which cannot wait for the end to re-arm the event.
  std::atomic<bool> m_rearmPending{false};
};
