// Process and thread identity.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "win/windows.h"

namespace {
// The id is cached per thread; a forked child's only thread must not keep its parent's.
thread_local DWORD tThreadId = 0;
[[maybe_unused]] const int kForgetIdInChild = pthread_atfork(nullptr, nullptr, [] { tThreadId = 0; });
}  // namespace

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD WINAPI GetCurrentThreadId() {
  if (tThreadId == 0) tThreadId = static_cast<DWORD>(syscall(SYS_gettid));
  return tThreadId;
}

// The pseudo handle of the current process, as on Windows.
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
