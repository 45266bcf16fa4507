// Messages: sending (direct on the window's own thread, through the receiver's queue
// otherwise), posting into a thread's queue, the retrieval loop that also runs the
// messages other threads send, and the default window procedure.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "user32/desktop.h"

using namespace zel::desktop;

namespace {

// Puts a message into a thread's queue and wakes the thread. Under the lock.
bool PostTo(Shared& shared, uint32_t thread, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Unlike input routing, a full queue fails with ERROR_NOT_ENOUGH_QUOTA. Posted messages carry
  // the point (0, 0).
  ThreadEntry& t = shared.threads[thread];
  if (t.postedCount == kQueueCapacity) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  PostedMessage& m = t.posted[(t.postedHead + t.postedCount++) % kQueueCapacity];
  m = {ToValue(hwnd), message, wParam, lParam, GetTickCount(), 0, 0};
  Wake(t);
  return true;
}

// The range applies only when first or last is nonzero. A filter of -1 matches only messages with
// no window. Any other filter matches the window or any WS_CHILD ancestor, so a dialog's filter
// also takes its buttons' messages.
bool Matches(Shared& shared, const PostedMessage& m, HWND filter, UINT first, UINT last) {
  if ((first || last) && (m.message < first || m.message > last)) return false;
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == 0;
  for (WindowEntry* w = Find(shared, ToHandle(m.hwnd)); w; w = (w->style & WS_CHILD) ? Find(shared, ToHandle(w->parent)) : nullptr)
    if (w->hwnd == ToValue(filter)) return true;
  return false;
}

// System messages whose parameters point at something: by the time a posted one is
// retrieved the memory may be gone, so posting them is refused (ERROR_MESSAGE_SYNC_ONLY).
bool CarriesPointer(UINT message) {
  switch (message) {
    case WM_CREATE:
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_STYLECHANGING:
    case WM_STYLECHANGED:
    case WM_COPYDATA:
      return true;
  }
  return false;
}

enum class Got { kMessage, kNone, kError };

// The first posted message that passes the filter (after running every message sent to
// this thread); with `wait`, sleeps until one comes.
Got NextMessage(LPMSG out, HWND filter, UINT first, UINT last, UINT remove, bool wait) {
  // Order of service: sent messages, then posted ones in queue order, then WM_QUIT, then due
  // timers. The wake word is read under the lock. If it changes before the futex wait, FUTEX_WAIT
  // returns at once and the loop runs again.
  for (;;) {
    while (RunOneSent()) {
    }
    uint32_t seen;
    ThreadEntry* me;
    int64_t timer = -1;
    {
      Lock shared;
      uint32_t slot = CurrentThread(*shared);
      if (slot == kNoSlot) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return Got::kError;
      }
      // A filter naming a window that does not exist is an error (GetMessageW returns -1).
      if (filter && filter != reinterpret_cast<HWND>(-1) && !Find(*shared, filter)) return Got::kError;
      me = &shared->threads[slot];
      me->lastAsked = GetTickCount();
      seen = me->wake.load(std::memory_order_acquire);
      if (me->sentCount) continue;  // a send came in after the loop above
      for (uint32_t i = 0; i < me->postedCount; ++i) {
        PostedMessage& m = me->posted[(me->postedHead + i) % kQueueCapacity];
        if (!Matches(*shared, m, filter, first, last)) continue;
        *out = {ToHandle(m.hwnd), m.message, static_cast<WPARAM>(m.wParam), static_cast<LPARAM>(m.lParam), m.time,
                {m.x, m.y}};
        // Removal shifts the later entries down by one, keeping their order. A peek without
        // PM_REMOVE leaves the queue as it was.
        if (remove & PM_REMOVE) {
          for (uint32_t j = i; j + 1 < me->postedCount; ++j)
            me->posted[(me->postedHead + j) % kQueueCapacity] = me->posted[(me->postedHead + j + 1) % kQueueCapacity];
          --me->postedCount;
        }
        return Got::kMessage;
      }
      // WM_QUIT comes once nothing else is posted.
      if (me->quit && (!(first || last) || (WM_QUIT >= first && WM_QUIT <= last))) {
        *out = {nullptr, WM_QUIT, static_cast<WPARAM>(me->quitCode), 0, GetTickCount(), {0, 0}};
        // Only removal clears the quit flag, so a peek sees WM_QUIT again.
        if (remove & PM_REMOVE) me->quit = 0;
        return Got::kMessage;
      }
      // Timers come last, when nothing else waits.
      auto matches = [&](HWND hwnd) {
        PostedMessage m{ToValue(hwnd), WM_TIMER, 0, 0, 0, 0, 0};
        return Matches(*shared, m, filter, first, last);
      };
      if (TakeDueTimer(matches, remove & PM_REMOVE, out)) return Got::kMessage;
      if (!wait) return Got::kNone;
      me->lastAsked = 0;  // waiting for messages is not hanging
      timer = MicrosToNextTimer(matches);
    }
    // The timer is in microseconds and the wait is relative: 1500000 gives 1 s and 500000000 ns. A
    // value of -1 waits without a timeout.
    timespec until{static_cast<time_t>(timer / 1000000), static_cast<long>(timer % 1000000 * 1000)};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&me->wake), FUTEX_WAIT, seen, timer < 0 ? nullptr : &until,
            nullptr, 0);
  }
}

}  // namespace

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return Send(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                   DWORD_PTR* lpdwResult) {
  SendLimits limits;
  limits.timeoutMillis = uTimeout;
  limits.block = (fuFlags & SMTO_BLOCK) != 0;
  limits.abortIfHung = (fuFlags & SMTO_ABORTIFHUNG) != 0;
  limits.noTimeoutIfNotHung = (fuFlags & SMTO_NOTIMEOUTIFNOTHUNG) != 0;
  LRESULT result = 0;
  SendResult outcome = Send(hWnd, Msg, wParam, lParam, limits, &result);
  if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(result);
  // The reply is stored even when the send was not answered, starting from 0 if Send left it
  // unset.
  return outcome == SendResult::kAnswered ? TRUE : FALSE;
}

BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  return SendNotify(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

// Window messages and clipboard formats are numbered from one table, as on Windows, where
// both are atoms of one table.
UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) { return RegisterClipboardFormatW(lpString); }

BOOL WINAPI InSendMessage() { return InCrossThreadSend() ? TRUE : FALSE; }

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // A null window posts a thread message to the caller.
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  Lock shared;
  if (hWnd == HWND_BROADCAST) {
    for (const Node& n : Snapshot(*shared))
      if (!n.parent) PostTo(*shared, Find(*shared, ToHandle(n.hwnd))->thread, ToHandle(n.hwnd), Msg, wParam, lParam);
    return TRUE;
  }
  WindowEntry* w = Find(*shared, hWnd);
  if (!w) return FALSE;
  return PostTo(*shared, w->thread, hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (CarriesPointer(Msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  Lock shared;
  uint32_t slot = ThreadSlotOf(*shared, idThread);
  // The thread needs a slot and a live process. The message gets no window, so only an unfiltered
  // retrieval or a filter of -1 finds it.
  if (slot == kNoSlot || !ProcessAlive(*shared, shared->threads[slot].pid)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostTo(*shared, slot, nullptr, Msg, wParam, lParam) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_NOACCESS);
    return -1;
  }
  if (NextMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true) == Got::kError) return -1;
  // -1 on error, FALSE only for WM_QUIT.
  return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // FALSE both when nothing matches and on error.
  return NextMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false) == Got::kMessage ? TRUE : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) { return FALSE; }  // no keyboard yet: nothing to translate

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (lpMsg && lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // Only a procedure that the thread's timer was set with: a message posted by anyone
    // else with an address in lParam runs nothing.
    auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
    if (!IsTimerProc(lpMsg->hwnd, lpMsg->wParam, proc)) return 0;
    // The fourth argument is the current tick count.
    proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
    return 0;
  }
  if (!lpMsg || !lpMsg->hwnd) return 0;
  {
    Lock shared;
    WindowEntry* w = Find(*shared, lpMsg->hwnd);
    if (!w) return 0;
    // Only the window's own thread runs its procedure this way. The lock is released before the
    // call, so the procedure can take it again.
    if (w->pid != GetCurrentProcessId() || w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
  }
  return CallProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
  Lock shared;
  uint32_t slot = CurrentThread(*shared);
  if (slot == kNoSlot) return;
  ThreadEntry& me = shared->threads[slot];
  // Sets a flag rather than queueing. A second call overwrites the code, and NextMessage returns
  // WM_QUIT only after the posted messages.
  me.quit = 1;
  me.quitCode = nExitCode;
  Wake(me);
}

// ---------------------------------------------------------------------------------------
// The default window procedure.

namespace {

// The local copy is written under the window's lock, and the shared text after that lock is
// dropped. A window with no local entry stores nothing in either place.
void StoreText(HWND hwnd, const char16_t* text) {
  std::u16string value = text ? std::u16string(text) : std::u16string();
  {
    std::unique_lock<std::mutex> guard;
    LocalWindow* local = FindLocal(hwnd, guard);
    if (!local) return;
    local->text = value;
  }
  SetSharedText(hwnd, value);
}

}  // namespace

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // A name given as a resource number is not stored as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) StoreText(hWnd, cs->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      StoreText(hWnd, reinterpret_cast<const char16_t*>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      // wParam is the buffer size including the terminator: text "Hello" with wParam 4 copies
      // "Hel" and returns 3.
      if (wParam == 0 || !lParam) return 0;
      std::unique_lock<std::mutex> guard;
      LocalWindow* local = FindLocal(hWnd, guard);
      if (!local) return 0;
      size_t n = std::min<size_t>(local->text.size(), wParam - 1);
      auto* out = reinterpret_cast<char16_t*>(lParam);
      std::copy_n(local->text.data(), n, out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::unique_lock<std::mutex> guard;
      LocalWindow* local = FindLocal(hWnd, guard);
      return local ? static_cast<LRESULT>(local->text.size()) : 0;
    }
    case WM_CANCELMODE:
      // Ends any menu open on this thread, which is the thread running the procedure.
      EndMenu();
      return 0;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off, so SC_CLOSE | 2 still closes.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
      if (!(pos->flags & SWP_NOSIZE)) SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
      return 0;
    }
  }
  // Every other message gets 0.
  return 0;
}
