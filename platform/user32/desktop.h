// The desktop that every process of a prefix shares: the table of windows, the threads'
// message queues and the messages sent between threads, in one block of shared memory
// under one robust lock; and each process's own side of its windows (procedure, class,
// window bytes, full text), which never leaves the process.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/windows.h"

namespace zel::desktop {

constexpr uint32_t kMaxProcesses = 128;
constexpr uint32_t kMaxWindows = 4096;
constexpr uint32_t kMaxThreads = 256;
constexpr uint32_t kMaxSends = 256;
constexpr uint32_t kQueueCapacity = 1024;  // posted messages waiting per thread
constexpr uint32_t kIncomingCapacity = 64;  // sent messages waiting per thread
constexpr uint32_t kNameMax = 256;          // class names and the shared copy of the text
constexpr uint32_t kPayloadBytes = 8192;    // text or data that a sent message carries across
constexpr uint32_t kNoSlot = UINT32_MAX;

struct ProcessEntry {
  uint32_t pid;
  uint64_t startTime;  // tells a process from a later one that got its id
};

// What every process sees of a window. Positions are relative to the parent's client
// area (to the screen for top-level windows).
struct WindowEntry {
  uint32_t hwnd;  // 0: free
  uint32_t pid;
  uint32_t tid;
  uint32_t thread;  // the owner thread's ThreadEntry
  uint32_t parent;
  uint32_t owner;
  uint32_t style;
  uint32_t exStyle;
  uint64_t id;
  int64_t z;  // siblings sort by it, top first
  int32_t x, y, cx, cy;
  uint32_t classLength;
  char16_t className[kNameMax];
  uint32_t textLength;  // the text as far as it fits; the owner process keeps all of it
  char16_t text[kNameMax];
};

struct PostedMessage {
  uint32_t hwnd;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint32_t time;
  int32_t x, y;
};

struct ThreadEntry {
  uint32_t tid;  // 0: free
  uint32_t pid;
  // Bumped by whoever gives the thread something to do; the thread sleeps on it.
  std::atomic<uint32_t> wake;
  uint32_t postedHead, postedCount;
  PostedMessage posted[kQueueCapacity];
  uint32_t sentHead, sentCount;
  uint64_t sent[kIncomingCapacity];  // SendEntry index | stamp << 32
  uint32_t quit;
  int32_t quitCode;
  uint32_t focus;
  uint32_t lastAsked;  // GetTickCount when the thread last looked for messages; 0 while it waits for them
};

enum SendState : uint32_t { kFree = 0, kWaiting, kTaken, kDone, kAbandoned };
// kStateOut: not a message for the procedure but a question for the thread, which writes
// the window's control state into the asker's memory file (wParam: its descriptor there).
enum Marshal : uint32_t { kRaw = 0, kTextIn, kTextOut, kDataIn, kStateOut };

// A message sent to another thread, from the call to the answer.
struct SendEntry {
  uint32_t state;
  uint32_t stamp;
  uint32_t fromPid, fromTid, fromThread, toThread;
  uint32_t hwnd, message;
  uint64_t wParam;
  int64_t lParam;
  int64_t result;
  uint32_t marshal;
  uint32_t payloadSize;
  alignas(8) unsigned char payload[kPayloadBytes];
};

// A hook as every process sees it. A global hook's procedure is found in another process
// by loading `module` and adding `delta` to the address of its export `symbol`.
constexpr uint32_t kMaxHooks = 64;
struct HookEntry {
  uint32_t handle;  // 0: free; larger numbers are newer
  int32_t type;
  uint32_t pid, tid;   // the installing thread
  uint32_t targetTid;  // 0: every thread
  uint64_t proc;       // the address in the installing process
  int64_t delta;
  char symbol[256];
  char16_t module[MAX_PATH];
};

// ---- the modal loops that wait for a person: an open pop-up menu or message box ----
// A person's answer (a command of the menu, a button of the box) is written here and the
// owner thread woken; mouse and key input goes straight into the thread queues.
constexpr uint32_t kMaxModals = 16;
constexpr uint32_t kMaxModalItems = 48;
constexpr uint32_t kItemTextMax = 80;
constexpr uint32_t kModalTextMax = 1024;
enum ModalKind : uint32_t { kNoModal = 0, kMenuModal, kBoxModal };
struct ModalItem {
  uint32_t command;  // a menu's command id, a box's button (IDOK ...)
  uint32_t flags;    // MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP, MF_CHECKED
  uint32_t textLength;
  char16_t text[kItemTextMax];
};
struct ModalEntry {
  uint32_t kind;  // kNoModal: free
  uint32_t serial;  // larger numbers opened later
  uint32_t pid, tid, thread;
  uint32_t owner;
  int32_t x, y;
  uint32_t answered;
  int32_t answer;
  uint32_t itemCount;
  ModalItem items[kMaxModalItems];
  uint32_t captionLength;
  char16_t caption[kNameMax];
  uint32_t textLength;
  char16_t text[kModalTextMax];
};

struct Shared {
  uint32_t magic;
  pthread_mutex_t lock;
  uint32_t generation;
  uint32_t stamp;
  int64_t zCounter;
  uint32_t foreground;
  ProcessEntry processes[kMaxProcesses];
  WindowEntry windows[kMaxWindows];
  ThreadEntry threads[kMaxThreads];
  SendEntry sends[kMaxSends];
  uint32_t hookSerial;
  HookEntry hooks[kMaxHooks];
  uint32_t modalSerial;
  ModalEntry modals[kMaxModals];
};

// The shared block, locked for the guard's lifetime. A holder that died is noticed here,
// and what it and every other dead process left is swept away before the caller looks.
class Lock {
 public:
  Lock();
  // The block of a desktop already found, for a caller that locks it over and over.
  explicit Lock(Shared& shared);
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  Shared* operator->() const { return shared_; }
  Shared& operator*() const { return *shared_; }

 private:
  Shared* shared_;
};

inline HWND ToHandle(uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
inline uint32_t ToValue(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

// The entry of a live window, or null with ERROR_INVALID_WINDOW_HANDLE. Under the lock.
WindowEntry* Find(Shared& shared, HWND hwnd);
// Removes every window, thread queue and pending send of processes that have ended.
void SweepDead(Shared& shared);
// Whether the process still runs (a zombie does not count).
bool ProcessAlive(const Shared& shared, uint32_t pid);

// The calling thread's queue, created on first use (kNoSlot when the table is full).
// Under the lock.
uint32_t CurrentThread(Shared& shared);
// The entry of a thread's queue, or kNoSlot.
uint32_t ThreadSlotOf(const Shared& shared, uint32_t tid);
void Wake(ThreadEntry& thread);

// What the tree needs of each window, taken under the lock; sorted by Z order.
struct Node {
  uint32_t hwnd, parent, owner, pid, tid;
  int64_t z;
};
std::vector<Node> Snapshot(Shared& shared);
// The direct children (0: the top-level windows), top first.
std::vector<uint32_t> ChildrenOf(const std::vector<Node>& nodes, uint32_t parent);
// Where the window's client area starts on the screen.
POINT ScreenOrigin(Shared& shared, const WindowEntry* w);
// The copy of the window's text that other processes read.
void SetSharedText(HWND hwnd, std::u16string_view text);

// ---- this process's side of its windows ----
struct Class;
struct LocalWindow {
  WNDPROC proc = nullptr;
  std::shared_ptr<Class> cls;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<unsigned char> extra;
  std::u16string text;
  bool destroying = false;
  uint32_t tid = 0;  // the thread that made it, whose sends need no desktop lock
};

// The window's local side, with the process's lock taken into `guard`; null (and
// ERROR_INVALID_WINDOW_HANDLE) when the window is not one of this process's.
LocalWindow* FindLocal(HWND hwnd, std::unique_lock<std::mutex>& guard);
// Every local window of a class (to refuse unregistering a class in use).
bool ClassInUse(const Class* cls);
bool AddLocal(HWND hwnd, LocalWindow window);
void RemoveLocal(HWND hwnd);
// Calls the procedure of a window of this process, directly.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A window's procedure on its own thread, or sent there and waited for.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The same with limits on the wait (SendMessageTimeoutW). A thread that has not looked
// for messages for kHungMillis, and is not waiting for them, is hung.
constexpr uint32_t kHungMillis = 5000;
struct SendLimits {
  int64_t timeoutMillis = -1;  // -1: no limit
  bool block = false;          // run no message sent to the caller meanwhile
  bool abortIfHung = false;
  bool noTimeoutIfNotHung = false;
};
enum class SendResult { kAnswered, kTimedOut, kFailed };  // failed and timed out: last error set
SendResult Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendLimits& limits, LRESULT* result);
// Asks the thread that owns the window (never the calling one) for the window's control
// state, written into `fd` of this process, a memory file named for the question's
// `serial`; the answer is AnswerControlState's.
SendResult AskControlState(HWND hwnd, int fd, uint64_t serial, const SendLimits& limits, LRESULT* result);
// On the owner thread: writes the state into the asker's memory file and answers with its
// length + 1, 0 for a window no writer knows, -1 when the file cannot be written.
LRESULT AnswerControlState(HWND hwnd, uint32_t askerPid, uint64_t fd, uint64_t serial);
// Whether the thread (a ThreadEntry index) is hung. Under the lock.
bool Hung(const Shared& shared, uint32_t thread);
// Runs the procedure at once on the window's own thread; queues the message for its
// thread otherwise, without waiting. False with the last error set.
bool SendNotify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs one message sent to this thread by another; false when none waits.
bool RunOneSent();
// Whether the calling thread is inside the procedure of a message another thread sent.
bool InCrossThreadSend();

// ---- the calling thread's timers (timers.cpp) ----
// The due timer that passes `matches` as its WM_TIMER, the earliest first; taking it
// (`remove`) starts its next period.
bool TakeDueTimer(const std::function<bool(HWND)>& matches, bool remove, MSG* out);
// Real microseconds until the next timer that passes `matches` is due; -1 when none will
// be (a due timer that does not pass waits for a loop that asks for it).
int64_t MicrosToNextTimer(const std::function<bool(HWND)>& matches);
// Whether the thread has that timer with that procedure (DispatchMessageW calls no other).
bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);
// Ends the timers of a window that goes.
void DropTimers(HWND hwnd);

}  // namespace zel::desktop
