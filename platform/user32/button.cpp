// "BUTTON": push buttons (and the check state of check boxes and radio buttons). A click —
// the left button pressed and released over it, space pressed and released while it has
// the focus, or BM_CLICK — tells the parent WM_COMMAND with BN_CLICKED; a disabled button
// hears no click.
#include <string>

#include "user32/classes.h"
#include "user32/controls.h"
#include "zel/controlstate.h"

namespace zel::desktop {
namespace {

struct ButtonState {
  bool pushed = false;    // the mouse button or space is down over it
  bool focused = false;
  UINT check = BST_UNCHECKED;
  HFONT font = nullptr;
};

ControlTable<ButtonState>& Buttons() {
  static auto* table = new ControlTable<ButtonState>;
  return *table;
}

UINT Type(HWND hwnd) { return static_cast<UINT>(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool Checkable(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
         type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

// What a completed click does: the automatic kinds change their check, then the parent hears.
void Clicked(HWND hwnd, ButtonState& state) {
  switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX: state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case BS_AUTO3STATE: state.check = (state.check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: state.check = BST_CHECKED; break;
  }
  NotifyCommand(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM point) {
  RECT r;
  GetClientRect(hwnd, &r);
  int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto state = Buttons().Track(hwnd, message);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      SetFocus(hwnd);
      state->pushed = true;
      return 0;
    case WM_LBUTTONUP:
      if (!state->pushed) return 0;
      state->pushed = false;
      if (IsWindowEnabled(hwnd) && Inside(hwnd, lParam)) Clicked(hwnd, *state);
      return 0;
    case WM_KEYDOWN:
      if (!IsWindowEnabled(hwnd)) return 0;
      if (wParam == VK_SPACE) state->pushed = true;
      // No dialog manager turns Return into the button's command here, so the focused
      // push button takes it itself.
      if (wParam == VK_RETURN && Type(hwnd) <= BS_DEFPUSHBUTTON) Clicked(hwnd, *state);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && state->pushed) {
        state->pushed = false;
        if (IsWindowEnabled(hwnd)) Clicked(hwnd, *state);
      }
      return 0;
    case WM_SETFOCUS:
      state->focused = true;
      if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyCommand(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      state->focused = false;
      state->pushed = false;
      if (GetWindowLongW(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyCommand(hwnd, BN_KILLFOCUS);
      return 0;
    case BM_CLICK:
      // As Windows does: the button pressed and released by the mouse at its corner.
      if (!IsWindowEnabled(hwnd)) return 0;
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_GETCHECK:
      return Checkable(Type(hwnd)) ? state->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (Checkable(Type(hwnd))) state->check = static_cast<UINT>(wParam) & (BST_CHECKED | BST_INDETERMINATE);
      return 0;
    case BM_GETSTATE:
      return (Checkable(Type(hwnd)) ? state->check : 0) | (state->pushed ? BST_PUSHED : 0) |
             (state->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      state->pushed = wParam != 0;
      return 0;
    case BM_SETSTYLE: {
      LONG style = GetWindowLongW(hwnd, GWL_STYLE);
      SetWindowLongW(hwnd, GWL_STYLE, (style & ~0xFFFF) | static_cast<LONG>(wParam & 0xFFFF));
      return 0;
    }
    case WM_SETFONT:
      state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool WriteButtonState(HWND hwnd, std::string& json) {
  auto state = Buttons().Find(hwnd);
  if (!state) return false;
  AppendJsonKey(json, "kind");
  json += "\"button\"";
  AppendJsonKey(json, "text");
  AppendJsonText(json, WindowText(hwnd));
  AppendJsonKey(json, "default");
  json += Type(hwnd) == BS_DEFPUSHBUTTON ? "true" : "false";
  AppendJsonKey(json, "pushed");
  json += state->pushed ? "true" : "false";
  UINT type = Type(hwnd);
  if (Checkable(type)) {
    // "checked": 0 unchecked, 1 checked, 2 indeterminate (BM_GETCHECK's answer).
    AppendJsonKey(json, "check");
    json += type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ? "\"radio\"" : "\"box\"";
    AppendJsonKey(json, "checked");
    json += std::to_string(state->check);
  }
  return true;
}

void RegisterButton() {
  RegisterControlClass(u"BUTTON", ButtonProc, CS_DBLCLKS);
  RegisterStateWriter(WriteButtonState);
}

SystemClassRegistrar registrar(&RegisterButton);

}  // namespace
}  // namespace zel::desktop
