// A person's input and the modal loops that wait for it. Clicks and keys are routed when
// they are given, as Windows' input thread does: the window under the point (or the focus
// window) is found under the desktop's lock and the messages are posted into the queue of
// the thread that owns it, which may be in any process. Answers to an open menu or box are
// written into its entry on the desktop and the owner thread is woken. Both live in the
// shared block, so input given to a process that dies goes with its queue and its menus.
#include <algorithm>
#include <cstring>

#include "user32/desktop.h"
#include "user32/modal.h"
#include "zel/desktop.h"

namespace zel::desktop {
namespace {

// The rectangle is half-open: with origin (10, 20) and cx 100, x from 10 to 109 is inside and x
// 110 is not.
bool Contains(Shared& shared, const WindowEntry& w, POINT screen) {
  POINT origin = ScreenOrigin(shared, &w);
  return screen.x >= origin.x && screen.x < origin.x + w.cx && screen.y >= origin.y && screen.y < origin.y + w.cy;
}

// The topmost visible window under a screen point, as deep as its visible children go.
WindowEntry* WindowAt(Shared& shared, const std::vector<Node>& nodes, POINT screen) {
  // Searches level by level. At each level it takes the first child, in ChildrenOf order, that is
  // visible and contains the point, then searches that child's children. It stops at a level where
  // none matches and returns the deepest match, or null when no top-level window contains the
  // point.
  WindowEntry* found = nullptr;
  uint32_t parent = 0;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (uint32_t h : ChildrenOf(nodes, parent)) {
      WindowEntry* w = Find(shared, ToHandle(h));
      if (w && (w->style & WS_VISIBLE) && Contains(shared, *w, screen)) {
        found = w;
        parent = h;
        deeper = true;
        break;
      }
    }
  }
  return found;
}

// The parent field is followed only for WS_CHILD windows, so a top-level window yields null.
WindowEntry* Parent(Shared& shared, const WindowEntry& w) {
  return (w.style & WS_CHILD) ? Find(shared, ToHandle(w.parent)) : nullptr;
}

// Climbs while the window is a child and its parent can still be found; the last window reached is
// the root.
WindowEntry& Root(Shared& shared, WindowEntry& w) {
  WindowEntry* at = &w;
  while (WindowEntry* up = Parent(shared, *at)) at = up;
  return *at;
}

// A window counts as disabled when it or any WS_CHILD ancestor has WS_DISABLED. So a click on an
// enabled button inside a disabled dialog is refused.
bool Disabled(Shared& shared, const WindowEntry& w) {
  for (const WindowEntry* at = &w; at; at = Parent(shared, *at))
    if (at->style & WS_DISABLED) return true;
  return false;
}

// Posts input into a thread's queue. Under the lock.
void PostInput(Shared& shared, uint32_t thread, uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam,
               POINT screen) {
  // Rather than failing, a full queue drops the input; otherwise the message goes into the ring at
  // (head + count) mod capacity. With a capacity of 8, head 6 and count 3, it lands in slot 1. It
  // is stamped with the tick count and keeps the screen point for the message's pt.
  ThreadEntry& t = shared.threads[thread];
  if (t.postedCount == kQueueCapacity) return;  // a queue that is not read loses input, as on Windows
  t.posted[(t.postedHead + t.postedCount++) % kQueueCapacity] = {hwnd, message, wParam, lParam, GetTickCount(),
                                                                  screen.x, screen.y};
  Wake(t);
}

// Routes to the queue of the thread slot that owns the window.
void PostInput(Shared& shared, const WindowEntry& w, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  PostInput(shared, w.thread, w.hwnd, message, wParam, lParam, screen);
}

// The WORD casts keep the low 16 bits, so x = -5 becomes 0xFFFB in the low word; y goes to the
// high word.
LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// The open menu or box that a person answers: the latest opened of its kind.
ModalEntry* Latest(Shared& shared, ModalKind kind) {
  // The newest is the unanswered entry with the highest serial; OpenModal hands out serials in
  // increasing order.
  ModalEntry* latest = nullptr;
  for (ModalEntry& m : shared.modals)
    if (m.kind == kind && !m.answered && (!latest || m.serial > latest->serial)) latest = &m;
  return latest;
}

// Answers the newest open menu or box of the kind. For a box, `value` is a button matched against
// the items' commands. With `dismiss`, the item checks are skipped and the answer is 0.
InputResult Give(ModalKind kind, uint32_t value, bool dismiss) {
  Lock shared;
  SweepDead(*shared);
  ModalEntry* m = Latest(*shared, kind);
  if (!m) return kind == kMenuModal ? InputResult::kNoMenu : InputResult::kNoBox;
  if (!dismiss) {
    const ModalItem* item = nullptr;
    // The first item with the command that is neither a separator nor a pop-up is taken. A command
    // held only by such items gives kNoSuchItem; a grayed or disabled one gives kItemDisabled.
    for (uint32_t i = 0; i < m->itemCount && !item; ++i)
      if (m->items[i].command == value && !(m->items[i].flags & (MF_SEPARATOR | MF_POPUP))) item = &m->items[i];
    if (!item) return InputResult::kNoSuchItem;
    if (item->flags & (MF_GRAYED | MF_DISABLED)) return InputResult::kItemDisabled;
  }
  // The answer is written before the wake. Even when the post below is dropped by a full queue,
  // RunModal sees `answered` at the top of its next pass.
  m->answered = 1;
  m->answer = dismiss ? 0 : static_cast<int32_t>(value);
  // A message of no window wakes the loop from its wait for messages.
  PostInput(*shared, m->thread, 0, WM_NULL, 0, 0, {0, 0});
  return InputResult::kDone;
}

// Builds the tree recursively with screen rectangles. `visible` needs every ancestor visible, but
// `enabled` looks only at the window's own WS_DISABLED. Children that Find no longer knows are
// left out.
WindowView ViewOf(Shared& shared, const std::vector<Node>& nodes, WindowEntry& w, bool parentVisible) {
  POINT origin = ScreenOrigin(shared, &w);
  WindowView view{ToHandle(w.hwnd),
                  std::u16string(w.className, w.classLength),
                  std::u16string(w.text, w.textLength),
                  w.id,
                  w.pid,
                  w.tid,
                  {origin.x, origin.y, origin.x + w.cx, origin.y + w.cy},
                  w.style,
                  w.exStyle,
                  parentVisible && (w.style & WS_VISIBLE),
                  !(w.style & WS_DISABLED),
                  {},
                  std::nullopt};
  for (uint32_t child : ChildrenOf(nodes, w.hwnd))
    if (WindowEntry* c = Find(shared, ToHandle(child))) view.children.push_back(ViewOf(shared, nodes, *c, view.visible));
  return view;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Looking.

namespace {

// Reads windows and modals in one pass under the lock. Top-level windows are the children of 0.
// Only open, unanswered modals are listed, newest first, so the first of each kind is the one Give
// would answer.
DesktopView LookUnder() {
  DesktopView view;
  Lock shared;
  SweepDead(*shared);
  auto nodes = Snapshot(*shared);
  for (uint32_t top : ChildrenOf(nodes, 0))
    if (WindowEntry* w = Find(*shared, ToHandle(top))) view.windows.push_back(ViewOf(*shared, nodes, *w, true));
  std::vector<const ModalEntry*> open;
  for (const ModalEntry& m : shared->modals)
    if (m.kind != kNoModal && !m.answered) open.push_back(&m);
  std::sort(open.begin(), open.end(), [](auto* a, auto* b) { return a->serial > b->serial; });
  for (const ModalEntry* m : open) {
    ModalView v{m->kind == kMenuModal,
                m->pid,
                m->tid,
                ToHandle(m->owner),
                {m->x, m->y},
                std::u16string(m->caption, m->captionLength),
                std::u16string(m->text, m->textLength),
                {}};
    for (uint32_t i = 0; i < m->itemCount; ++i) {
      const ModalItem& item = m->items[i];
      v.items.push_back({item.command, std::u16string(item.text, item.textLength),
                         !(item.flags & (MF_GRAYED | MF_DISABLED)), (item.flags & MF_SEPARATOR) != 0,
                         (item.flags & MF_CHECKED) != 0});
    }
    view.modals.push_back(std::move(v));
  }
  return view;
}

}  // namespace

DesktopView Look(bool state) {
  DesktopView view = LookUnder();
  // Asked without the desktop's lock: the owner threads take it to answer.
  if (state) AskStates(view.windows);
  return view;
}

// ---------------------------------------------------------------------------------------
// Acting.

InputResult Click(HWND window, POINT client, Button button, uint32_t modifiers) {
  // The point is given relative to `window` but hit-tested from the top in screen coordinates, so
  // the target can be another window. For example, a child or a window lying over that spot.
  // Origin (100, 50) and client (10, 5) give screen (110, 55).
  Lock shared;
  SweepDead(*shared);
  WindowEntry* w = Find(*shared, window);
  if (!w) return InputResult::kNoWindow;
  POINT origin = ScreenOrigin(*shared, w);
  POINT screen{origin.x + client.x, origin.y + client.y};
  WindowEntry* target = WindowAt(*shared, Snapshot(*shared), screen);
  if (!target) return InputResult::kNoWindow;
  if (Disabled(*shared, *target)) return InputResult::kDisabled;
  bool left = button == Button::kLeft;
  UINT down = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
  // Only Control and Shift map to MK_ flags here.
  WPARAM keys = ((modifiers & kControl) ? MK_CONTROL : 0) | ((modifiers & kShift) ? MK_SHIFT : 0);
  // The parents hear of the press before the window itself does.
  for (WindowEntry* at = target; (at->style & WS_CHILD) && !(at->exStyle & WS_EX_NOPARENTNOTIFY);) {
    WindowEntry* parent = Parent(*shared, *at);
    if (!parent) break;
    POINT p = ScreenOrigin(*shared, parent);
    PostInput(*shared, *parent, WM_PARENTNOTIFY, MAKEWPARAM(down, 0), PointParam({screen.x - p.x, screen.y - p.y}),
              screen);
    at = parent;
  }
  POINT t = ScreenOrigin(*shared, target);
  // The press and the release carry the same point. Only the press has the button's MK_ flag,
  // since the button is up at the release.
  LPARAM at = PointParam({screen.x - t.x, screen.y - t.y});
  PostInput(*shared, *target, down, keys | (left ? MK_LBUTTON : MK_RBUTTON), at, screen);
  PostInput(*shared, *target, left ? WM_LBUTTONUP : WM_RBUTTONUP, keys, at, screen);
  return InputResult::kDone;
}

// Polls every 5 ms until the owner thread's queue holds no input message at all, whether or not it
// is for this window. A window that has gone counts as taken.
bool InputTaken(HWND window, uint32_t timeoutMillis) {
  auto isInput = [](uint32_t m) {
    return (m >= WM_KEYDOWN && m <= WM_SYSKEYUP) || (m >= WM_LBUTTONDOWN && m <= WM_RBUTTONUP) || m == WM_PARENTNOTIFY ||
           m == WM_SYSCOMMAND;
  };
  DWORD start = GetTickCount();
  for (;;) {
    {
      Lock shared;
      WindowEntry* w = Find(*shared, window);
      if (!w) return true;  // gone with its input
      const ThreadEntry& t = shared->threads[w->thread];
      bool waiting = false;
      for (uint32_t i = 0; i < t.postedCount && !waiting; ++i)
        waiting = isInput(t.posted[(t.postedHead + i) % kQueueCapacity].message);
      if (!waiting) return true;
    }
    // The subtraction is unsigned, so it holds across tick wrap-around. Start 0xFFFFFFF0 and now
    // 0x10 give 0x20 = 32 ms.
    if (GetTickCount() - start >= timeoutMillis) return false;
    Sleep(5);
  }
}

// Alt+F4 does not send keys: it posts SC_CLOSE to the root window, unless the root is disabled.
// Other keys go to the thread's focus window when that window belongs to the same thread,
// otherwise to `window`.
InputResult Key(HWND window, UINT virtualKey, uint32_t modifiers) {
  Lock shared;
  SweepDead(*shared);
  WindowEntry* w = Find(*shared, window);
  if (!w) return InputResult::kNoWindow;
  POINT none{0, 0};
  if ((modifiers & kAlt) && virtualKey == VK_F4) {
    WindowEntry& root = Root(*shared, *w);
    if (root.style & WS_DISABLED) return InputResult::kDisabled;
    PostInput(*shared, root, WM_SYSCOMMAND, SC_CLOSE, 0, none);
    return InputResult::kDone;
  }
  WindowEntry* target = w;
  if (WindowEntry* focus = Find(*shared, ToHandle(shared->threads[w->thread].focus)); focus && focus->thread == w->thread)
    target = focus;
  bool alt = modifiers & kAlt;
  UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
  // The repeat count is 1 in the low bits; bit 29 is the context code.
  LPARAM context = alt ? 1 << 29 : 0;  // the Alt key is held
  // Bits 30 and 31 mark a key that was down and is being released.
  LPARAM release = static_cast<LPARAM>(0xC0000000u);
  std::vector<UINT> held;
  if (modifiers & kControl) held.push_back(VK_CONTROL);
  if (modifiers & kShift) held.push_back(VK_SHIFT);
  // Modifiers go down first and up in reverse order. Ctrl+Shift+A gives CONTROL, SHIFT, A down,
  // then A, SHIFT, CONTROL up. Alt is not posted as a key; it shows only through the SYS messages
  // and bit 29.
  for (UINT k : held) PostInput(*shared, *target, down, k, 1 | context, none);
  PostInput(*shared, *target, down, virtualKey, 1 | context, none);
  PostInput(*shared, *target, up, virtualKey, 1 | context | release, none);
  for (auto k = held.rbegin(); k != held.rend(); ++k) PostInput(*shared, *target, up, *k, 1 | context | release, none);
  return InputResult::kDone;
}

InputResult Choose(uint32_t command, bool dismiss) { return Give(kMenuModal, command, dismiss); }

// A box is never dismissed this way; its button must be among its items.
InputResult Answer(int button) { return Give(kBoxModal, static_cast<uint32_t>(button), false); }

// Names are matched exactly and in lower case. A single letter gives its upper-case code ('a'
// gives 'A'), and a digit gives itself. Upper-case names such as "A" or "F5" give 0.
UINT VirtualKeyOf(std::string_view name) {
  struct Named {
    const char* name;
    UINT key;
  };
  static const Named kNames[] = {
      {"return", VK_RETURN}, {"enter", VK_RETURN},   {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
      {"tab", VK_TAB},       {"space", VK_SPACE},    {"backspace", VK_BACK}, {"delete", VK_DELETE},
      {"insert", VK_INSERT}, {"home", VK_HOME},      {"end", VK_END},       {"pageup", VK_PRIOR},
      {"pagedown", VK_NEXT}, {"left", VK_LEFT},      {"right", VK_RIGHT},   {"up", VK_UP},
      {"down", VK_DOWN},
  };
  for (const Named& n : kNames)
    if (name == n.name) return n.key;
  if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
    return static_cast<UINT>(name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0]);
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    // Any non-digit forces n to 100, out of range. So "f1x" gives 0, "f12" gives VK_F1 + 11, and
    // "f0" and "f13" give 0.
    for (char c : name.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : 100;
    if (n >= 1 && n <= 12) return VK_F1 + static_cast<UINT>(n - 1);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// The modal loops.

uint32_t OpenModal(const ModalEntry& contents) {
  // Takes the first free slot (kind kNoModal) and stamps it with a new serial and the caller's
  // ids. Fails with ERROR_NOT_ENOUGH_MEMORY when the table is full or the calling thread has no
  // slot.
  Lock shared;
  uint32_t thread = CurrentThread(*shared);
  for (uint32_t i = 0; i < kMaxModals && thread != kNoSlot; ++i) {
    ModalEntry& m = shared->modals[i];
    if (m.kind != kNoModal) continue;
    m = contents;
    m.serial = ++shared->modalSerial;
    m.pid = GetCurrentProcessId();
    m.tid = GetCurrentThreadId();
    m.thread = thread;
    m.answered = 0;
    m.answer = 0;
    return i;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return kNoSlot;
}

void CloseModal(uint32_t slot) {
  Lock shared;
  ModalEntry& m = shared->modals[slot];
  // Only the opening thread can free the slot; a call from any other thread does nothing.
  if (m.pid == GetCurrentProcessId() && m.tid == GetCurrentThreadId()) m.kind = kNoModal;
}

// Lets the owner replace the contents of an open entry, each part clamped to its capacity. With
// `rearm`, an answer already given is cleared, so RunModal waits again.
void UpdateModal(uint32_t slot, const ModalEntry& contents, bool rearm) {
  Lock shared;
  ModalEntry& m = shared->modals[slot];
  if (m.kind == kNoModal || m.pid != GetCurrentProcessId() || m.tid != GetCurrentThreadId()) return;
  m.owner = contents.owner;
  m.itemCount = std::min(contents.itemCount, kMaxModalItems);
  std::copy_n(contents.items, m.itemCount, m.items);
  m.captionLength = std::min(contents.captionLength, kNameMax);
  std::copy_n(contents.caption, m.captionLength, m.caption);
  m.textLength = std::min(contents.textLength, kModalTextMax);
  std::copy_n(contents.text, m.textLength, m.text);
  if (rearm) {
    m.answered = 0;
    m.answer = 0;
  }
}

void EndModal(uint32_t slot) {
  Lock shared;
  ModalEntry& m = shared->modals[slot];
  // An answer already given is kept. Nothing is posted, since the callers shown run on the modal's
  // own thread, whose loop checks `answered` on its next pass.
  if (m.kind == kNoModal || m.pid != GetCurrentProcessId() || m.tid != GetCurrentThreadId() || m.answered) return;
  m.answered = 1;
  m.answer = 0;
}

namespace {

bool IsPress(const MSG& msg) {
  auto press = [](UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN; };
  // A WM_PARENTNOTIFY whose low word is a button-down also counts; Click posts these to the
  // parents ahead of the press itself.
  return press(msg.message) || (msg.message == WM_PARENTNOTIFY && press(LOWORD(msg.wParam)));
}

}  // namespace

// Each pass first reads the entry under the lock: a freed slot returns 0, and an answer returns
// it. Otherwise one message is taken. Message-filter hooks may swallow it, and with pressEnds a
// press dismisses. Key messages go only to `keys`, which can end the loop with an answer, and all
// other messages are dispatched.
int32_t RunModal(uint32_t slot, const std::function<bool(const MSG&, int32_t&)>& keys, bool& quit,
                 const ModalOptions& options) {
  quit = false;
  for (;;) {
    {
      Lock shared;
      ModalEntry& m = shared->modals[slot];
      if (m.kind == kNoModal) return 0;
      if (m.answered) return m.answer;
    }
    // An answer posts a message, so the wait cannot miss it.
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) return 0;
    if (!got) {
      // GetMessageW has already removed WM_QUIT, so it is posted again for the enclosing loop,
      // with the same code, which msg.wParam carries.
      PostQuitMessage(static_cast<int>(msg.wParam));
      quit = true;
      return 0;
    }
    if (options.filter >= 0 && CallMsgFilterW(&msg, options.filter)) continue;
    if (options.pressEnds && IsPress(msg)) {
      // The parent notification is only swallowed; the press that follows it ends the loop.
      if (msg.message != WM_PARENTNOTIFY) EndModal(slot);
      continue;
    }
    if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP) {
      int32_t answer = 0;
      if (keys(msg, answer)) return answer;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace zel::desktop
