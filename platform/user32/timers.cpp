// Window timers. A timer belongs to the thread that set it and fires only in that thread's
// message loop, so the timers live with the thread and need no lock: the retrieval loop
// asks for a due one after the posted messages, as Windows does, and sleeps no longer than
// until the next is due. A timer that is late gives one WM_TIMER and starts its next period
// when that message is taken.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "user32/desktop.h"
#include "zel/timerclock.h"

using namespace zel::desktop;

namespace zel::timerclock {
namespace {

using Real = std::chrono::steady_clock;

// Timer time in microseconds: `base` at the real instant `anchor`, running `factor` fast.
struct Clock {
  std::mutex lock;
  Real::time_point anchor = Real::now();
  int64_t base = 0;
  double factor = 1;
  Clock() {
    if (const char* scale = std::getenv("ZEL_TIMER_SCALE")) {
      double value = std::atof(scale);
      if (value > 0) factor = value;
    }
  }
  int64_t NowLocked(Real::time_point real) const {
    return base + static_cast<int64_t>(std::chrono::duration<double, std::micro>(real - anchor).count() * factor);
  }
};

Clock& clock() {
  static Clock* c = new Clock;  // never destroyed: timers may be asked for during exit
  return *c;
}

}  // namespace

namespace {

// Message loops waiting for a timer look again at how long they have to wait.
void WakeLoops() {
  Lock shared;
  for (ThreadEntry& t : shared->threads)
    if (t.tid && t.pid == GetCurrentProcessId()) Wake(t);
}

}  // namespace

void SetScale(double factor) {
  {
    Clock& c = clock();
    std::lock_guard guard(c.lock);
    Real::time_point now = Real::now();
    c.base = c.NowLocked(now);
    c.anchor = now;
    c.factor = factor > 0 ? factor : 0;
  }
  WakeLoops();
}

void Advance(uint32_t milliseconds) {
  {
    Clock& c = clock();
    std::lock_guard guard(c.lock);
    c.base += int64_t{milliseconds} * 1000;
  }
  WakeLoops();
}

}  // namespace zel::timerclock

namespace zel::desktop {
namespace {

using zel::timerclock::clock;

int64_t Now() {
  auto& c = clock();
  std::lock_guard guard(c.lock);
  return c.NowLocked(std::chrono::steady_clock::now());
}

// Real microseconds until the timer clock reaches `when` (0: it has; -1: never, stopped).
int64_t RealMicrosUntil(int64_t when) {
  auto& c = clock();
  std::lock_guard guard(c.lock);
  int64_t left = when - c.NowLocked(std::chrono::steady_clock::now());
  if (left <= 0) return 0;
  if (c.factor == 0) return -1;
  return static_cast<int64_t>(left / c.factor) + 1;
}

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  TIMERPROC proc;
  int64_t period;  // microseconds of the timer clock
  int64_t due;
};

thread_local std::vector<Timer> tTimers;

// A forked child starts without timers, as it starts without windows.
[[maybe_unused]] const int kNoTimersInChild = pthread_atfork(nullptr, nullptr, [] { tTimers.clear(); });

// Ids handed to timers set without a window; kept clear of the small ids programs choose.
std::atomic<UINT_PTR> nextThreadTimerId{0x7FFF};

Timer* FindTimer(HWND hwnd, UINT_PTR id) {
  for (Timer& t : tTimers)
    if (t.hwnd == hwnd && t.id == id) return &t;
  return nullptr;
}

}  // namespace

bool TakeDueTimer(const std::function<bool(HWND)>& matches, bool remove, MSG* out) {
  if (tTimers.empty()) return false;
  int64_t now = Now();
  Timer* first = nullptr;
  for (Timer& t : tTimers)
    if (t.due <= now && (!first || t.due < first->due) && matches(t.hwnd)) first = &t;
  if (!first) return false;
  *out = {first->hwnd, WM_TIMER, first->id, reinterpret_cast<LPARAM>(first->proc), GetTickCount(), {0, 0}};
  if (remove) first->due = now + first->period;
  return true;
}

int64_t MicrosToNextTimer(const std::function<bool(HWND)>& matches) {
  const Timer* next = nullptr;
  for (const Timer& t : tTimers)
    if ((!next || t.due < next->due) && matches(t.hwnd)) next = &t;
  return next ? RealMicrosUntil(next->due) : -1;
}

bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  const Timer* t = FindTimer(hwnd, id);
  return t && t->proc == proc;
}

void DropTimers(HWND hwnd) {
  std::erase_if(tTimers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace zel::desktop

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  if (hWnd) {
    Lock shared;
    WindowEntry* w = Find(*shared, hWnd);
    if (!w) return 0;
    if (w->pid != GetCurrentProcessId() || w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  int64_t period = int64_t{uElapse} * 1000;
  Timer* timer = hWnd || nIDEvent ? FindTimer(hWnd, nIDEvent) : nullptr;
  if (!timer) {
    UINT_PTR id = nIDEvent;
    if (!hWnd) {
      do id = nextThreadTimerId.fetch_add(1); while (id == 0 || FindTimer(nullptr, id));
    }
    timer = &tTimers.emplace_back(Timer{hWnd, id, nullptr, 0, 0});
  }
  timer->proc = lpTimerFunc;
  timer->period = period;
  timer->due = Now() + period;
  return hWnd && !timer->id ? 1 : timer->id;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto before = tTimers.size();
  std::erase_if(tTimers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (tTimers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
