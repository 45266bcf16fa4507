// A person's hands and eyes on the desktop of the prefix: what every process shows (its
// windows, the open pop-up menu, the open message box) and the input a person gives
// (clicks, keys, choosing a menu command, answering a box). zel-desktop is built on it,
// and tests act through it as a person would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/windows.h"

namespace zel::desktop {

struct WindowView {
  HWND hwnd;
  std::u16string className;
  std::u16string text;  // as far as the desktop keeps it (256 characters)
  uint64_t id;
  uint32_t pid, tid;
  RECT rect;  // on the screen
  uint32_t style, exStyle;
  bool visible, enabled;
  std::vector<WindowView> children;  // top first
  // What the control shows, as JSON object members without the braces ("" for a plain
  // window); unset when not asked for, or when the owner thread did not answer.
  std::optional<std::string> state;
};

struct ItemView {
  uint32_t command;  // a menu's command id; a box's button (IDOK ...)
  std::u16string text;
  bool enabled, separator, checked;
};

// An open pop-up menu or message box. Shown in the window tree with the classes that
// Windows gives them: "#32768" for a menu, "#32770" for a box.
struct ModalView {
  bool menu;  // else a message box
  uint32_t pid, tid;
  HWND owner;
  POINT point;              // where a menu opened
  std::u16string caption;   // a box's
  std::u16string text;      // a box's
  std::vector<ItemView> items;  // a menu's items, a box's buttons
};

struct DesktopView {
  std::vector<WindowView> windows;  // the top-level windows, top first
  std::vector<ModalView> modals;    // the latest opened first
};

// The view of a window in a tree of views (depth first), or null.
const WindowView* FindView(const std::vector<WindowView>& windows, HWND window);

// Everything every process of the prefix shows now (what ended processes left is swept);
// with `state`, each window's control state too (AskStates).
DesktopView Look(bool state = false);

// A window's control state from the thread that owns it (see WindowView::state): the
// thread answers between its messages, and one that does not answer within the time
// (or is hung) gives nothing.
constexpr uint32_t kStateTimeoutMillis = 2000;
std::optional<std::string> ControlState(HWND window, uint32_t timeoutMillis = kStateTimeoutMillis);
// Fills the state of every window of the tree; a thread that does not answer is asked
// for none of its other windows.
void AskStates(std::vector<WindowView>& windows, uint32_t timeoutMillis = kStateTimeoutMillis);

enum class InputResult {
  kDone,
  kNoWindow,      // no such window, or nothing visible under the point
  kDisabled,      // the window under the point, or the target of the key, is disabled
  kNoMenu,        // no pop-up menu is open
  kNoBox,         // no message box is open
  kNoSuchItem,    // the menu has no such command, or the box no such button
  kItemDisabled,  // the command is grayed or disabled
  kNoAnswer,      // the window's thread did not say what the control shows
  kNotShown,      // the button, row or item is outside the control's visible part
};

enum Modifier : uint32_t { kControl = 1, kShift = 2, kAlt = 4 };
enum class Button { kLeft, kRight };

// Presses and releases a mouse button at a point in the window's client area: the window
// under it (the topmost visible, its deepest visible child) gets the button messages and
// its parents WM_PARENTNOTIFY, each through the queue of the thread that owns it.
InputResult Click(HWND window, POINT client, Button button, uint32_t modifiers);
// Waits until the thread that owns the window has taken from its queue every click and
// key given to it (a question asked afterwards is answered after they were handled);
// false when it has not within the time.
bool InputTaken(HWND window, uint32_t timeoutMillis);
// Presses and releases a key (a virtual-key code) with the modifiers: WM_KEYDOWN and
// WM_KEYUP to the focus window of the thread that owns the window (the window itself
// when that thread has no focus); with Alt, WM_SYSKEYDOWN and WM_SYSKEYUP, and Alt+F4
// is WM_SYSCOMMAND SC_CLOSE to the window's top-level window.
InputResult Key(HWND window, UINT virtualKey, uint32_t modifiers);
// Chooses a command of the latest open pop-up menu, or (command 0) dismisses it.
InputResult Choose(uint32_t command, bool dismiss);
// Answers the latest open message box with a button (IDOK, IDCANCEL, IDYES, IDNO ...).
InputResult Answer(int button);

// Clicks a control's part where its state says the part is, as a person aims. `window` is
// the control or a window that holds one (the first that has the part, depth first).
// Presses the toolbar button with that command; with `arrow`, on its drop-down arrow.
InputResult Press(HWND window, uint32_t command, bool arrow);
// Selects list-view rows (indexes): the first with a plain click, the others with Ctrl
// held; with `add`, all with Ctrl.
InputResult Select(HWND window, const std::vector<int>& rows, bool add);
// Clicks the tree-view item with that text (the first such, depth first).
InputResult SelectItem(HWND window, std::u16string_view text);

// A key name ("return", "escape", "down", "f4", "a", "1" ...) as a virtual-key code; 0
// when unknown.
UINT VirtualKeyOf(std::string_view name);

}  // namespace zel::desktop
