// Windows: creation and destruction with their messages, the tree of parents and owners,
// position and visibility, focus and the foreground, and the window's data (procedure,
// control id, user data, styles, the class's window bytes).
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "user32/classes.h"
#include "user32/desktop.h"
#include "user32/hooks.h"
#include "zel/prefix.h"
#include "zel/text.h"

using namespace zel::desktop;
using zel::EqualsNoCase;

namespace zel::desktop {

// Returns the live entries (hwnd nonzero) sorted by ascending z. Children get positive z from a
// rising counter and top-level windows get the negative of it. So the newest top-level window
// sorts first, and each parent's children stay in creation order. ChildrenOf, GetWindow,
// FindWindowExW and the enumerations all use this order.
std::vector<Node> Snapshot(Shared& shared) {
  std::vector<Node> nodes;
  for (const WindowEntry& w : shared.windows)
    if (w.hwnd) nodes.push_back({w.hwnd, w.parent, w.owner, w.pid, w.tid, w.z});
  std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.z < b.z; });
  return nodes;
}

// Returns the handles whose parent value equals `parent`, in the snapshot's order. Top-level
// windows keep parent 0, so passing 0 lists them.
std::vector<uint32_t> ChildrenOf(const std::vector<Node>& nodes, uint32_t parent) {
  std::vector<uint32_t> children;
  for (const Node& n : nodes)
    if (n.parent == parent) children.push_back(n.hwnd);
  return children;
}

// Keeps the copy of the text that GetWindowTextW and FindWindowExW read for windows of other
// processes. Text longer than kNameMax is cut to kNameMax, and an unknown handle is ignored.
void SetSharedText(HWND hwnd, std::u16string_view text) {
  Lock shared;
  if (WindowEntry* w = Find(*shared, hwnd)) {
    w->textLength = static_cast<uint32_t>(std::min<size_t>(text.size(), kNameMax));
    std::copy_n(text.begin(), w->textLength, w->text);
  }
}

// Adds up x and y from the window through each WS_CHILD ancestor. The walk stops at a window
// without WS_CHILD, whose position is already on the screen, or at a parent that is not found.
// Example: a child at (10, 5) in a top-level window at (100, 200) has its origin at (110, 205).
POINT ScreenOrigin(Shared& shared, const WindowEntry* w) {
  POINT origin{0, 0};
  while (w) {
    origin.x += w->x;
    origin.y += w->y;
    w = (w->style & WS_CHILD) ? Find(shared, ToHandle(w->parent)) : nullptr;
  }
  return origin;
}

}  // namespace zel::desktop

namespace {

constexpr uint32_t kDesktopWindow = 0x00010000;  // low word 0: no window of the table has it

bool IsOwnThread(const WindowEntry& w) {
  return w.pid == GetCurrentProcessId() && w.tid == GetCurrentThreadId();
}

// Reads what every process sees of a window; nullopt with the last error set.
std::optional<WindowEntry> Entry(HWND hwnd) {
  Lock shared;
  WindowEntry* w = Find(*shared, hwnd);
  if (!w) return std::nullopt;
  // Returns a copy, so the lock is released before any message is sent; the copy can be out of
  // date by the time it is used.
  return *w;
}

// WM_PARENTNOTIFY up the chain of parents, as far as children ask for it.
void NotifyParents(HWND child, UINT event) {
  // Each step starts from the parent just told. The walk stops at the first window that lacks
  // WS_CHILD or has WS_EX_NOPARENTNOTIFY, so such a window hides the event from all its ancestors.
  // The low word of wParam is the event, the high word is the id of the window at that step, and
  // lParam is always the original child.
  HWND w = child;
  for (;;) {
    auto entry = Entry(w);
    if (!entry || !(entry->style & WS_CHILD) || (entry->exStyle & WS_EX_NOPARENTNOTIFY)) return;
    HWND parent = ToHandle(entry->parent);
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(entry->id)),
                 reinterpret_cast<LPARAM>(child));
    w = parent;
  }
}

// Reads the machine value as a decimal number. A missing, zero, negative or non-numeric value
// gives `fallback`.
int ScreenMetric(std::string_view key, int fallback) {
  int value = std::atoi(zel::prefix::MachineValue(key, "").c_str());
  return value > 0 ? value : fallback;
}

// WM_DESTROY to the window, then to its children; WM_NCDESTROY the other way round, each
// window leaving the table after its WM_NCDESTROY.
void SendDestroy(HWND hwnd) {
  // The window hears WM_DESTROY before its child list is taken, so a child it creates while
  // handling the message is destroyed too. The list is built under the lock and walked after the
  // lock is released, because procedures run with no lock held.
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<uint32_t> children;
  {
    Lock shared;
    children = ChildrenOf(Snapshot(*shared), ToValue(hwnd));
  }
  for (uint32_t child : children) SendDestroy(ToHandle(child));
}

// Children are handled first, so a parent's WM_NCDESTROY comes after that of every descendant.
void SendNcDestroy(HWND hwnd) {
  std::vector<uint32_t> children;
  {
    Lock shared;
    children = ChildrenOf(Snapshot(*shared), ToValue(hwnd));
  }
  for (uint32_t child : children) SendNcDestroy(ToHandle(child));
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  // The window's timers on this thread are dropped after its last message, so no WM_TIMER for this
  // handle is taken afterwards.
  DropTimers(hwnd);
  {
    Lock shared;
    if (WindowEntry* w = Find(*shared, hwnd)) {
      // The foreground and the owning thread's focus are cleared so that neither keeps a handle to
      // a freed entry. Zeroing the entry makes its hwnd 0, which frees the slot for AddWindow.
      if (shared->foreground == w->hwnd) shared->foreground = 0;
      if (w->thread < kMaxThreads && shared->threads[w->thread].focus == w->hwnd) shared->threads[w->thread].focus = 0;
      std::memset(w, 0, sizeof *w);
    }
  }
  RemoveLocal(hwnd);
}

// Adds the window to the table; null when the table is full.
HWND AddWindow(const CREATESTRUCTW& cs, const Class& cls, HWND parent, HWND owner) {
  // Looks for an entry with hwnd 0. If none is free, SweepDead runs and the search is tried once
  // more. A caller without a thread slot (kNoSlot) gets no window and ERROR_NOT_ENOUGH_MEMORY.
  Lock shared;
  uint32_t thread = CurrentThread(*shared);
  WindowEntry* w = nullptr;
  for (uint32_t pass = 0; pass < 2 && !w && thread != kNoSlot; ++pass) {
    for (WindowEntry& e : shared->windows) {
      if (!e.hwnd) {
        w = &e;
        break;
      }
    }
    if (!w) SweepDead(*shared);
  }
  if (!w) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The index in the low word, a generation in the high one, so that a handle of a
  // destroyed window does not name the next window in its place.
  shared->generation = shared->generation % 0x7fff + 1;
  uint32_t index = static_cast<uint32_t>(w - shared->windows);
  // The generation runs from 1 to 0x7fff, and the index is stored plus one, so neither word is
  // ever 0 (kDesktopWindow has low word 0). Example: index 4 with generation 3 gives 0x00030005.
  w->hwnd = shared->generation << 16 | (index + 1);
  w->pid = GetCurrentProcessId();
  w->tid = GetCurrentThreadId();
  w->thread = thread;
  w->parent = ToValue(parent);
  w->owner = ToValue(owner);
  // WS_VISIBLE is left off here. CreateWindowExW shows the window through ShowWindow after
  // WM_CREATE, so the procedure gets WM_SHOWWINDOW.
  w->style = static_cast<uint32_t>(cs.style) & ~WS_VISIBLE;
  w->exStyle = cs.dwExStyle;
  // Only a child's hMenu becomes its control id; a top-level window starts with id 0.
  w->id = (cs.style & WS_CHILD) ? reinterpret_cast<uint64_t>(cs.hMenu) : 0;
  // Children keep their order of creation (the first on top, as a dialog's controls);
  // a new top-level window comes above the others.
  ++shared->zCounter;
  // Example: with the counter at 7, a child gets z 8 and a top-level window gets -8, which sorts
  // before top-level windows made earlier (-7 and above).
  w->z = parent ? shared->zCounter : -shared->zCounter;
  w->x = cs.x;
  w->y = cs.y;
  w->cx = cs.cx;
  w->cy = cs.cy;
  w->classLength = static_cast<uint32_t>(cls.name.size());
  std::copy(cls.name.begin(), cls.name.end(), w->className);
  w->textLength = 0;
  return ToHandle(w->hwnd);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation and destruction.

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
  auto cls = FindClass(lpClassName);
  if (!cls) return nullptr;
  HWND parent = nullptr, owner = nullptr;
  // For a WS_CHILD window, hWndParent is its parent. For any other window it names the owner, and
  // the owner is taken as that window's root, so a popup is never owned by a child.
  if (dwStyle & WS_CHILD) {
    if (!hWndParent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (!IsWindow(hWndParent)) return nullptr;
    parent = hWndParent;
  } else if (hWndParent) {
    if (!IsWindow(hWndParent)) return nullptr;
    owner = GetAncestor(hWndParent, GA_ROOT);
  }
  // CW_USEDEFAULT in X puts the window at (0, 0), whatever Y was.
  if (X == CW_USEDEFAULT) X = Y = 0;
  // The default size is three quarters of the screen for a top-level window, for example 768 by
  // 576 on the fallback 1024 by 768 screen. A child gets 0 by 0.
  if (nWidth == CW_USEDEFAULT) {
    nWidth = parent ? 0 : GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    nHeight = parent ? 0 : GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  }
  // The fields are in CREATESTRUCTW's order: create params, instance, menu, parent, cy, cx, y, x,
  // style, name, class, extended style.
  CREATESTRUCTW cs{lpParam,  hInstance, hMenu, hWndParent,   nHeight, nWidth,
                   Y,        X,         static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
  // The window enters the shared table before the hook and the creation messages, so they can use
  // its handle. Its local part (procedure, class, window bytes) is added right after.
  HWND hwnd = AddWindow(cs, *cls, parent, owner);
  if (!hwnd) return nullptr;
  LocalWindow local;
  local.proc = cls->info.lpfnWndProc;
  local.cls = cls;
  local.instance = hInstance;
  local.tid = GetCurrentThreadId();
  // The window bytes are cbWndExtra long and start at zero. GetData and SetData index into them.
  local.extra.resize(static_cast<size_t>(cls->info.cbWndExtra));
  AddLocal(hwnd, std::move(local));

  if (CallCbtHook(HCBT_CREATEWND, hwnd, &cs) != 0) {
    // Refused before its procedure saw anything: the window goes without a message.
    {
      Lock shared;
      if (WindowEntry* w = Find(*shared, hwnd)) std::memset(w, 0, sizeof *w);
    }
    RemoveLocal(hwnd);
    return nullptr;
  }
  // The window is refused when WM_NCCREATE returns 0 or WM_CREATE returns -1. It is then destroyed
  // with the full WM_DESTROY and WM_NCDESTROY sequence, unlike a window the hook refuses.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own procedure
  // Parents hear of the child only after it has come through WM_CREATE.
  NotifyParents(hwnd, WM_CREATE);
  // Showing comes last, so the procedure gets WM_SHOWWINDOW, and a top-level window shown this way
  // becomes the foreground.
  if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto entry = Entry(hWnd);
  if (!entry) return FALSE;
  // Only the thread that made the window may destroy it, because the window's procedure and local
  // data belong to that thread.
  if (!IsOwnThread(*entry)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::unique_lock<std::mutex> guard;
    LocalWindow* local = FindLocal(hWnd, guard);
    if (!local) return FALSE;
    if (local->destroying) return TRUE;  // a procedure destroying its window again
    // The flag is set under FindLocal's lock, so a nested call made during the messages below
    // returns TRUE without sending them again.
    local->destroying = true;
  }
  CallCbtHook(HCBT_DESTROYWND, hWnd, nullptr);
  std::vector<uint32_t> owned;
  {
    // Windows owned by this one on the same thread are destroyed first, before this window hides
    // or hears WM_DESTROY. Owned windows of other threads keep their owner value.
    Lock shared;
    for (const Node& n : Snapshot(*shared))
      if (n.owner == ToValue(hWnd) && n.pid == entry->pid && n.tid == entry->tid) owned.push_back(n.hwnd);
  }
  for (uint32_t w : owned) DestroyWindow(ToHandle(w));
  // The window is hidden while it still works, so its procedure gets WM_SHOWWINDOW(FALSE) before
  // WM_DESTROY.
  if (entry->style & WS_VISIBLE) ShowWindow(hWnd, SW_HIDE);
  // Parents are told before the window's own WM_DESTROY, while it is still in the table.
  NotifyParents(hWnd, WM_DESTROY);
  SendDestroy(hWnd);
  SendNcDestroy(hWnd);
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// The tree.

BOOL WINAPI IsWindow(HWND hWnd) {
  Lock shared;
  WindowEntry* w = Find(*shared, hWnd);
  // A window whose process is no longer alive starts a sweep, and the handle is then looked up
  // again; the answer is whatever SweepDead left.
  if (w && !ProcessAlive(*shared, w->pid)) {
    SweepDead(*shared);
    w = Find(*shared, hWnd);
  }
  return w ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  Lock shared;
  WindowEntry* w = Find(*shared, hWnd);
  // Walks up through WS_CHILD windows only, so a popup's owner never counts and a window is not
  // its own child. Example: a button in a group box in a dialog counts as a child of both.
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == ToValue(hWndParent)) return TRUE;
    w = Find(*shared, ToHandle(w->parent));
  }
  return FALSE;
}

// The desktop window is no entry of the table: it only stands for "no parent".
HWND WINAPI GetDesktopWindow() { return ToHandle(kDesktopWindow); }

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
  // The desktop window stands for "no parent", which is stored as 0.
  if (hWndNewParent == GetDesktopWindow()) hWndNewParent = nullptr;
  Lock shared;
  WindowEntry* w = Find(*shared, hWndChild);
  if (!w) return nullptr;
  if (hWndNewParent) {
    // Never under itself or one of its own descendants.
    WindowEntry* up = Find(*shared, hWndNewParent);
    if (!up) return nullptr;
    // The climb follows parent values whatever the style, and it stops at a parent that is not
    // found.
    for (; up; up = up->parent ? Find(*shared, ToHandle(up->parent)) : nullptr) {
      if (up == w) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
    }
  }
  uint32_t old = w->parent;
  // Only the parent value changes; WS_CHILD stays as it was, and GetParent and GetAncestor still
  // decide by that bit.
  w->parent = ToValue(hWndNewParent);
  // As if made there: a child below its new siblings, a top-level window above the others.
  ++shared->zCounter;
  w->z = w->parent ? shared->zCounter : -shared->zCounter;
  // When there was no earlier parent, the desktop window is returned, so success never returns
  // null.
  return old ? ToHandle(old) : GetDesktopWindow();
}

HWND WINAPI GetParent(HWND hWnd) {
  auto w = Entry(hWnd);
  if (!w) return nullptr;
  // Returns a child's parent or a popup's owner. An overlapped window gives null even when it has
  // an owner.
  if (w->style & WS_CHILD) return ToHandle(w->parent);
  if (w->style & WS_POPUP) return ToHandle(w->owner);
  return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  Lock shared;
  WindowEntry* w = Find(*shared, hwnd);
  if (!w) return nullptr;
  // GA_PARENT gives only a WS_CHILD window's parent. Any other flag climbs through WS_CHILD
  // parents to the root, and GA_ROOTOWNER then follows owners to the last one found. Example: for
  // a button in a dialog owned by a main window, GA_ROOT gives the dialog and GA_ROOTOWNER gives
  // the main window.
  if (gaFlags == GA_PARENT) return (w->style & WS_CHILD) ? ToHandle(w->parent) : nullptr;
  while (w->style & WS_CHILD) {
    WindowEntry* up = Find(*shared, ToHandle(w->parent));
    if (!up) break;
    w = up;
  }
  if (gaFlags == GA_ROOTOWNER) {
    while (WindowEntry* up = w->owner ? Find(*shared, ToHandle(w->owner)) : nullptr) w = up;
  }
  return ToHandle(w->hwnd);
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  Lock shared;
  WindowEntry* w = Find(*shared, hWnd);
  if (!w) return nullptr;
  // GW_OWNER is answered from the entry alone, without taking a snapshot.
  if (uCmd == GW_OWNER) return ToHandle(w->owner);
  auto nodes = Snapshot(*shared);
  if (uCmd == GW_CHILD) {
    auto children = ChildrenOf(nodes, w->hwnd);
    return children.empty() ? nullptr : ToHandle(children.front());
  }
  // Siblings are the windows that share the parent value, so all top-level windows are siblings of
  // each other. First means the top of the z order.
  auto siblings = ChildrenOf(nodes, w->parent);
  auto at = std::find(siblings.begin(), siblings.end(), w->hwnd);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return ToHandle(siblings.front());
    case GW_HWNDLAST:
      return ToHandle(siblings.back());
    case GW_HWNDNEXT:
      return at + 1 < siblings.end() ? ToHandle(at[1]) : nullptr;
    case GW_HWNDPREV:
      return at > siblings.begin() ? ToHandle(at[-1]) : nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  auto w = Entry(hWnd);
  if (!w) return 0;
  if (lpdwProcessId) *lpdwProcessId = w->pid;
  return w->tid;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  auto w = Entry(hWnd);
  // The id is the hMenu a child was made with, or the last GWLP_ID that was set, cut down to int.
  return w ? static_cast<int>(w->id) : 0;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Lock shared;
  if (!Find(*shared, hDlg)) return nullptr;
  // Only direct children are searched, and the first in z order with the id wins.
  for (uint32_t child : ChildrenOf(Snapshot(*shared), ToValue(hDlg))) {
    if (static_cast<int>(Find(*shared, ToHandle(child))->id) == nIDDlgItem) return ToHandle(child);
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = Entry(hWnd);
  if (!w) return 0;
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The name is cut to nMaxCount - 1 units and terminated, and the result counts the units without
  // the terminator. Example: "Button" with nMaxCount 4 gives "But" and returns 3.
  int n = std::min<int>(static_cast<int>(w->classLength), nMaxCount - 1);
  std::copy_n(w->className, n, lpClassName);
  lpClassName[n] = 0;
  return n;
}

// ---------------------------------------------------------------------------------------
// Visibility, position, state.

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  // Every command other than SW_HIDE shows the window; no command changes its size here.
  bool show = nCmdShow != SW_HIDE;
  bool was = false, topLevel = false;
  {
    Lock shared;
    WindowEntry* w = Find(*shared, hWnd);
    if (!w) return FALSE;
    was = (w->style & WS_VISIBLE) != 0;
    topLevel = !(w->style & WS_CHILD);
  }
  // WM_SHOWWINDOW is sent only on a real change. It goes out before the style bit changes and with
  // no lock held while the procedure runs.
  if (was != show) {
    SendMessageW(hWnd, WM_SHOWWINDOW, show, 0);
    Lock shared;
    if (WindowEntry* w = Find(*shared, hWnd)) w->style = show ? (w->style | WS_VISIBLE) : (w->style & ~WS_VISIBLE);
  }
  // Only these commands take the foreground. SW_SHOWNA, SW_SHOWNOACTIVATE and the minimizing
  // commands show without it, and a child never takes it here.
  bool activate = nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW || nCmdShow == SW_SHOWMAXIMIZED ||
                  nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWDEFAULT;
  if (topLevel && activate) SetForegroundWindow(hWnd);
  // Returns the visibility before the call, not success.
  return was ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  Lock shared;
  WindowEntry* w = Find(*shared, hWnd);
  // A window is visible only if it and every WS_CHILD ancestor up to a top-level window have
  // WS_VISIBLE. A missing parent makes it invisible.
  while (w) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!(w->style & WS_CHILD)) return TRUE;
    w = Find(*shared, ToHandle(w->parent));
  }
  return FALSE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto entry = Entry(hWnd);
  if (!entry) return FALSE;
  WINDOWPOS pos{hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags};
  // The parts the flags keep are filled in from the entry, so WM_WINDOWPOSCHANGING and the store
  // both see a full rectangle.
  if (uFlags & SWP_NOMOVE) pos.x = entry->x, pos.y = entry->y;
  if (uFlags & SWP_NOSIZE) pos.cx = entry->cx, pos.cy = entry->cy;
  // The procedure may change `pos` in WM_WINDOWPOSCHANGING, and what is stored is `pos` after it
  // returns.
  if (!(uFlags & SWP_NOSENDCHANGING)) SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  {
    Lock shared;
    WindowEntry* w = Find(*shared, hWnd);
    if (!w) return FALSE;
    w->x = pos.x;
    w->y = pos.y;
    // Negative sizes are stored as 0.
    w->cx = std::max(pos.cx, 0);
    w->cy = std::max(pos.cy, 0);
    // This tests pos.flags, so the procedure can add SWP_NOZORDER. The later show and hide steps
    // use the caller's uFlags.
    if (!(pos.flags & SWP_NOZORDER)) {
      // Renumbers the siblings in their new order.
      auto siblings = ChildrenOf(Snapshot(*shared), w->parent);
      siblings.erase(std::find(siblings.begin(), siblings.end(), w->hwnd));
      auto at = siblings.begin();
      // HWND_BOTTOM puts the window last. HWND_TOP (also null), HWND_TOPMOST and HWND_NOTOPMOST
      // put it first. Any other handle puts it right after that sibling, or last when that handle
      // is not a sibling.
      if (pos.hwndInsertAfter == HWND_BOTTOM) {
        at = siblings.end();
      } else if (pos.hwndInsertAfter != HWND_TOP && pos.hwndInsertAfter != HWND_TOPMOST &&
                 pos.hwndInsertAfter != HWND_NOTOPMOST) {
        at = std::find(siblings.begin(), siblings.end(), ToValue(pos.hwndInsertAfter));
        if (at != siblings.end()) ++at;
      }
      siblings.insert(at, w->hwnd);
      // Every sibling gets a fresh z from the counter in its new order. Example: siblings A, B, C
      // with B sent to HWND_BOTTOM become A, C, B with z n+1, n+2, n+3.
      for (uint32_t s : siblings) Find(*shared, ToHandle(s))->z = ++shared->zCounter;
    }
  }
  // Showing and hiding happen after the store and before WM_WINDOWPOSCHANGED.
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  // A move keeps the z order and never takes the foreground.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  Lock shared;
  WindowEntry* w = Find(*shared, hWnd);
  if (!w || !lpRect) return FALSE;
  // Returns screen coordinates from ScreenOrigin plus the stored size. No frame is kept, so this
  // and GetClientRect report the same size.
  POINT origin = ScreenOrigin(*shared, w);
  *lpRect = {origin.x, origin.y, origin.x + w->cx, origin.y + w->cy};
  return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  auto w = Entry(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = {0, 0, w->cx, w->cy};
  return TRUE;
}

int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  Lock shared;
  POINT from{0, 0}, to{0, 0};
  // A null window means the screen, whose origin is (0, 0).
  if (hWndFrom) {
    WindowEntry* w = Find(*shared, hWndFrom);
    if (!w) return 0;
    from = ScreenOrigin(*shared, w);
  }
  if (hWndTo) {
    WindowEntry* w = Find(*shared, hWndTo);
    if (!w) return 0;
    to = ScreenOrigin(*shared, w);
  }
  // Example: mapping from a child whose origin is (110, 205) to null moves each point by (110,
  // 205).
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);  // a zero answer may be a real offset
  // The offsets are packed as 16-bit words, x in the low word and y in the high word, so a
  // negative offset comes out in two's complement within its word.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  // IsWindow is checked first, because a 0 returned by MapWindowPoints on failure cannot be told
  // apart from a zero offset.
  if (!IsWindow(hWnd) || !lpPoint) return FALSE;
  MapWindowPoints(hWnd, nullptr, lpPoint, 1);
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  if (!IsWindow(hWnd) || !lpPoint) return FALSE;
  MapWindowPoints(nullptr, hWnd, lpPoint, 1);
  return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex) {
  // Only the screen size is known; any other index gives 0.
  switch (nIndex) {
    case SM_CXSCREEN:
      return ScreenMetric("ScreenWidth", 1024);
    case SM_CYSCREEN:
      return ScreenMetric("ScreenHeight", 768);
  }
  return 0;
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled;
  {
    Lock shared;
    WindowEntry* w = Find(*shared, hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // The style changes under the lock before any message is sent, and WM_ENABLE goes out only on
    // a real change.
    w->style = bEnable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  }
  // Returns whether the window was disabled before the call, whether or not anything changed.
  if (wasDisabled == !bEnable) return wasDisabled;
  // Disabling takes the calling thread's focus away when the focus is on this window.
  if (!bEnable && GetFocus() == hWnd) SetFocus(nullptr);
  SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  auto w = Entry(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// Text.

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) return FALSE;
  // The window's procedure sets the text in its WM_SETTEXT handling, and its answer becomes the
  // result.
  return static_cast<BOOL>(SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)));
}

// A window of this process answers through its procedure; another process's window
// answers from the copy of its text that the desktop keeps, so a hung program does not
// hang the caller (as on Windows).
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  auto w = Entry(hWnd);
  if (!w || !lpString || nMaxCount <= 0) return 0;
  if (w->pid == GetCurrentProcessId())
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, nMaxCount, reinterpret_cast<LPARAM>(lpString)));
  // Cut and terminated the same way as in GetClassNameW, here from the desktop's copy.
  int n = std::min<int>(static_cast<int>(w->textLength), nMaxCount - 1);
  std::copy_n(w->text, n, lpString);
  lpString[n] = 0;
  return n;
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
  auto w = Entry(hWnd);
  if (!w) return 0;
  // Another process's window reports the length of the desktop's copy, which is at most kNameMax.
  if (w->pid == GetCurrentProcessId()) return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
  return static_cast<int>(w->textLength);
}

// ---------------------------------------------------------------------------------------
// Focus and the foreground.

HWND WINAPI SetFocus(HWND hWnd) {
  HWND old = nullptr;
  {
    Lock shared;
    // Each thread slot keeps its own focus. A thread without a slot gets null and nothing changes.
    uint32_t me = CurrentThread(*shared);
    if (me == kNoSlot) return nullptr;
    if (hWnd) {
      WindowEntry* w = Find(*shared, hWnd);
      if (!w) return nullptr;
      // Only an enabled window of the calling thread can take the focus; passing null clears it.
      if (w->pid != GetCurrentProcessId() || w->tid != GetCurrentThreadId()) return nullptr;
      if (w->style & WS_DISABLED) return nullptr;
    }
    old = ToHandle(shared->threads[me].focus);
    // Setting the focus the thread already has sends nothing.
    if (old == hWnd) return old;
    shared->threads[me].focus = ToValue(hWnd);
  }
  // The messages go out after the lock is released. WM_KILLFOCUS to the old window names the new
  // one, then WM_SETFOCUS to the new window names the old one.
  if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  if (hWnd) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus() {
  Lock shared;
  uint32_t me = ThreadSlotOf(*shared, GetCurrentThreadId());
  // The slot is found by thread id alone, so it must also belong to this process.
  if (me == kNoSlot || shared->threads[me].pid != GetCurrentProcessId()) return nullptr;
  HWND focus = ToHandle(shared->threads[me].focus);
  // A focus handle whose window is gone reads as null.
  return focus && Find(*shared, focus) ? focus : nullptr;
}

namespace {

// A window of the calling thread gets the message at once; another thread's is not waited
// for, so that a program that does not answer never holds up the foreground change.
void Tell(const WindowEntry& w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsOwnThread(w)) SendMessageW(ToHandle(w.hwnd), message, wParam, lParam);
  else SendNotifyMessageW(ToHandle(w.hwnd), message, wParam, lParam);
}

// WM_ACTIVATEAPP to every top-level window of the thread.
void TellThread(uint32_t pid, uint32_t tid, BOOL active, DWORD otherTid) {
  std::vector<WindowEntry> windows;
  {
    Lock shared;
    // The entries are copied under the lock and told after it is released, so the procedures can
    // use the desktop.
    for (const Node& n : Snapshot(*shared))
      if (!n.parent && n.pid == pid && n.tid == tid) windows.push_back(*Find(*shared, ToHandle(n.hwnd)));
  }
  for (const WindowEntry& w : windows) Tell(w, WM_ACTIVATEAPP, active, otherTid);
}

}  // namespace

// The window that was in front is told it no longer is (WM_ACTIVATE, WA_INACTIVE), and
// the new one that it is (WA_ACTIVE); when the change crosses threads, the top-level
// windows of both hear of it first (WM_ACTIVATEAPP).
BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  // When given a child, its top-level window becomes the foreground.
  HWND root = GetAncestor(hWnd, GA_ROOT);
  if (!root) return FALSE;
  std::optional<WindowEntry> before, now;
  {
    Lock shared;
    // If the window is already in front, nothing is sent.
    if (shared->foreground == ToValue(root)) return TRUE;
    if (WindowEntry* old = shared->foreground ? Find(*shared, ToHandle(shared->foreground)) : nullptr) before = *old;
    shared->foreground = ToValue(root);
    if (WindowEntry* w = Find(*shared, root)) now = *w;
  }
  // If the window vanished after GetAncestor, the foreground is recorded but no window is told.
  if (!now) return TRUE;
  // With no earlier foreground window, the change counts as crossing threads, so the new thread
  // still gets WM_ACTIVATEAPP, naming thread 0.
  bool otherThread = !before || before->pid != now->pid || before->tid != now->tid;
  // The order is WA_INACTIVE to the old window, WM_ACTIVATEAPP FALSE to the old thread, TRUE to
  // the new thread, then WA_ACTIVE to the new window.
  if (before) Tell(*before, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root));
  if (before && otherThread) TellThread(before->pid, before->tid, FALSE, now->tid);
  if (otherThread) TellThread(now->pid, now->tid, TRUE, before ? before->tid : 0);
  Tell(*now, WM_ACTIVATE, WA_ACTIVE, before ? reinterpret_cast<LPARAM>(ToHandle(before->hwnd)) : 0);
  return TRUE;
}

HWND WINAPI GetForegroundWindow() {
  Lock shared;
  HWND w = ToHandle(shared->foreground);
  return w && Find(*shared, w) ? w : nullptr;
}

HWND WINAPI GetActiveWindow() {
  Lock shared;
  WindowEntry* w = shared->foreground ? Find(*shared, ToHandle(shared->foreground)) : nullptr;
  // Returns the foreground window only when it belongs to the calling thread; otherwise null, even
  // if the thread has other windows.
  return w && IsOwnThread(*w) ? ToHandle(w->hwnd) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Window data.

namespace {

// The window bytes at `index`, `size` bytes long; null with ERROR_INVALID_INDEX.
unsigned char* ExtraBytes(LocalWindow& local, int index, size_t size) {
  // Example: with cbWndExtra 8, index 4 with size 4 fits, while index 4 with size 8 does not and
  // gives ERROR_INVALID_INDEX.
  if (index < 0 || static_cast<size_t>(index) + size > local.extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return nullptr;
  }
  return local.extra.data() + index;
}

LONG_PTR GetData(HWND hWnd, int nIndex, size_t size) {
  auto w = Entry(hWnd);
  if (!w) return 0;
  // These come from the shared entry, so they work for windows of any process.
  switch (nIndex) {
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWLP_HWNDPARENT:
      // GWLP_HWNDPARENT reads a child's parent or any other window's owner.
      return reinterpret_cast<LONG_PTR>(ToHandle((w->style & WS_CHILD) ? w->parent : w->owner));
  }
  std::unique_lock<std::mutex> guard;
  LocalWindow* local = FindLocal(hWnd, guard);
  if (!local) {
    // The rest of another process's window stays in that process.
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  switch (nIndex) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(local->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(local->instance);
    case GWLP_USERDATA:
      return local->userData;
  }
  unsigned char* bytes = ExtraBytes(*local, nIndex, size);
  if (!bytes) return 0;
  // The LONG form reads 4 bytes and sign-extends them into the result; the pointer form reads a
  // whole LONG_PTR.
  if (size == sizeof(LONG)) {
    LONG value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  LONG_PTR value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

LONG_PTR SetStyle(HWND hWnd, int nIndex, DWORD value) {
  auto w = Entry(hWnd);
  // The procedure sees the old and new styles in WM_STYLECHANGING and may change styleNew;
  // whatever it leaves there is stored.
  STYLESTRUCT change{nIndex == GWL_STYLE ? w->style : w->exStyle, value};
  SendMessageW(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&change));
  {
    Lock shared;
    WindowEntry* e = Find(*shared, hWnd);
    if (!e) return 0;
    (nIndex == GWL_STYLE ? e->style : e->exStyle) = change.styleNew;
  }
  SendMessageW(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&change));
  // Returns the old style as a LONG. Setting WS_VISIBLE this way flips the bit without sending
  // WM_SHOWWINDOW.
  return static_cast<LONG>(change.styleOld);
}

LONG_PTR SetData(HWND hWnd, int nIndex, LONG_PTR value, size_t size) {
  auto w = Entry(hWnd);
  if (!w) return 0;
  // Only windows of the calling process can be changed, while reading works on the shared part of
  // any window.
  if (w->pid != GetCurrentProcessId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  switch (nIndex) {
    case GWL_STYLE:
    case GWL_EXSTYLE:
      return SetStyle(hWnd, nIndex, static_cast<DWORD>(value));
    case GWLP_ID:
    case GWLP_HWNDPARENT: {
      Lock shared;
      WindowEntry* e = Find(*shared, hWnd);
      if (!e) return 0;
      if (nIndex == GWLP_ID) return static_cast<LONG_PTR>(std::exchange(e->id, static_cast<uint64_t>(value)));
      if (e->style & WS_CHILD) return 0;  // a child's parent changes with SetParent
      // The new owner is stored as given, not as its root, and the old owner is returned.
      return reinterpret_cast<LONG_PTR>(ToHandle(std::exchange(e->owner, ToValue(reinterpret_cast<HWND>(value)))));
    }
  }
  std::unique_lock<std::mutex> guard;
  LocalWindow* local = FindLocal(hWnd, guard);
  if (!local) return 0;
  switch (nIndex) {
    case GWLP_WNDPROC:
      // Returns the old procedure, which a subclass passes to CallWindowProcW.
      return reinterpret_cast<LONG_PTR>(std::exchange(local->proc, reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(std::exchange(local->instance, reinterpret_cast<HINSTANCE>(value)));
    case GWLP_USERDATA:
      return std::exchange(local->userData, value);
  }
  unsigned char* bytes = ExtraBytes(*local, nIndex, size);
  if (!bytes) return 0;
  // The LONG form writes 4 bytes and returns the 4 old ones; the pointer form swaps a whole
  // LONG_PTR.
  if (size == sizeof(LONG)) {
    LONG old, now = static_cast<LONG>(value);
    std::memcpy(&old, bytes, sizeof old);
    std::memcpy(bytes, &now, sizeof now);
    return old;
  }
  LONG_PTR old;
  std::memcpy(&old, bytes, sizeof old);
  std::memcpy(bytes, &value, sizeof value);
  return old;
}

// The LONG forms refuse these indexes with ERROR_INVALID_INDEX. GWLP_USERDATA and GWLP_ID are not
// among them.
bool PointerSized(int nIndex) {
  return nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT;
}

}  // namespace

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) { return GetData(hWnd, nIndex, sizeof(LONG_PTR)); }

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  return SetData(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
  if (PointerSized(nIndex)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetData(hWnd, nIndex, sizeof(LONG)));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  if (PointerSized(nIndex)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetData(hWnd, nIndex, dwNewLong, sizeof(LONG)));
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure gives 0 without a call.
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

// ---------------------------------------------------------------------------------------
// Enumeration and search.

namespace {

// Preorder: each child, then all of its descendants, before the next sibling.
void Depth(const std::vector<Node>& nodes, uint32_t parent, std::vector<uint32_t>& out) {
  for (uint32_t child : ChildrenOf(nodes, parent)) {
    out.push_back(child);
    Depth(nodes, child, out);
  }
}

// Calls back for each window still there when its turn comes; the callback may create
// and destroy windows.
BOOL CallEach(const std::vector<uint32_t>& windows, WNDENUMPROC proc, LPARAM lParam) {
  // The desktop's address is taken once and locked again for each window, so no lock is held while
  // the callback runs. A FALSE from the callback ends the walk and is returned.
  Shared* desktop = nullptr;
  {
    Lock shared;
    desktop = &*shared;
  }
  for (uint32_t w : windows) {
    {
      Lock shared(*desktop);
      if (!Find(*shared, ToHandle(w))) continue;
    }
    if (!proc(ToHandle(w), lParam)) return FALSE;
  }
  return TRUE;
}

// A tid of 0 takes the top-level windows of every thread. Dead processes are swept first.
std::vector<uint32_t> TopLevel(DWORD tid) {
  Lock shared;
  SweepDead(*shared);
  std::vector<uint32_t> top;
  for (const Node& n : Snapshot(*shared))
    if (!n.parent && (!tid || n.tid == tid)) top.push_back(n.hwnd);
  return top;
}

}  // namespace

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CallEach(TopLevel(0), lpEnumFunc, lParam);
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  auto windows = TopLevel(dwThreadId);
  // Returns FALSE without calling back when the thread has no top-level window or lpfn is null.
  return !windows.empty() && lpfn && CallEach(windows, lpfn, lParam) ? TRUE : FALSE;
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  // A null parent walks only the top-level windows, as EnumWindows does.
  if (!hWndParent) return EnumWindows(lpEnumFunc, lParam);
  std::vector<uint32_t> all;
  {
    Lock shared;
    SweepDead(*shared);
    if (!Find(*shared, hWndParent)) return FALSE;
    // Lists all descendants in depth order, not only the direct children.
    Depth(Snapshot(*shared), ToValue(hWndParent), all);
  }
  return CallEach(all, lpEnumFunc, lParam);
}

HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
  std::u16string className;
  // An atom is turned into its class name, because the table keeps names.
  if (lpszClass && IS_INTRESOURCE(lpszClass)) {
    auto cls = FindClass(lpszClass);
    if (!cls) return nullptr;
    className = cls->name;
  } else if (lpszClass) {
    className = lpszClass;
  }
  Lock shared;
  SweepDead(*shared);
  // A null parent searches the top-level windows.
  if (hWndParent && !Find(*shared, hWndParent)) return nullptr;
  if (hWndChildAfter && !Find(*shared, hWndChildAfter)) return nullptr;
  auto children = ChildrenOf(Snapshot(*shared), ToValue(hWndParent));
  auto it = children.begin();
  // The search starts after hWndChildAfter. When that handle is not among the children, the
  // iterator is left at the end and nothing is found.
  if (hWndChildAfter) {
    it = std::find(children.begin(), children.end(), ToValue(hWndChildAfter));
    if (it != children.end()) ++it;
  }
  for (; it != children.end(); ++it) {
    const WindowEntry* w = Find(*shared, ToHandle(*it));
    // Class and text are compared without regard to case, and a null filter matches any window.
    // The text compared is the desktop's copy, cut to kNameMax.
    if (lpszClass && !EqualsNoCase(std::u16string_view(w->className, w->classLength), className)) continue;
    if (lpszWindow && !EqualsNoCase(std::u16string_view(w->text, w->textLength), lpszWindow)) continue;
    return ToHandle(w->hwnd);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  // Searches top-level windows only, starting from the top of the z order.
  return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}
