#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "orvo/platform/sync.h"
#include "orvo/platform/win32_names.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Events, ResetModesAndInitialState) {
  struct Case {
    const char* name;
    BOOL manual;
    BOOL initial;
    DWORD firstWait;
    DWORD secondWait;
  };
  const Case cases[] = {
      {"manual, set", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {"auto, set", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // one wait takes the signal
      {"manual, clear", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {"auto, clear", FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE event = CreateEventA(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
    EXPECT_TRUE(SetEvent(event));
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
  }
}

TEST(Events, TimeoutWaitsAtLeastThatLong) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const auto begin = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(30));
  CloseHandle(event);
}

TEST(Events, SetWakesEveryWaiterOfAManualEventAndOneOfAnAutoEvent) {
  for (const BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE event = CreateEventA(nullptr, manual, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    waiters.reserve(4);
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&] {
        if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0) ++woken;
      });
    }
    Sleep(50);  // let the waiters block
    SetEvent(event);
    const int expected = manual ? 4 : 1;
    for (int i = 0; i < 200 && woken < expected; ++i) Sleep(10);
    Sleep(50);  // time for a second waiter to wake, were the signal not taken
    EXPECT_EQ(woken.load(), expected);
    // Signals do not add up, so release the rest one at a time.
    for (int i = 0; i < 100 && woken < 4; ++i) {
      SetEvent(event);
      Sleep(10);
    }
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
    CloseHandle(event);
  }
}

// Waiting on several events: the lowest signalled index wins; an auto-reset event gives up its
// signal to the wait that reports it, a manual one keeps it.
TEST(Events, WaitForAnyReportsTheLowestSignalledEvent) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {manual, automatic};
  const auto begin = Clock::now();
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(30));
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);

  SetEvent(automatic);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);  // the signal was taken
  SetEvent(automatic);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);  // the lower index first
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);  // and it stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);  // still signalled
  CloseHandle(manual);
  CloseHandle(automatic);
}

// A worker waiting on its stop event and its work event wakes for either, from another thread.
TEST(Events, WaitForAnyWakesForTheEventSetMeanwhile) {
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE work = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::vector<DWORD> woken;
  std::thread worker([&] {
    HANDLE events[] = {stop, work};
    for (;;) {
      const DWORD result = WaitForMultipleObjects(2, events, FALSE, 5000);
      woken.push_back(result);
      if (result != WAIT_OBJECT_0 + 1) return;
    }
  });
  Sleep(30);
  SetEvent(work);
  Sleep(30);
  SetEvent(stop);
  worker.join();
  EXPECT_EQ(woken, (std::vector<DWORD>{WAIT_OBJECT_0 + 1, WAIT_OBJECT_0}));
  CloseHandle(stop);
  CloseHandle(work);
}

// Waiting for all: nothing is taken until every event is signalled, then all at once.
TEST(Events, WaitForAllTakesEverySignalTogether) {
  HANDLE first = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE second = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE all[] = {first, second, manual};
  SetEvent(first);
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // kept its signal meanwhile
  SetEvent(first);
  std::thread setter([&] {
    Sleep(30);
    SetEvent(second);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  for (HANDLE event : all) CloseHandle(event);
}

TEST(Events, SleepZeroYieldsAndSleepWaits) {
  const auto begin = Clock::now();
  Sleep(0);
  Sleep(20);
  EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(20));
}

}  // namespace
