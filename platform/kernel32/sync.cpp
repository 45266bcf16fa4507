// Synchronisation objects: mutexes and events, the wait on them, and interlocked counters.
// Unnamed objects live in the process; named ones live in POSIX shared memory so that every
// process of the prefix sees the same object, as every process of a Windows session does.
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kernel32/handles.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel {
namespace {

// ---------------------------------------------------------------------------------------
// Time-outs. Waits measure against the monotonic clock so that a change of the wall clock
// neither shortens nor stretches them.

timespec DeadlineAfter(DWORD milliseconds) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += milliseconds / 1000;
  t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    ++t.tv_sec;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// ---------------------------------------------------------------------------------------
// Mutex state: a robust, recursive pthread mutex. The kernel marks it when its owner thread
// ends without unlocking (a thread that exits, a process that is killed), which the next
// locker sees as EOWNERDEAD: exactly Windows' abandoned mutex, including for other processes.
// Ownership and the recursion count are the pthread mutex's own, so unlocking by a thread
// that does not own it is refused (EPERM) whatever happened to earlier owners.

void InitRobustMutex(pthread_mutex_t* mutex, bool processShared) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_setpshared(&attr, processShared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Tries for a short while, on a machine with more than one processor, to take a mutex that
// another thread holds: an owner that works briefly (a log record) lets go sooner than a
// sleeping waiter could be woken, and the hand-over then costs no trip through the scheduler.
int SpinForMutex(pthread_mutex_t* mutex) {
  static const bool worthIt = sysconf(_SC_NPROCESSORS_ONLN) > 1;
  int rc = pthread_mutex_trylock(mutex);
  if (rc != EBUSY || !worthIt) return rc;
  constexpr int64_t kSpinNs = 30000;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int round = 1;; ++round) {
    for (int i = 0; i < 32; ++i) CpuRelax();
    rc = pthread_mutex_trylock(mutex);
    if (rc != EBUSY) return rc;
    if (round % 8 == 0) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) * 1000000000 + (now.tv_nsec - start.tv_nsec) > kSpinNs) return EBUSY;
    }
  }
}

DWORD LockRobustMutex(pthread_mutex_t* mutex, DWORD milliseconds) {
  int rc;
  if (milliseconds == 0) {
    rc = pthread_mutex_trylock(mutex);
  } else if (milliseconds == INFINITE) {
    rc = SpinForMutex(mutex);
    if (rc == EBUSY) rc = pthread_mutex_lock(mutex);
  } else {
    timespec deadline = DeadlineAfter(milliseconds);  // the spin counts against the time-out
    rc = SpinForMutex(mutex);
    if (rc == EBUSY) rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return WAIT_OBJECT_0;
    case EOWNERDEAD:
      // The caller now owns it; marking it consistent keeps it usable for everyone after.
      pthread_mutex_consistent(mutex);
      return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    case EAGAIN:  // the recursion count is exhausted
      SetLastError(ERROR_TOO_MANY_POSTS);
      return WAIT_FAILED;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
}

// ---------------------------------------------------------------------------------------
// Event state: one futex word, 1 while signalled. Waiters sleep on the word itself, so no
// lock is held while waiting and a waiter killed in its wait leaves nothing inconsistent
// behind (which a process-shared condition variable would not promise).

struct EventState {
  std::atomic<uint32_t> signaled;
  uint32_t manualReset;
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* deadline, bool shared) {
  if (!shared) op |= FUTEX_PRIVATE_FLAG;
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, deadline, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
}

bool TakeEvent(EventState* state) {
  if (state->manualReset) return state->signaled.load() == 1;
  uint32_t expected = 1;
  return state->signaled.compare_exchange_strong(expected, 0);
}

DWORD WaitEvent(EventState* state, DWORD milliseconds, bool shared) {
  timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
  for (;;) {
    if (TakeEvent(state)) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // FUTEX_WAIT_BITSET takes an absolute monotonic deadline; it returns at once when the
    // word is no longer 0, so a SetEvent between the check and the sleep is not missed.
    long rc = Futex(&state->signaled, FUTEX_WAIT_BITSET, 0, milliseconds == INFINITE ? nullptr : &deadline, shared);
    if (rc == -1 && errno == ETIMEDOUT) return TakeEvent(state) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
}

void SetEventState(EventState* state, bool shared) {
  state->signaled.store(1);
  // Every waiter is woken, also for an auto-reset event: a single woken waiter might be
  // leaving on its own time-out and would take the wake-up with it. The losers of the
  // exchange in TakeEvent simply sleep again.
  Futex(&state->signaled, FUTEX_WAKE, INT_MAX, nullptr, shared);
}

// ---------------------------------------------------------------------------------------
// Named objects in shared memory. One shared-memory object per name holds a header (kind
// and full name, to tell objects apart) and the object's state. Every process that has the
// object open holds a shared flock on its descriptor; the lock goes away with the process
// however it ends, so "no lock held" means that no handle is open anywhere and the object
// no longer exists, as on Windows, where a named object lives while a handle to it is open.
// Creating, re-creating and opening are serialised by an exclusive flock on a lock file of
// the prefix, which keeps a second process from seeing a half-initialised object.

enum Kind : uint32_t { kMutexKind = 1, kEventKind = 2 };
constexpr uint32_t kMagic = 0x4f4c455a;  // "ZELO"
constexpr size_t kMaxNameLength = MAX_PATH;

struct SharedHeader {
  uint32_t magic;
  uint32_t kind;
  uint32_t nameLength;
  char16_t name[kMaxNameLength];
};

struct SharedMutexBlock {
  SharedHeader header;
  pthread_mutex_t mutex;
};

struct SharedEventBlock {
  SharedHeader header;
  EventState event;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Where creation is serialised: a lock file of the prefix.
std::string CreationLockPath() { return prefix::StateDir() + "/objects.lock"; }

// The mapping of one named object, and the descriptor that carries this process's flock.
class SharedMapping {
 public:
  SharedMapping(int fd, void* memory, size_t size, std::string shmName, std::string lockPath)
      : fd_(fd), memory_(memory), size_(size), shmName_(std::move(shmName)), lockPath_(std::move(lockPath)) {}
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;
  ~SharedMapping() {
    if (memory_) munmap(memory_, size_);
    if (fd_ >= 0) CloseAndRemoveIfLast();
  }
  void* memory() const { return memory_; }
  // Keeps the object mapped and open for the rest of the process (see Mutex).
  void Keep() {
    memory_ = nullptr;
    fd_ = -1;
  }

 private:
  // The object ends with its last handle anywhere; its shared memory then goes too, rather
  // than waiting in /dev/shm for the next opener to find it stale. Our own descriptor is
  // closed first and the test made on a fresh one, because a forked child may share our
  // descriptor (and its lock) and still use the object.
  void CloseAndRemoveIfLast() {
    FileDescriptor lock(open(lockPath_.c_str(), O_RDWR | O_CLOEXEC));  // never re-creates a removed prefix
    bool locked = lock.get() >= 0 && flock(lock.get(), LOCK_EX) == 0;
    close(fd_);
    if (!locked) return;
    FileDescriptor fresh(shm_open(shmName_.c_str(), O_RDWR, 0600));
    if (fresh.get() >= 0 && flock(fresh.get(), LOCK_EX | LOCK_NB) == 0) shm_unlink(shmName_.c_str());
  }

  int fd_;
  void* memory_;
  size_t size_;
  std::string shmName_;
  std::string lockPath_;
};

std::string SharedMemoryName(std::u16string_view name) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the UTF-16 code units
  for (char16_t c : name) {
    for (int shift : {0, 8}) {
      hash ^= static_cast<uint8_t>(c >> shift);
      hash *= 0x100000001b3ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return "/zel-" + prefix::Tag() + "-" + text;
}

// The name as the object namespace knows it. A bare name and "Local\name" are the same
// object (the session's namespace); "Global\name" is a namespace of its own. Any other
// backslash is refused as Windows refuses it. nullopt with the last error set.
std::optional<std::u16string> NamespaceName(LPCWSTR name) {
  std::u16string_view rest = name;
  std::u16string result;
  if (rest.starts_with(u"Global\\")) {
    result = u"Global\\";
    rest.remove_prefix(7);
  } else if (rest.starts_with(u"Local\\")) {
    rest.remove_prefix(6);
  }
  if (rest.empty() || rest.find(u'\\') != std::u16string_view::npos) {
    SetLastError(ERROR_BAD_PATHNAME);
    return std::nullopt;
  }
  result += rest;
  if (result.size() > kMaxNameLength) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  return result;
}

bool HeaderMatches(const SharedHeader& header, Kind kind, std::u16string_view name) {
  return header.magic == kMagic && header.kind == kind && header.nameLength == name.size() &&
         std::u16string_view(header.name, header.nameLength) == name;
}

struct SharedOpenResult {
  std::unique_ptr<SharedMapping> mapping;
  bool existed = false;
};

// Opens the named object of `kind`, or creates it when `create` is set (`init` then sets up
// the state in the fresh block while every other process is kept out). A null mapping
// means failure with the last error set.
SharedOpenResult OpenShared(std::u16string_view name, Kind kind, size_t size, bool create,
                            const std::function<void(void*)>& init) {
  SharedOpenResult result;
  std::string lockPath = CreationLockPath();
  FileDescriptor lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0 || flock(lock.get(), LOCK_EX) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return result;
  }
  std::string shmName = SharedMemoryName(name);
  FileDescriptor fd(shm_open(shmName.c_str(), O_RDWR, 0600));
  bool live = false;
  if (fd.get() >= 0) {
    live = flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
  } else if (errno == ENOENT && create) {
    fd.reset(shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
    if (fd.get() < 0 || flock(fd.get(), LOCK_EX) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return result;
    }
  } else {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return result;
  }

  if (!live && !create) {
    // A leftover of processes that have all gone: the object no longer exists.
    shm_unlink(shmName.c_str());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return result;
  }
  if (!live && ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return result;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || static_cast<size_t>(info.st_size) < size) {
    SetLastError(ERROR_INVALID_HANDLE);
    return result;
  }
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return result;
  }
  auto* header = static_cast<SharedHeader*>(memory);
  if (live) {
    // An object of another kind under this name (or, improbably, another name with the
    // same hash) is refused as Windows refuses opening an event as a mutex.
    if (!HeaderMatches(*header, kind, name)) {
      munmap(memory, size);
      SetLastError(ERROR_INVALID_HANDLE);
      return result;
    }
  } else {
    std::memset(memory, 0, size);
    init(memory);
    header->kind = kind;
    header->nameLength = static_cast<uint32_t>(name.size());
    std::copy(name.begin(), name.end(), header->name);
    header->magic = kMagic;
  }
  // From exclusive (held while initialising) or none to shared: this process now holds the
  // object open. The conversion is not atomic, but nobody else looks while we hold `lock`.
  flock(fd.get(), LOCK_SH);
  result.mapping = std::make_unique<SharedMapping>(fd.release(), memory, size, shmName, lockPath);
  result.existed = live;
  return result;
}

// This process's named objects: a second handle to a name refers to the same object, and
// a shared-memory object is mapped only once per process (a robust mutex must not be seen
// at two addresses by the thread that owns it). Keyed by prefix and name, since a process
// may be pointed at another prefix.
struct NamedObjects {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KernelObject>> objects;
};

NamedObjects& namedObjects() {
  static NamedObjects* objects = new NamedObjects;  // never destroyed: handles may close during exit
  return *objects;
}

// ---------------------------------------------------------------------------------------
// The kernel objects.

class Mutex final : public Waitable {
 public:
  explicit Mutex(std::unique_ptr<pthread_mutex_t> local) : local_(std::move(local)), mutex_(local_.get()) {}
  explicit Mutex(std::unique_ptr<SharedMapping> shared)
      : shared_(std::move(shared)), mutex_(&static_cast<SharedMutexBlock*>(shared_->memory())->mutex) {}

  ~Mutex() override {
    // A mutex still owned by a thread of this process stays where it is: the thread's
    // robust list (walked by glibc and by the kernel when the thread ends) links through
    // the mutex's memory, so freeing or unmapping it would corrupt that list. Windows too
    // keeps an owned mutex alive after its last handle is closed.
    if (ownedHere_.load() > 0) {
      if (shared_) shared_->Keep();
      static_cast<void>(local_.release());
    } else if (local_) {
      pthread_mutex_destroy(mutex_);
    }
  }

  DWORD Wait(DWORD milliseconds) override {
    DWORD result = LockRobustMutex(mutex_, milliseconds);
    // Ownership is exclusive: after an abandonment, whatever a dead thread of this process
    // had counted is void and only this acquisition counts.
    if (result == WAIT_OBJECT_0) ownedHere_.fetch_add(1);
    if (result == WAIT_ABANDONED) ownedHere_.store(1);
    return result;
  }

  bool Release() {
    if (pthread_mutex_unlock(mutex_) != 0) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    ownedHere_.fetch_sub(1);
    return true;
  }

  void NoteOwned() { ownedHere_.fetch_add(1); }

 private:
  std::unique_ptr<pthread_mutex_t> local_;
  std::unique_ptr<SharedMapping> shared_;
  pthread_mutex_t* mutex_;
  // Acquisitions by a thread of this process not yet released; decides whether the mutex
  // may be freed (an owner that died unnoticed leaves it too high, which merely keeps it).
  std::atomic<long> ownedHere_{0};
};

class Event final : public Waitable {
 public:
  explicit Event(std::unique_ptr<EventState> local) : local_(std::move(local)), state_(local_.get()) {}
  explicit Event(std::unique_ptr<SharedMapping> shared)
      : shared_(std::move(shared)), state_(&static_cast<SharedEventBlock*>(shared_->memory())->event) {}

  DWORD Wait(DWORD milliseconds) override { return WaitEvent(state_, milliseconds, shared_ != nullptr); }
  void Set() { SetEventState(state_, shared_ != nullptr); }
  void Reset() { state_->signaled.store(0); }

 private:
  std::unique_ptr<EventState> local_;
  std::unique_ptr<SharedMapping> shared_;
  EventState* state_;
};

template <class T>
struct KindOf;
template <>
struct KindOf<Mutex> {
  static constexpr Kind kind = kMutexKind;
  using Block = SharedMutexBlock;
};
template <>
struct KindOf<Event> {
  static constexpr Kind kind = kEventKind;
  using Block = SharedEventBlock;
};

// Opens (or, with `init`, opens or creates) the named object of type T. `existed` tells
// whether it was there before. Null with the last error set on failure.
template <class T>
std::shared_ptr<T> OpenNamed(LPCWSTR rawName, bool create, bool& existed,
                             const std::function<void(typename KindOf<T>::Block*)>& init) {
  auto name = NamespaceName(rawName);
  if (!name) return nullptr;
  NamedObjects& named = namedObjects();
  std::lock_guard guard(named.lock);
  std::u16string key = ToUtf16(prefix::Tag()) + u'|' + *name;
  if (auto it = named.objects.find(key); it != named.objects.end()) {
    if (auto object = it->second.lock()) {
      auto typed = std::dynamic_pointer_cast<T>(object);
      if (!typed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      existed = true;
      return typed;
    }
  }
  using Block = typename KindOf<T>::Block;
  auto opened = OpenShared(*name, KindOf<T>::kind, sizeof(Block), create,
                           [&](void* memory) { init(static_cast<Block*>(memory)); });
  if (!opened.mapping) return nullptr;
  existed = opened.existed;
  auto object = std::make_shared<T>(std::move(opened.mapping));
  std::erase_if(named.objects, [](const auto& entry) { return entry.second.expired(); });
  named.objects[key] = object;
  return object;
}

// The handle for a freshly opened or created object; Create* report whether it existed.
HANDLE HandleFor(std::shared_ptr<KernelObject> object, bool reportExisting, bool existed) {
  HANDLE handle = InsertHandle(std::move(object));
  if (reportExisting) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace
}  // namespace zel

// ---------------------------------------------------------------------------------------
// Mutexes.

namespace zel {
// Opens a named object that must exist already (the Open... functions).
template <class T>
HANDLE OpenExisting(LPCWSTR lpName) {
  if (!lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!*lpName) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  bool existed = false;
  auto object = OpenNamed<T>(lpName, false, existed, nullptr);
  return object ? HandleFor(object, false, true) : nullptr;
}
}  // namespace zel

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName) {
  using namespace zel;
  if (!lpName || !*lpName) {
    auto storage = std::make_unique<pthread_mutex_t>();
    InitRobustMutex(storage.get(), false);
    auto mutex = std::make_shared<Mutex>(std::move(storage));
    if (bInitialOwner) mutex->Wait(0);
    return HandleFor(mutex, true, false);
  }
  bool existed = false;
  // Initial ownership is taken inside the creation, before another process can see the
  // mutex; for an existing mutex bInitialOwner is ignored, as on Windows.
  auto mutex = OpenNamed<Mutex>(lpName, true, existed, [&](SharedMutexBlock* block) {
    InitRobustMutex(&block->mutex, true);
    if (bInitialOwner) pthread_mutex_lock(&block->mutex);
  });
  if (!mutex) return nullptr;
  if (!existed && bInitialOwner) mutex->NoteOwned();
  return HandleFor(mutex, true, existed);
}

HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
  return zel::OpenExisting<zel::Mutex>(lpName);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto mutex = zel::LookupHandleAs<zel::Mutex>(hMutex);
  return mutex && mutex->Release() ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// Events.

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCWSTR lpName) {
  using namespace zel;
  auto initState = [&](EventState* state) {
    state->manualReset = bManualReset ? 1 : 0;
    state->signaled.store(bInitialState ? 1 : 0);
  };
  if (!lpName || !*lpName) {
    auto state = std::make_unique<EventState>();
    initState(state.get());
    return HandleFor(std::make_shared<Event>(std::move(state)), true, false);
  }
  bool existed = false;
  auto event = OpenNamed<Event>(lpName, true, existed, [&](SharedEventBlock* block) { initState(&block->event); });
  return event ? HandleFor(event, true, existed) : nullptr;
}

HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
  return zel::OpenExisting<zel::Event>(lpName);
}

BOOL WINAPI SetEvent(HANDLE hEvent) {
  auto event = zel::LookupHandleAs<zel::Event>(hEvent);
  if (!event) return FALSE;
  event->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  auto event = zel::LookupHandleAs<zel::Event>(hEvent);
  if (!event) return FALSE;
  event->Reset();
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// Waiting.

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto object = zel::LookupHandleAs<zel::Waitable>(hHandle);
  return object ? object->Wait(dwMilliseconds) : WAIT_FAILED;
}

// ---------------------------------------------------------------------------------------
// Interlocked counters: atomic read-modify-write with a full barrier, as on Windows.

LONG WINAPI InterlockedIncrement(LONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedDecrement(LONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}
