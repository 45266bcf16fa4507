// Threads: CreateThread over POSIX threads, the thread handle that becomes signalled when
// the thread ends, its exit code, and ExitThread. A thread's id is its Linux thread id,
// which is what GetCurrentThreadId answers on that thread and is unique across processes.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "kernel32/handles.h"
#include "win/windows.h"

namespace zel {
namespace {

// What the thread handle refers to. The running thread holds a reference of its own, so
// closing every handle neither stops the thread nor frees what it still writes to.
class Thread final : public Waitable {
 public:
  Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter) : start_(start), parameter_(parameter) {}

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock guard(lock_);
    auto ended = [this] { return ended_; };
    if (milliseconds == INFINITE) {
      changed_.wait(guard, ended);
    } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), ended)) {
      return WAIT_TIMEOUT;
    }
    return WAIT_OBJECT_0;
  }

  DWORD ExitCode() {
    std::lock_guard guard(lock_);
    return ended_ ? exitCode_ : STILL_ACTIVE;
  }

  DWORD Id() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return id_ != 0; });
    return id_;
  }

  void Run();
  void SetExitCode(DWORD code) { pendingExitCode_ = code; }

 private:
  // Marks the thread ended on every way out of Run, including the unwinding that
  // ExitThread starts.
  struct EndGuard {
    Thread* thread;
    ~EndGuard() {
      std::lock_guard guard(thread->lock_);
      thread->exitCode_ = thread->pendingExitCode_;
      thread->ended_ = true;
      thread->changed_.notify_all();
    }
  };

  LPTHREAD_START_ROUTINE start_;
  LPVOID parameter_;
  std::mutex lock_;
  std::condition_variable changed_;
  DWORD id_ = 0;
  bool ended_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD pendingExitCode_ = 0;  // touched by the thread itself only
};

// The Thread object of the calling thread, when CreateThread started it.
thread_local Thread* tCurrent = nullptr;

void Thread::Run() {
  tCurrent = this;
  {
    std::lock_guard guard(lock_);
    id_ = GetCurrentThreadId();
    changed_.notify_all();
  }
  EndGuard end{this};
  pendingExitCode_ = start_(parameter_);
}

void* ThreadMain(void* argument) {
  // Take over the reference that CreateThread passed; it lives until the thread is gone.
  std::shared_ptr<Thread> self;
  {
    std::unique_ptr<std::shared_ptr<Thread>> handed(static_cast<std::shared_ptr<Thread>*>(argument));
    self = std::move(*handed);
  }
  self->Run();
  return nullptr;
}

}  // namespace
}  // namespace zel

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId) {
  using zel::Thread;
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No caller starts a thread suspended, and a POSIX thread cannot be held before its
  // first instruction without a gate in every thread: refused rather than run early.
  if (dwCreationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>(lpStartAddress, lpParameter);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (dwStackSize != 0) {
    // Windows rounds the size up and never gives less than its minimum; so do we.
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(dwStackSize, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
  }
  auto argument = std::make_unique<std::shared_ptr<Thread>>(thread);
  pthread_t id;
  int rc = pthread_create(&id, &attr, zel::ThreadMain, argument.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  static_cast<void>(argument.release());  // the new thread owns it now
  // The id is known once the thread runs; the caller gets it before CreateThread returns,
  // as on Windows, so that it may post to the thread at once.
  if (lpThreadId) *lpThreadId = thread->Id();
  return zel::InsertHandle(thread);
}

void WINAPI ExitThread(DWORD dwExitCode) {
  if (zel::tCurrent) zel::tCurrent->SetExitCode(dwExitCode);
  // Unwinds the thread's stack (running destructors) up to its start, where the handle
  // is signalled.
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = zel::LookupHandleAs<zel::Thread>(hThread);
  if (!thread) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
}
