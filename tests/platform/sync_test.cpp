// Mutexes, events and interlocked counters: ownership and recursion, time-outs, abandonment
// by a thread or a killed process, and named objects shared between real processes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

using Clock = std::chrono::steady_clock;

class Sync : public zel::testing::PrefixTest {};

// Runs `body` on another thread and waits for it: ownership is per thread.
template <class F>
auto OnOtherThread(F body) {
  decltype(body()) result{};
  std::thread([&] { result = body(); }).join();
  return result;
}

using zel::testing::Child;

// Each case runs once on an unnamed and once on a named mutex.
class MutexKinds : public Sync, public ::testing::WithParamInterface<const char16_t*> {};
INSTANTIATE_TEST_SUITE_P(Both, MutexKinds, ::testing::Values(nullptr, u"zel-test-mutex"));

TEST_P(MutexKinds, IsRecursiveForItsOwnerAndRefusesOthers) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, GetParam());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);

  // Owned three times: another thread neither gets it nor may release it.
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
  EXPECT_EQ(OnOtherThread([&] {
              BOOL released = ReleaseMutex(mutex);
              return released ? DWORD{0} : GetLastError();
            }),
            DWORD{ERROR_NOT_OWNER});

  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_OWNER});

  // Free now: another thread takes it, and with it the ownership.
  EXPECT_EQ(OnOtherThread([&] {
              DWORD got = WaitForSingleObject(mutex, 0);
              return ReleaseMutex(mutex) ? got : WAIT_FAILED;
            }),
            WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST_P(MutexKinds, TimesOutWhileHeldAndWakesOnRelease) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, GetParam());
  ASSERT_NE(mutex, nullptr);
  std::atomic<int> step{0};
  std::thread holder([&] {
    WaitForSingleObject(mutex, INFINITE);
    step = 1;
    while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReleaseMutex(mutex);
  });
  while (step != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(mutex, 150), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(145));

  step = 2;  // the holder releases after 100 ms, well within the next wait
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  holder.join();
  CloseHandle(mutex);
}

TEST_P(MutexKinds, ThreadEndingAsOwnerAbandonsIt) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, GetParam());
  ASSERT_NE(mutex, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0); }).join();

  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  // The waiter owns it now, and it is an ordinary mutex again afterwards.
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(Sync, NamesAndNamespaces) {
  SetLastError(1234);
  HANDLE first = CreateMutexW(nullptr, TRUE, u"Name");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});

  // The same object: initial ownership is not granted for an existing mutex.
  HANDLE second = CreateMutexW(nullptr, TRUE, u"Local\\Name");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(second, 0); }), WAIT_TIMEOUT);
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, u"Name");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(opened, 0); }), WAIT_TIMEOUT);

  struct Case {
    const char16_t* name;
    DWORD error;  // of OpenMutexW
  };
  const Case cases[] = {
      {u"name", ERROR_FILE_NOT_FOUND},         // names are case-sensitive
      {u"Global\\Name", ERROR_FILE_NOT_FOUND},  // another namespace
      {u"Other\\Name", ERROR_BAD_PATHNAME},
      {u"Local\\Global\\Name", ERROR_BAD_PATHNAME},
      {u"", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, c.name), nullptr) << zel::ToUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << zel::ToUtf8(c.name);
  }
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_BAD_PATHNAME});

  // Mutexes and events share one namespace.
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"Name"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});

  // A named object lives while a handle to it is open, and no longer.
  EXPECT_TRUE(ReleaseMutex(first));
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Name"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

TEST_F(Sync, NamedMutexIsSharedBetweenProcesses) {
  // The child creates the mutex itself and holds it until told to release it.
  Child child = Child::Start([](int in, int out) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Global\\zel-shared");
    if (!mutex || GetLastError() != ERROR_SUCCESS) return 1;
    Child::Write(out, 'h');
    if (Child::Read(in) != 'r') return 2;
    if (!ReleaseMutex(mutex)) return 3;
    // Then waits for the mutex while the parent holds it.
    if (Child::Read(in) != 'o') return 4;
    if (WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) return 5;
    return ReleaseMutex(mutex) ? 0 : 6;
  });
  ASSERT_EQ(Child::Read(child.fromChild), 'h');
  SetLastError(0);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Global\\zel-shared");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_ALREADY_EXISTS});
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(mutex, 200), WAIT_TIMEOUT);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(195));

  Child::Write(child.toChild, 'r');
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
  Child::Write(child.toChild, 'o');
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the child is waiting now
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(child.Join(), 0);
  CloseHandle(mutex);
}

TEST_F(Sync, ProcessKilledAsOwnerAbandonsNamedMutex) {
  Child child = Child::Start([](int in, int out) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"zel-killed");
    Child::Write(out, mutex ? 'h' : 'x');
    Child::Read(in);  // until killed
    return 0;
  });
  ASSERT_EQ(Child::Read(child.fromChild), 'h');
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"zel-killed");
  ASSERT_NE(mutex, nullptr);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(child.pid, SIGKILL);
  });
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);  // woken by the death
  killer.join();
  EXPECT_EQ(child.Join(), -1);
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);

  // A killed process that was the last to hold it open leaves no object behind.
  Child lone = Child::Start([](int in, int out) {
    Child::Write(out, CreateMutexW(nullptr, TRUE, u"zel-lone") ? 'h' : 'x');
    Child::Read(in);
    return 0;
  });
  ASSERT_EQ(Child::Read(lone.fromChild), 'h');
  kill(lone.pid, SIGKILL);
  EXPECT_EQ(lone.Join(), -1);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"zel-lone"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  HANDLE fresh = CreateMutexW(nullptr, FALSE, u"zel-lone");
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(fresh));
  CloseHandle(fresh);
}

TEST_F(Sync, EventsAutoAndManualReset) {
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"zel-event"}) {
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, name);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 50), WAIT_TIMEOUT);  // the wait reset it
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    std::thread setter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      SetEvent(manual);
    });
    EXPECT_EQ(WaitForSingleObject(manual, 5000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    CloseHandle(automatic);
    CloseHandle(manual);
  }
  EXPECT_FALSE(SetEvent(CreateMutexW(nullptr, FALSE, nullptr)));  // not an event
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST_F(Sync, NamedEventWakesAnotherProcess) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"zel-wake");
  ASSERT_NE(event, nullptr);
  Child child = Child::Start([](int in, int out) {
    HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"zel-wake");
    Child::Write(out, opened ? 'w' : 'x');
    return opened && WaitForSingleObject(opened, 5000) == WAIT_OBJECT_0 ? 0 : 1;
  });
  ASSERT_EQ(Child::Read(child.fromChild), 'w');
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the child's wait took it
  CloseHandle(event);
}

TEST(Process, ForkedChildHasItsOwnThreadId) {
  DWORD parent = GetCurrentThreadId();
  Child child = Child::Start([](int, int) {
    // The child's only thread is its main thread, whose id is the process id.
    return GetCurrentThreadId() == GetCurrentProcessId() ? 0 : 1;
  });
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(GetCurrentThreadId(), parent);
}

TEST(Interlocked, CountersAreAtomic) {
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 800000);

  LONG volatile value = 5;
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(value, 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 5), 5);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedExchange(&value, -1), 9);
  EXPECT_EQ(InterlockedIncrement(&value), 0);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 7), 0);
  EXPECT_EQ(value, 7);
}

}  // namespace
