// The shared desktop: one block of POSIX shared memory per prefix, guarded by one robust,
// process-shared mutex, holding the window table, every thread's message queue and the
// messages in flight between threads. Shared memory rather than a desktop server because
// a post or a send between processes is then a locked copy and a futex wake, with no
// extra hop through a third process, and because a robust mutex tells the next locker
// when a holder died, so the table never waits for a dead process. A process that ends
// (however it ends) is noticed by its start time in /proc and its windows, queues and
// pending sends are swept away by the next process that looks.
#include "user32/desktop.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "zel/prefix.h"
#include "zel/process.h"

namespace zel::desktop {
namespace {

constexpr uint32_t kMagic = 0x4b53445a + sizeof(Shared);  // "ZDSK", and the layout

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

// The desktop of one prefix as this process sees it. Never destroyed: a thread may still
// hold its address when the process moves on to another prefix (tests do) or exits.
struct Desktop {
  std::string root;
  pid_t pid = 0;
  Shared* shared = nullptr;
  int fd = -1;
  std::string shmName;
  std::string lockPath;
  std::mutex localLock;
  std::unordered_map<uint32_t, LocalWindow> windows;
};

void InitShared(Shared* shared) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutex_init(&shared->lock, &attr);
  pthread_mutexattr_destroy(&attr);
  shared->generation = 1;
  shared->stamp = 1;
  shared->magic = kMagic;
}

// Maps the prefix's desktop, making it when no process uses it. Every process holds a
// shared flock on it; an exclusive one that succeeds means that whatever is there was left
// by processes that have all ended, and it is started afresh. The lock is held on a
// descriptor of its own: a mapping keeps the descriptor it was made from open, which
// would keep the lock after the process leaves.
bool MapDesktop(Desktop& d) {
  d.shmName = "/zel-" + prefix::Tag() + "-desktop";
  d.lockPath = prefix::StateDir() + "/desktop.lock";
  int lock = open(d.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  int fd = shm_open(d.shmName.c_str(), O_RDWR | O_CREAT, 0600);
  int mapFd = fd >= 0 ? shm_open(d.shmName.c_str(), O_RDWR, 0600) : -1;
  bool fresh = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  bool ok = mapFd >= 0 && (!fresh || (ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(Shared)) == 0));
  void* memory = ok ? mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, mapFd, 0) : MAP_FAILED;
  if (mapFd >= 0) close(mapFd);
  if (memory != MAP_FAILED) {
    d.shared = static_cast<Shared*>(memory);
    if (fresh) InitShared(d.shared);
    flock(fd, LOCK_SH);
    d.fd = fd;
  } else if (fd >= 0) {
    close(fd);
  }
  close(lock);
  return d.shared && d.shared->magic == kMagic;
}

// The last process to leave takes the shared memory with it. A prefix that was removed
// has no lock file left (and is not re-created for it); nobody can be joining its desktop
// then, so the test needs no lock.
void LeaveDesktop(Desktop& d) {
  int lock = open(d.lockPath.c_str(), O_RDWR | O_CLOEXEC);
  if (lock >= 0) flock(lock, LOCK_EX);
  close(d.fd);
  d.fd = -1;
  int fresh = shm_open(d.shmName.c_str(), O_RDWR, 0600);
  if (fresh >= 0) {
    if (flock(fresh, LOCK_EX | LOCK_NB) == 0) shm_unlink(d.shmName.c_str());
    close(fresh);
  }
  if (lock >= 0) close(lock);
}

struct Current {
  std::mutex lock;
  Desktop* desktop = nullptr;
  std::vector<std::unique_ptr<Desktop>> all;  // the current one and those left behind
};
Current& current() {
  static Current* c = new Current;  // never destroyed: used until exit
  return *c;
}

void RegisterProcess(Shared& shared);
void Purge(Shared& shared, const uint32_t* dead, size_t deadCount);

// A forked child lets go of its parent's hold on the desktop: the descriptor (and with it
// the lock) is shared with the parent, and a copy kept by a child that outlives the
// parent's use of the desktop would keep the last process to leave from removing it.
// getpid() is a system call, and every lock of the desktop asks which process it is in.
std::atomic<pid_t> gPid{0};
pid_t ProcessId() {
  pid_t pid = gPid.load(std::memory_order_relaxed);
  if (pid == 0) gPid.store(pid = getpid(), std::memory_order_relaxed);
  return pid;
}

[[maybe_unused]] const int kDropDesktopInChild = pthread_atfork(nullptr, nullptr, [] {
  gPid.store(0, std::memory_order_relaxed);
  Desktop* d = current().desktop;  // no lock: the child has one thread, and the lock may be a copy held
  if (d && d->fd >= 0) {
    close(d->fd);
    d->fd = -1;
  }
});

// The desktop of the process's prefix; a forked child or a process pointed at another
// prefix starts with no windows of its own there.
Desktop& TheDesktop() {
  Current& c = current();
  const std::string& root = prefix::Root();
  pid_t pid = ProcessId();
  std::unique_lock guard(c.lock);
  Desktop* d = c.desktop;
  if (d && d->pid == pid && d->root == root) return *d;
  if (d && d->pid == pid && d->fd >= 0) LeaveDesktop(*d);
  d = c.all.emplace_back(std::make_unique<Desktop>()).get();
  d->root = root;
  d->pid = pid;
  if (!MapDesktop(*d)) {
    std::fprintf(stderr, "zel: cannot open the desktop of %s\n", root.c_str());
    std::abort();
  }
  static bool leaveAtExit = [] {
    std::atexit([] {
      Current& c = current();
      std::lock_guard guard(c.lock);
      if (c.desktop && c.desktop->pid == getpid() && c.desktop->fd >= 0) LeaveDesktop(*c.desktop);
    });
    return true;
  }();
  static_cast<void>(leaveAtExit);
  c.desktop = d;
  // Registered without our own lock: a thread holding the desktop's lock may be waiting
  // for ours (registering twice is harmless).
  guard.unlock();
  {
    int rc = pthread_mutex_lock(&d->shared->lock);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&d->shared->lock);
    RegisterProcess(*d->shared);
    pthread_mutex_unlock(&d->shared->lock);
  }
  return *d;
}

// Entries of processes that have ended are swept first: an entry is only given up with
// everything its process left, or a window of a process nobody knows would stay forever.
void RegisterProcess(Shared& shared) {
  SweepDead(shared);
  uint32_t pid = static_cast<uint32_t>(getpid());
  uint64_t start = ProcessStartTime(pid);
  ProcessEntry* freeEntry = nullptr;
  for (ProcessEntry& p : shared.processes) {
    if (p.pid == pid) {
      // An earlier process that had our id: what it left is not ours.
      if (p.startTime != start) Purge(shared, &pid, 1);
      p.startTime = start;
      return;
    }
    if (!freeEntry && p.pid == 0) freeEntry = &p;
  }
  if (freeEntry) *freeEntry = {pid, start};
}

// The calling thread's queue: the desktop it belongs to and its entry there.
struct ThreadQueue {
  Desktop* desktop = nullptr;
  uint32_t slot = kNoSlot;
  ~ThreadQueue();
};
thread_local ThreadQueue tQueue;
thread_local int tInSend = 0;

void FreeThread(Shared& shared, uint32_t slot) {
  ThreadEntry& t = shared.threads[slot];
  for (SendEntry& s : shared.sends) {
    if (s.state == kFree) continue;
    if (s.toThread == slot && (s.state == kWaiting || s.state == kTaken)) {
      // The sender is told; a message that nobody waits for is simply dropped.
      s.state = s.fromThread < kMaxThreads ? kAbandoned : kFree;
      if (s.fromThread < kMaxThreads) Wake(shared.threads[s.fromThread]);
    } else if (s.fromThread == slot && s.fromTid == t.tid) {
      // A receiver that is running it frees it when done; a waiting one skips it.
      s.state = s.state == kTaken ? kAbandoned : kFree;
      s.fromThread = kNoSlot;
    }
  }
  // Hooks end with the thread that set them.
  for (HookEntry& h : shared.hooks)
    if (h.handle && h.pid == t.pid && h.tid == t.tid) h.handle = 0;
  // So do the menus and boxes it had open.
  for (ModalEntry& m : shared.modals)
    if (m.kind != kNoModal && m.pid == t.pid && m.tid == t.tid) m.kind = kNoModal;
  t.tid = 0;
  t.pid = 0;
  t.postedHead = t.postedCount = t.sentHead = t.sentCount = 0;
  t.quit = 0;
  t.focus = 0;
}

void FreeWindow(Shared& shared, WindowEntry& w) {
  if (shared.foreground == w.hwnd) shared.foreground = 0;
  if (w.thread < kMaxThreads && shared.threads[w.thread].focus == w.hwnd) shared.threads[w.thread].focus = 0;
  std::memset(&w, 0, sizeof w);
}

// A thread that ends takes its windows and its queue with it, as on Windows.
ThreadQueue::~ThreadQueue() {
  if (!desktop || slot == kNoSlot || desktop->pid != getpid()) return;
  std::vector<uint32_t> gone;
  {
    int rc = pthread_mutex_lock(&desktop->shared->lock);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&desktop->shared->lock);
    Shared& shared = *desktop->shared;
    uint32_t tid = shared.threads[slot].tid;
    for (WindowEntry& w : shared.windows) {
      if (w.hwnd && w.pid == static_cast<uint32_t>(desktop->pid) && w.tid == tid) {
        gone.push_back(w.hwnd);
        FreeWindow(shared, w);
      }
    }
    FreeThread(shared, slot);
    pthread_mutex_unlock(&desktop->shared->lock);
  }
  std::lock_guard guard(desktop->localLock);
  for (uint32_t h : gone) desktop->windows.erase(h);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The lock and the sweep.

Lock::Lock() : Lock(*TheDesktop().shared) {}

Lock::Lock(Shared& shared) : shared_(&shared) {
  int rc = pthread_mutex_lock(&shared_->lock);
  if (rc == EOWNERDEAD) {
    // The holder died mid-change; entries are written so that a torn one is at worst a
    // window or message of the dead process, which the sweep removes.
    pthread_mutex_consistent(&shared_->lock);
    SweepDead(*shared_);
  }
}

Lock::~Lock() { pthread_mutex_unlock(&shared_->lock); }

bool ProcessAlive(const Shared& shared, uint32_t pid) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  for (const ProcessEntry& p : shared.processes)
    if (p.pid == pid) return ProcessStartTime(pid) == p.startTime;
  return false;
}

namespace {

// Removes everything of the given processes from the table.
void Purge(Shared& shared, const uint32_t* dead, size_t deadCount) {
  auto isDead = [&](uint32_t pid) { return std::find(dead, dead + deadCount, pid) != dead + deadCount; };
  for (WindowEntry& w : shared.windows)
    if (w.hwnd && isDead(w.pid)) FreeWindow(shared, w);
  for (uint32_t i = 0; i < kMaxThreads; ++i)
    if (shared.threads[i].tid && isDead(shared.threads[i].pid)) FreeThread(shared, i);
  for (HookEntry& h : shared.hooks)
    if (h.handle && isDead(h.pid)) h.handle = 0;
  for (SendEntry& s : shared.sends)
    if (s.state != kFree && isDead(s.fromPid)) s.state = s.state == kTaken ? kAbandoned : kFree;
}

}  // namespace

void SweepDead(Shared& shared) {
  uint32_t dead[kMaxProcesses];
  size_t deadCount = 0;
  uint32_t self = static_cast<uint32_t>(getpid());
  for (ProcessEntry& p : shared.processes) {
    if (p.pid == 0 || p.pid == self || ProcessStartTime(p.pid) == p.startTime) continue;
    dead[deadCount++] = p.pid;
    p = {};
  }
  if (deadCount) Purge(shared, dead, deadCount);
}

WindowEntry* Find(Shared& shared, HWND hwnd) {
  uint32_t value = ToValue(hwnd);
  uint32_t index = (value & 0xffff) - 1;
  if (reinterpret_cast<uintptr_t>(hwnd) > UINT32_MAX || index >= kMaxWindows ||
      shared.windows[index].hwnd != value) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &shared.windows[index];
}

// ---------------------------------------------------------------------------------------
// Thread queues.

uint32_t ThreadSlotOf(const Shared& shared, uint32_t tid) {
  for (uint32_t i = 0; i < kMaxThreads; ++i)
    if (shared.threads[i].tid == tid) return i;
  return kNoSlot;
}

uint32_t CurrentThread(Shared& shared) {
  Desktop& d = TheDesktop();
  if (tQueue.desktop == &d && tQueue.slot != kNoSlot) return tQueue.slot;
  uint32_t tid = GetCurrentThreadId();
  uint32_t slot = ThreadSlotOf(shared, tid);
  if (slot != kNoSlot) {
    // A leftover of an ended thread of the same id (ids are reused).
    FreeThread(shared, slot);
  } else {
    for (uint32_t i = 0; i < kMaxThreads && slot == kNoSlot; ++i)
      if (shared.threads[i].tid == 0) slot = i;
    if (slot == kNoSlot) {
      SweepDead(shared);
      for (uint32_t i = 0; i < kMaxThreads && slot == kNoSlot; ++i)
        if (shared.threads[i].tid == 0) slot = i;
      if (slot == kNoSlot) return kNoSlot;
    }
  }
  ThreadEntry& t = shared.threads[slot];
  t.pid = static_cast<uint32_t>(d.pid);
  t.tid = tid;
  t.lastAsked = GetTickCount();
  tQueue.desktop = &d;
  tQueue.slot = slot;
  return slot;
}

void Wake(ThreadEntry& thread) {
  thread.wake.fetch_add(1, std::memory_order_release);
  Futex(&thread.wake, FUTEX_WAKE, INT_MAX, nullptr);
}

// ---------------------------------------------------------------------------------------
// This process's side of its windows.

LocalWindow* FindLocal(HWND hwnd, std::unique_lock<std::mutex>& guard) {
  Desktop& d = TheDesktop();
  guard = std::unique_lock(d.localLock);
  auto it = d.windows.find(ToValue(hwnd));
  if (it == d.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &it->second;
}

bool AddLocal(HWND hwnd, LocalWindow window) {
  Desktop& d = TheDesktop();
  std::lock_guard guard(d.localLock);
  return d.windows.emplace(ToValue(hwnd), std::move(window)).second;
}

void RemoveLocal(HWND hwnd) {
  Desktop& d = TheDesktop();
  std::lock_guard guard(d.localLock);
  d.windows.erase(ToValue(hwnd));
}

bool ClassInUse(const Class* cls) {
  Desktop& d = TheDesktop();
  std::lock_guard guard(d.localLock);
  return std::any_of(d.windows.begin(), d.windows.end(), [&](const auto& w) { return w.second.cls.get() == cls; });
}

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::unique_lock<std::mutex> guard;
    LocalWindow* w = FindLocal(hwnd, guard);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------------------
// Sending between threads.

namespace {

// Copies what the message points at into the entry, for a receiver in another process.
void MarshalIn(SendEntry& s, UINT message, WPARAM wParam, LPARAM lParam) {
  s.marshal = kRaw;
  s.payloadSize = 0;
  if (message == WM_SETTEXT && lParam) {
    auto* text = reinterpret_cast<const char16_t*>(lParam);
    size_t n = std::min<size_t>(std::char_traits<char16_t>::length(text), kPayloadBytes / 2 - 1);
    std::memcpy(s.payload, text, n * 2);
    reinterpret_cast<char16_t*>(s.payload)[n] = 0;
    s.marshal = kTextIn;
  } else if (message == WM_GETTEXT && lParam) {
    s.marshal = kTextOut;
    s.wParam = std::min<uint64_t>(wParam, kPayloadBytes / 2);
  } else if (message == WM_COPYDATA && lParam) {
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    size_t n = std::min<size_t>(data->cbData, kPayloadBytes - sizeof(COPYDATASTRUCT));
    COPYDATASTRUCT copy{data->dwData, static_cast<DWORD>(n), nullptr};
    std::memcpy(s.payload, &copy, sizeof copy);
    if (n) std::memcpy(s.payload + sizeof copy, data->lpData, n);
    s.marshal = kDataIn;
  }
}

// A free send entry, or null. Under the lock.
SendEntry* NewSend(Shared& shared) {
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (SendEntry& s : shared.sends)
      if (s.state == kFree) return &s;
    SweepDead(shared);
  }
  return nullptr;
}

// Waits until the thread's wake word moves from `seen` or `micros` pass.
void Sleep(ThreadEntry& me, uint32_t seen, int64_t micros) {
  timespec until{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000 * 1000)};
  Futex(&me.wake, FUTEX_WAIT, seen, &until);
}

int64_t MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// Queues a message for the window's thread: the entry's index, or kNoSlot with the last
// error set. `from` is the sender's thread, or kNoSlot for a message nobody waits for.
// Under the lock.
uint32_t QueueSend(Shared& shared, const WindowEntry& w, uint32_t from, UINT message, WPARAM wParam, LPARAM lParam) {
  SendEntry* s = NewSend(shared);
  ThreadEntry& to = shared.threads[w.thread];
  if (!s || to.sentCount == kIncomingCapacity) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return kNoSlot;
  }
  uint32_t index = static_cast<uint32_t>(s - shared.sends);
  s->stamp = ++shared.stamp;
  s->fromPid = static_cast<uint32_t>(getpid());
  s->fromTid = GetCurrentThreadId();
  s->fromThread = from;
  s->toThread = w.thread;
  s->hwnd = w.hwnd;
  s->message = message;
  s->wParam = wParam;
  s->lParam = lParam;
  s->result = 0;
  s->marshal = kRaw;
  if (w.pid != static_cast<uint32_t>(getpid())) MarshalIn(*s, message, wParam, lParam);
  s->state = kWaiting;
  to.sent[(to.sentHead + to.sentCount++) % kIncomingCapacity] = index | uint64_t(s->stamp) << 32;
  Wake(to);
  return index;
}

}  // namespace

bool Hung(const Shared& shared, uint32_t thread) {
  uint32_t asked = shared.threads[thread].lastAsked;
  return asked != 0 && GetTickCount() - asked > kHungMillis;
}

namespace {

// The procedure of a window of the calling thread, found without the desktop's lock: such
// a send never leaves the process.
bool OwnThreadProcedure(HWND hwnd, WNDPROC* proc) {
  Desktop& d = TheDesktop();
  std::lock_guard guard(d.localLock);
  auto it = d.windows.find(ToValue(hwnd));
  if (it == d.windows.end() || it->second.tid != GetCurrentThreadId()) return false;
  *proc = it->second.proc;
  return true;
}

}  // namespace

namespace {

SendResult SendWith(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendLimits& limits, LRESULT* result,
                    Marshal marshal) {
  if (WNDPROC proc; marshal == kRaw && OwnThreadProcedure(hwnd, &proc)) {
    *result = proc ? proc(hwnd, message, wParam, lParam) : 0;
    return SendResult::kAnswered;
  }
  *result = 0;
  uint32_t index = 0, targetPid = 0, mySlot = kNoSlot, targetThread = kNoSlot;
  bool sameProcess = false;
  {
    Lock shared;
    WindowEntry* w = Find(*shared, hwnd);
    if (!w) return SendResult::kFailed;
    if (w->pid == static_cast<uint32_t>(getpid()) && w->tid == GetCurrentThreadId()) {
      if (marshal != kRaw) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SendResult::kFailed;
      }
      // Same thread: the procedure is called directly below, outside the lock.
      index = kNoSlot;
    } else {
      if (limits.abortIfHung && Hung(*shared, w->thread)) {
        SetLastError(ERROR_TIMEOUT);
        return SendResult::kTimedOut;
      }
      mySlot = CurrentThread(*shared);
      if (mySlot == kNoSlot) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return SendResult::kFailed;
      }
      index = QueueSend(*shared, *w, mySlot, message, wParam, lParam);
      if (index == kNoSlot) return SendResult::kFailed;
      if (marshal != kRaw) shared->sends[index].marshal = marshal;
      sameProcess = w->pid == static_cast<uint32_t>(getpid());
      targetPid = w->pid;
      targetThread = w->thread;
    }
  }
  if (index == kNoSlot) {
    *result = CallProcedure(hwnd, message, wParam, lParam);
    return SendResult::kAnswered;
  }

  // Wait for the answer, running what other threads send to this one meanwhile (the
  // receiver may well send back to us before it answers) unless the caller blocks them.
  auto start = std::chrono::steady_clock::now();
  int64_t limit = limits.timeoutMillis < 0 ? -1 : limits.timeoutMillis * 1000;
  for (;;) {
    uint32_t seen;
    {
      Lock shared;
      SendEntry& s = shared->sends[index];
      ThreadEntry& me = shared->threads[mySlot];
      seen = me.wake.load(std::memory_order_acquire);
      if (s.state == kDone || s.state == kAbandoned) {
        bool done = s.state == kDone;
        *result = done ? s.result : 0;
        if (done && s.marshal == kTextOut) {
          auto* out = reinterpret_cast<char16_t*>(lParam);
          size_t n = std::min<size_t>(static_cast<size_t>(*result), wParam ? wParam - 1 : 0);
          std::memcpy(out, s.payload, n * 2);
          if (wParam) out[n] = 0;
        }
        s.state = kFree;
        if (done) return SendResult::kAnswered;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // the receiver went with its thread
        return SendResult::kFailed;
      }
      if (limit >= 0 && MicrosSince(start) >= limit &&
          !(limits.noTimeoutIfNotHung && !Hung(*shared, targetThread))) {
        // Given up: a receiver that has not started skips it, one that runs it frees it.
        if (s.state == kTaken) {
          s.fromThread = kNoSlot;
        } else {
          s.state = kFree;
        }
        SetLastError(ERROR_TIMEOUT);
        return SendResult::kTimedOut;
      }
    }
    if (!limits.block && RunOneSent()) continue;
    ThreadEntry& me = TheDesktop().shared->threads[mySlot];
    int64_t nap = 100000;  // a tenth of a second, to look for a dead receiver
    if (limit >= 0) nap = std::clamp<int64_t>(limit - MicrosSince(start), 1, nap);
    Sleep(me, seen, nap);
    if (!sameProcess) {
      Lock shared;
      if (!ProcessAlive(*shared, targetPid)) SweepDead(*shared);
    }
  }
}

}  // namespace

SendResult Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendLimits& limits, LRESULT* result) {
  return SendWith(hwnd, message, wParam, lParam, limits, result, kRaw);
}

SendResult AskControlState(HWND hwnd, int fd, uint64_t serial, const SendLimits& limits, LRESULT* result) {
  return SendWith(hwnd, WM_NULL, static_cast<WPARAM>(fd), static_cast<LPARAM>(serial), limits, result, kStateOut);
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  Send(hwnd, message, wParam, lParam, SendLimits{}, &result);
  return result;
}

bool SendNotify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    Lock shared;
    WindowEntry* w = Find(*shared, hwnd);
    if (!w) return false;
    if (w->pid != static_cast<uint32_t>(getpid()) || w->tid != GetCurrentThreadId()) {
      // Notifications to a thread that does not look at its messages stop at half of its
      // room, leaving the rest (and the table of sends) to senders that wait.
      if (shared->threads[w->thread].sentCount >= kIncomingCapacity / 2) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
      }
      return QueueSend(*shared, *w, kNoSlot, message, wParam, lParam) != kNoSlot;
    }
  }
  CallProcedure(hwnd, message, wParam, lParam);
  return true;
}

bool RunOneSent() {
  uint32_t index;
  SendEntry* s;
  {
    Lock shared;
    uint32_t mySlot = CurrentThread(*shared);
    if (mySlot == kNoSlot) return false;
    ThreadEntry& me = shared->threads[mySlot];
    me.lastAsked = GetTickCount();
    for (;;) {
      if (me.sentCount == 0) return false;
      uint64_t entry = me.sent[me.sentHead];
      me.sentHead = (me.sentHead + 1) % kIncomingCapacity;
      --me.sentCount;
      index = static_cast<uint32_t>(entry);
      s = &shared->sends[index];
      // A sender that has gone leaves an entry that was freed (and maybe reused).
      if (s->state == kWaiting && s->stamp == static_cast<uint32_t>(entry >> 32) && s->toThread == mySlot) break;
    }
    s->state = kTaken;
  }
  HWND hwnd = ToHandle(s->hwnd);
  WPARAM wParam = s->wParam;
  LPARAM lParam = s->lParam;
  uint32_t asker = s->fromPid;
  COPYDATASTRUCT copy;
  switch (s->marshal) {
    case kTextIn:
    case kTextOut:
      lParam = reinterpret_cast<LPARAM>(s->payload);
      break;
    case kDataIn:
      std::memcpy(&copy, s->payload, sizeof copy);
      copy.lpData = copy.cbData ? s->payload + sizeof copy : nullptr;
      lParam = reinterpret_cast<LPARAM>(&copy);
      break;
  }
  ++tInSend;
  // A question for the thread is answered before any procedure sees it, so that a
  // subclassed control answers as well.
  LRESULT result = s->marshal == kStateOut ? AnswerControlState(hwnd, asker, wParam, static_cast<uint64_t>(lParam))
                                           : CallProcedure(hwnd, s->message, wParam, lParam);
  --tInSend;
  {
    Lock shared;
    if (s->state == kTaken) {
      s->result = result;
      if (s->fromThread == kNoSlot || s->fromThread >= kMaxThreads) {
        s->state = kFree;  // the sender's thread ended meanwhile
      } else {
        s->state = kDone;
        Wake(shared->threads[s->fromThread]);
      }
    } else if (s->state == kAbandoned) {
      s->state = kFree;
    }
  }
  return true;
}

bool InCrossThreadSend() { return tInSend > 0; }

}  // namespace zel::desktop
