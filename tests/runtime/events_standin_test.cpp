// Promises of the Linux event stand-ins beyond what Win32's own events make, so registered only
// off Windows: a stale or doubly closed handle is an error and never reused, a named event is
// refused, and closing an event ends a wait in progress with WAIT_FAILED.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "orvo/platform/sync.h"
#include "orvo/platform/win32_names.h"

namespace {

TEST(Events, BadHandlesAreErrorsNotCrashes) {
  HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), closed}) {
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_FALSE(ResetEvent(bad));
    EXPECT_FALSE(CloseHandle(bad));  // a second close does nothing
    EXPECT_EQ(WaitForSingleObject(bad, INFINITE), WAIT_FAILED);
  }
  // A fresh event never takes over a closed handle's value.
  HANDLE fresh = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_NE(fresh, closed);
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  CloseHandle(fresh);
}

TEST(Events, NamedEventsAreRefused) {
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Global\\orvo"), nullptr);
  HANDLE unnamed = CreateEventA(nullptr, TRUE, FALSE, "");
  EXPECT_NE(unnamed, nullptr);
  CloseHandle(unnamed);
}

TEST(Events, ClosingEndsAWaitInProgress) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  Sleep(50);
  EXPECT_TRUE(CloseHandle(event));
  waiter.join();
  EXPECT_EQ(result, WAIT_FAILED);
}

// Bad arguments and handles fail at once, and closing one of the events ends a wait in progress.
TEST(Events, WaitForMultipleRefusesBadArgumentsAndClosedEvents) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, a);
  HANDLE twice[] = {a, a};
  HANDLE withClosed[] = {a, closed};
  for (const BOOL all : {FALSE, TRUE}) {
    SCOPED_TRACE(all ? "all" : "any");
    EXPECT_EQ(WaitForMultipleObjects(0, twice, all, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, all, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many.data(), all, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, all, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, withClosed, all, INFINITE), WAIT_FAILED);
  }
  DWORD result = 0;
  std::thread waiter([&] {
    HANDLE both[] = {a, b};
    result = WaitForMultipleObjects(2, both, FALSE, INFINITE);
  });
  Sleep(30);
  CloseHandle(b);
  waiter.join();
  EXPECT_EQ(result, WAIT_FAILED);
  CloseHandle(a);
}

}  // namespace
