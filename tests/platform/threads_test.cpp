// Threads: ids, exit codes, waiting on a thread's handle with and without a time-out,
// ExitThread, handles closed while the thread runs, and each thread's own last error.
#include <atomic>
#include <string>

#include "testing.h"
#include "win/windows.h"

namespace {

// A thread that reports its id and last error, then waits for `release` before it returns
// its parameter's code.
struct Gate {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> seenId{0};
  std::atomic<DWORD> seenError{0xFFFFFFFF};
  DWORD code = 0;
  ~Gate() { CloseHandle(release); }
};

DWORD WINAPI GatedThread(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->seenError = GetLastError();
  gate->seenId = GetCurrentThreadId();
  SetLastError(ERROR_FILE_NOT_FOUND);  // must not leak into the creating thread
  WaitForSingleObject(gate->release, INFINITE);
  return gate->code;
}

TEST(Threads, RunWithTheirOwnIdAndLastErrorAndSignalTheirEnd) {
  Gate gate;
  gate.code = 42;
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, GatedThread, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  // Running: not signalled, exit code STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  SetEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(gate.seenId.load(), id);                         // GetCurrentThreadId agrees
  EXPECT_EQ(gate.seenError.load(), static_cast<DWORD>(ERROR_SUCCESS));  // a new thread starts clean
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));  // ours is untouched
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, KeepRunningWhenTheirHandleIsClosed) {
  Gate gate;
  gate.code = 7;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, GatedThread, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE second = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &second, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(thread));
  // The thread has not ended: the remaining handle still sees it running, then ending.
  EXPECT_EQ(WaitForSingleObject(second, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(second, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(second, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(second);
}

// ExitThread ends the thread where it is called, with its code, after unwinding its stack.
struct Unwound {
  std::atomic<bool>* flag;
  ~Unwound() { *flag = true; }
};
std::atomic<bool> gUnwound{false};
std::atomic<bool> gPastExit{false};

void Leave(DWORD code) {
  Unwound marker{&gUnwound};
  ExitThread(code);
}

DWORD WINAPI ExitingThread(LPVOID) {
  Leave(1234);
  gPastExit = true;
  return 0;
}

TEST(Threads, ExitThreadEndsWithItsCode) {
  HANDLE thread = CreateThread(nullptr, 0, ExitingThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 1234u);
  EXPECT_TRUE(gUnwound.load());
  EXPECT_FALSE(gPastExit.load());
  CloseHandle(thread);
}

DWORD WINAPI Nothing(LPVOID) { return 0; }

TEST(Threads, RefusesWhatItCannotDo) {
  struct Case {
    const char* what;
    LPTHREAD_START_ROUTINE start;
    DWORD flags;
    DWORD error;
  };
  for (const Case& c : {Case{"no start routine", nullptr, 0, ERROR_INVALID_PARAMETER},
                        Case{"suspended", Nothing, CREATE_SUSPENDED, ERROR_NOT_SUPPORTED}}) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, c.start, nullptr, c.flags, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }

  // A handle of another kind is not a thread.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(event, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

}  // namespace
