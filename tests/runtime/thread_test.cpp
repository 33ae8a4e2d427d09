#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "orvo/exceptions.h"
#include "orvo/platform/win32_names.h"
#include "orvo/thread.h"

namespace {

// Runs a caller-given body; records how often it ran and what it saw of the stop event.
class Worker : public CThread {
 public:
  using Body = std::function<int(Worker&)>;

  explicit Worker(bool manage = true, Body body = waitForStop)
      : CThread(manage), body_(std::move(body)) {}
  ~Worker() override { stop(); }

  static int waitForStop(Worker& w) {
    WaitForSingleObject(w.m_hStopEvent, INFINITE);
    return 0;
  }

  HANDLE stopEvent() const { return m_hStopEvent; }
  HANDLE autoEvent() const { return m_hAutoEvent; }
  bool manages() const { return m_bManageStopEvent; }
  using plinth::AThread::join;

  std::atomic<int> runs{0};
  std::atomic<bool> sawStopSignalled{false};
  std::atomic<bool> selfJoinResult{true};

 protected:
  int run() override {
    sawStopSignalled = WaitForSingleObject(m_hStopEvent, 0) == WAIT_OBJECT_0;
    ++runs;
    return body_(*this);
  }

 private:
  Body body_;
};

// Waits, bounded, for a condition that another thread makes true.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST(CThread, PlainThreadRunsItsOwnBodyAndEndsAtOnce) {
  CThread plain;  // default argument: manages its stop event
  EXPECT_TRUE(plain.start());
  EXPECT_TRUE(eventually([&] { return !plain.isActive(); }));
  EXPECT_TRUE(plain.start());  // an ended thread is joined, not left to terminate the process
  EXPECT_TRUE(plain.stop());
  EXPECT_FALSE(plain.isActive());
}

TEST(CThread, DefaultsAndEvents) {
  Worker managed;
  EXPECT_TRUE(managed.manages());
  EXPECT_NE(managed.stopEvent(), nullptr);
  EXPECT_NE(managed.autoEvent(), nullptr);
  EXPECT_NE(managed.stopEvent(), managed.autoEvent());
  EXPECT_EQ(WaitForSingleObject(managed.stopEvent(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(managed.autoEvent(), 0), WAIT_TIMEOUT);
}

TEST(CThread, StartWhileRunningCreatesNoSecondThread) {
  Worker w;
  ASSERT_TRUE(w.start());
  EXPECT_TRUE(eventually([&] { return w.runs == 1; }));
  EXPECT_TRUE(w.start());
  EXPECT_TRUE(w.isActive());
  EXPECT_TRUE(w.stop());
  EXPECT_FALSE(w.isActive());
  EXPECT_EQ(w.runs.load(), 1);
}

TEST(CThread, RestartSeesTheStopEventAsTheFlagLeavesIt) {
  for (const bool manage : {true, false}) {
    SCOPED_TRACE(manage ? "managed" : "unmanaged");
    auto w = std::make_unique<Worker>(manage);
    ASSERT_TRUE(w->start());
    ASSERT_TRUE(w->stop());
    EXPECT_EQ(WaitForSingleObject(w->stopEvent(), 0), manage ? WAIT_TIMEOUT : WAIT_OBJECT_0);
    ASSERT_TRUE(w->start());
    EXPECT_TRUE(eventually([&] { return w->runs == 2; }));
    EXPECT_EQ(w->sawStopSignalled.load(), !manage);
    EXPECT_TRUE(w->stop());
    HANDLE unmanaged = w->stopEvent();
    w.reset();
    // Only a managed stop event is closed by the destructor.
    EXPECT_EQ(CloseHandle(unmanaged), manage ? FALSE : TRUE);
  }
}

TEST(CThread, StopWithoutAStopEventStillReturnsTrue) {
  class NoStopEvent : public CThread {
   public:
    NoStopEvent() {
      CloseHandle(m_hStopEvent);
      m_hStopEvent = nullptr;  // as after a failed creation
    }
  } w;
  EXPECT_TRUE(w.stop());
  EXPECT_TRUE(w.start());
  EXPECT_TRUE(w.stop());  // cannot wait without the event, so the test waits for the end
  EXPECT_TRUE(eventually([&] { return !w.isActive(); }));
}

TEST(CThread, JoinTimesOutWhileRunIsBusy) {
  Worker w;
  ASSERT_TRUE(w.start());
  EXPECT_FALSE(w.join(20));
  EXPECT_TRUE(w.isActive());
  SetEvent(w.stopEvent());
  EXPECT_TRUE(w.join(0xFFFFFFFFul));
  EXPECT_FALSE(w.isActive());
}

// Issue 8: stop() or join() on the worker itself must neither deadlock nor leave it running.
TEST(CThread, StopFromItsOwnWorkerEndsTheThreadAndRearmsOnRestart) {
  Worker w(true, [](Worker& self) {
    self.selfJoinResult = self.join(0xFFFFFFFFul);  // must return, not wait for itself
    self.stop();
    return Worker::waitForStop(self);  // the signal is still there for the loop to see
  });
  ASSERT_TRUE(w.start());
  EXPECT_TRUE(eventually([&] { return w.runs == 1 && !w.isActive(); }));
  EXPECT_FALSE(w.selfJoinResult.load());
  ASSERT_TRUE(w.start());
  EXPECT_TRUE(eventually([&] { return w.runs == 2 && !w.isActive(); }));
  EXPECT_FALSE(w.sawStopSignalled.load());  // the second run started with a re-armed event
}

TEST(CThread, RunMayDestroyItsOwnObject) {
  std::atomic<bool> destroyed{false};
  class SelfDeleting : public CThread {
   public:
    explicit SelfDeleting(std::atomic<bool>& flag) : destroyed_(flag) {}
    ~SelfDeleting() override { destroyed_ = true; }

   protected:
    int run() override {
      delete this;
      return 0;
    }

   private:
    std::atomic<bool>& destroyed_;
  };
  auto* w = new SelfDeleting(destroyed);
  ASSERT_TRUE(w->start());
  EXPECT_TRUE(eventually([&] { return destroyed.load(); }));
}

TEST(CThread, DestroyingARunningWorkerAsksItToEndAndWaits) {
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  class Unstopped : public CThread {
   public:
    Unstopped(std::atomic<bool>& started, std::atomic<bool>& ended)
        : started_(started), ended_(ended) {}

   protected:
    int run() override {
      // Nothing of the subclass may be touched once its destructor has run.
      std::atomic<bool>& ended = ended_;
      HANDLE stopEvent = m_hStopEvent;
      started_ = true;
      WaitForSingleObject(stopEvent, INFINITE);
      ended = true;
      return 0;
    }

   private:
    std::atomic<bool>& started_;
    std::atomic<bool>& ended_;
  };
  {
    Unstopped w(started, ended);  // destroyed without stop(): no std::terminate, no hang
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(eventually([&] { return started.load(); }));  // run() has been dispatched
  }
  EXPECT_TRUE(ended.load());
}

TEST(CThread, AnExceptionEscapingRunEndsTheThreadWithoutLeaking) {
  Worker throwsPointer(true, [](Worker&) -> int { throw new GenericException("lost", 7); });
  Worker throwsValue(true, [](Worker&) -> int { throw 1; });
  for (Worker* w : {&throwsPointer, &throwsValue}) {
    ASSERT_TRUE(w->start());
    EXPECT_TRUE(eventually([&] { return w->runs == 1 && !w->isActive(); }));
  }
}

TEST(CThread, SleepAndYieldActOnTheCallingThread) {
  CThread t;
  const auto begin = std::chrono::steady_clock::now();
  t.yield();
  t.sleep(15);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(15));
}

}  // namespace
