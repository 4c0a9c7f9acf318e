// Handles and waits: lifetime through duplicates, pseudo handles, wait-any/wait-all semantics and failures.
#include "platform/win/handle.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win/error.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"

namespace {

TEST(Handle, CloseRejectsUnknownAndClosedHandlesButAcceptsPseudoHandles) {
  // The event is manual-reset and starts unsignalled, but its state plays no part here: the test
  // cares only about the handle value, which is stale after the first close.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  // Clearing the last error first shows that the code checked below was set by this failed close
  // and not left over from earlier.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
  // Pseudo handles stand for the caller rather than for an object that was opened, so closing them
  // must succeed where closing null fails.
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

TEST(Handle, DuplicateKeepsTheObjectAliveAfterTheOriginalIsClosed) {
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  // DUPLICATE_SAME_ACCESS makes the call ignore the access argument, which is why 0 can be passed
  // there.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  // This has to be an ASSERT: with equal values the next close would end the copy too, and the
  // later checks would prove nothing.
  ASSERT_NE(copy, event);
  ASSERT_TRUE(CloseHandle(event));
  // Setting and then polling through the copy shows that the object itself still works, not merely
  // that the handle value is accepted.
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(copy));
}

TEST(Handle, DuplicateWithCloseSourceClosesTheSource) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_CLOSE_SOURCE));
  // The duplication has already closed the source, so this close fails, while the close of the
  // copy still succeeds.
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_TRUE(CloseHandle(copy));
}

TEST(Handle, DuplicatedCurrentThreadPseudoHandleIsSignalledWhenThatThreadEnds) {
  HANDLE threadHandle = nullptr;
  HANDLE mayEnd = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE duplicated = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // GetCurrentThread means whichever thread uses the value, so the worker has to make the
  // duplicate itself. Made on the test's thread, it would refer to the test's thread.
  std::thread worker([&] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &threadHandle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // Signalled after the duplication, so the test thread reads threadHandle only once it has been
    // written.
    SetEvent(duplicated);
    WaitForSingleObject(mayEnd, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(duplicated, 5000), WAIT_OBJECT_0);
  ASSERT_NE(threadHandle, nullptr);
  // The worker is parked on mayEnd at this point, so its handle cannot be signalled yet and a poll
  // times out.
  EXPECT_EQ(WaitForSingleObject(threadHandle, 0), WAIT_TIMEOUT);
  SetEvent(mayEnd);
  worker.join();
  // The wait has a margin instead of polling, so the test does not rely on the handle being
  // signalled the moment join returns.
  EXPECT_EQ(WaitForSingleObject(threadHandle, 5000), WAIT_OBJECT_0);
  for (HANDLE h : {threadHandle, mayEnd, duplicated}) CloseHandle(h);
}

TEST(Wait, WaitAnyReturnsTheLowestSignalledIndex) {
  HANDLE events[3];
  for (auto& e : events) e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  SetEvent(events[2]);
  // Only index 2 is signalled, so the result is WAIT_OBJECT_0 + 2.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  // A manual-reset event stays signalled after a wait, so events 1 and 2 are now both ready and
  // the lower index wins.
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  for (auto e : events) CloseHandle(e);
}

TEST(Wait, WaitAllConsumesNothingUntilEveryObjectIsSignalled) {
  // Auto-reset events are needed here: a successful wait takes their signal, which makes it
  // visible whether a wait consumed anything.
  HANDLE events[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "wait-all must not take a part";
  // The single wait above took the signal of events[0], so it must be set again before both can be
  // ready.
  SetEvent(events[0]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT) << "both auto-reset events taken";
  for (auto e : events) CloseHandle(e);
}

TEST(Wait, WaitAllCompletesWhenTheLastObjectIsSignalledFromAnotherThread) {
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  // The event is signalled from the start and the semaphore begins at 0 of 1, so the release is
  // the one thing the wait-all still lacks.
  HANDLE semaphore = CreateSemaphore(nullptr, 0, 1, nullptr);
  HANDLE both[2] = {event, semaphore};
  std::thread releaser([&] { ReleaseSemaphore(semaphore, 1, nullptr); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
  releaser.join();
  // The wait-all took the count it waited for: 0, then 1 after the release, then 0 again.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  CloseHandle(event);
  CloseHandle(semaphore);
}

TEST(Wait, InfiniteWaitIsWokenFromAnotherThread) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The auto-reset event keeps its signal until a wait takes it, so the test passes whether the
  // setter runs before or after the wait begins.
  std::thread setter([&] { SetEvent(event); });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(Wait, FailuresAreReportedAsWaitFailed) {
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  // A valid open handle of a kind that has no signalled state, to tell a wrong object type from a
  // wrong handle value.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  struct Case {
    const char* what;
    std::vector<HANDLE> handles;
    BOOL waitAll;
    DWORD error;
  } cases[] = {
      {"closed handle", {closed}, FALSE, ERROR_INVALID_HANDLE},
      {"null handle", {nullptr}, FALSE, ERROR_INVALID_HANDLE},
      {"object that cannot be waited on", {snapshot}, FALSE, ERROR_INVALID_HANDLE},
      {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
      {"same object twice in a wait-all", {event, event}, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0),
              WAIT_FAILED)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The same pair fails above as a wait-all; the rule against duplicates applies to that mode
  // alone.
  HANDLE twice[2] = {event, event};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0) << "duplicates are fine in a wait-any";
  CloseHandle(event);
  CloseHandle(snapshot);
}

}  // namespace
