// The toolbar ("ToolbarWindow32"): buttons with commands, states, styles, texts and
// pictures from image lists; presses send WM_COMMAND to the parent and drop-down presses
// TBN_DROPDOWN; a pointer resting on a button asks the parent for its info tip.
//
// Layout (client coordinates; one row, left to right, as Windows lays out a toolbar that
// does not wrap):
// - The first button starts at x 0 and y 2, below the divider line (y 0 with CCS_NODIVIDER).
// - The picture is the image list's size (16x15 without a list, or TB_SETBITMAPSIZE's).
//   Text is measured as 6 pixels a character, 13 pixels a line (the 8-point GUI font).
// - A button is the picture plus 8 across and 7 down (24x22 for 16x15 pictures). Without
//   TBSTYLE_LIST a text goes under the picture: every button then is as wide as the widest
//   text plus 8 (BTNS_AUTOSIZE buttons are as wide as their own) and 15 taller. With
//   TBSTYLE_LIST the text is right of the picture: the button is 4 plus the text wider.
// - A BTNS_DROPDOWN button has a separate arrow 14 wide at its right end when the toolbar
//   has TBSTYLE_EX_DRAWDDARROWS; a BTNS_WHOLEDROPDOWN button always has its arrow there.
// - A separator is its iBitmap wide (8 when that is not positive); hidden buttons have an
//   empty rectangle and take no room.
// - TB_AUTOSIZE makes the toolbar as wide as its parent's client area and as high as its
//   buttons plus the divider and 2 below, at the top of the parent (at the bottom with
//   CCS_BOTTOM; where it is with CCS_NOPARENTALIGN; not at all with CCS_NORESIZE).
//
// Mouse: WM_LBUTTONDOWN on an enabled button marks it TBSTATE_PRESSED; WM_LBUTTONUP on the
// same button clears the mark, toggles a BTNS_CHECK button and sends WM_COMMAND (the
// command, the toolbar) to the parent. On a drop-down part (anywhere on a BTNS_WHOLEDROPDOWN
// button or on a BTNS_DROPDOWN button without separate arrows, on the arrow with them) the
// button press sends TBN_DROPDOWN instead, with the button shown pressed while the parent
// handles it; TBDDRET_TREATPRESSED makes the press an ordinary one (WM_COMMAND at the
// release), TBDDRET_DEFAULT and TBDDRET_NODEFAULT end it there.
//
// Info tips (TBSTYLE_TOOLTIPS): a WM_MOUSEMOVE over a button other than the one whose tip
// shows is where the pointer comes to rest; the toolbar asks the parent with
// TBN_GETINFOTIPW (TBN_GETINFOTIPA when the parent answered NFR_ANSI to WM_NOTIFYFORMAT,
// and also when a Unicode parent leaves the W answer empty), falls back on the button's
// text, and keeps the tip shown until the pointer moves off the buttons.
#include "comctl32/toolbar.h"

#include <algorithm>
#include <cstring>

#include "comctl32/imagelist.h"
#include "user32/classes.h"
#include "user32/controls.h"
#include "zel/controlstate.h"
#include "zel/text.h"

namespace zel::comctl {
namespace {

constexpr int kCharWidth = 6;
constexpr int kLineHeight = 13;
constexpr int kPadX = 8, kPadY = 7;
constexpr int kArrowWidth = 14;  // the drop-down arrow at a button's right end
constexpr int kSeparatorWidth = 8;
constexpr size_t kMaxButtons = 4096;

zel::desktop::ControlTable<Toolbar>& toolbars() {
  static auto* t = new zel::desktop::ControlTable<Toolbar>;  // never destroyed: windows may outlive it
  return *t;
}

DWORD StyleOf(const Toolbar& tb) { return static_cast<DWORD>(GetWindowLongW(tb.hwnd, GWL_STYLE)); }

SIZE ImageSize(const Toolbar& tb) {
  int cx, cy;
  if (tb.images && ImageList_GetIconSize(tb.images, &cx, &cy)) return {cx, cy};
  return tb.bitmap;
}

int TextWidth(std::u16string_view text) { return static_cast<int>(text.size()) * kCharWidth; }

bool Hidden(const ToolbarButton& b) { return b.state & TBSTATE_HIDDEN; }
bool Separator(const ToolbarButton& b) { return b.style & BTNS_SEP; }

// Whether a point in the button hits its drop-down part.
bool OnDropDown(const Toolbar& tb, const ToolbarButton& b, POINT p) {
  if (b.style & BTNS_WHOLEDROPDOWN) return true;
  if (!(b.style & BTNS_DROPDOWN)) return false;
  if (!(tb.extendedStyle & TBSTYLE_EX_DRAWDDARROWS)) return true;
  return p.x >= b.rect.right - kArrowWidth;
}

int ArrowWidth(const Toolbar& tb, const ToolbarButton& b) {
  if (b.style & BTNS_WHOLEDROPDOWN) return kArrowWidth;
  if ((b.style & BTNS_DROPDOWN) && (tb.extendedStyle & TBSTYLE_EX_DRAWDDARROWS)) return kArrowWidth;
  return 0;
}

int Top(const Toolbar& tb) { return (StyleOf(tb) & CCS_NODIVIDER) ? 0 : 2; }

void Layout(Toolbar& tb) {
  DWORD style = StyleOf(tb);
  bool list = style & TBSTYLE_LIST;
  SIZE image = ImageSize(tb);
  int widest = 0;
  bool anyText = false;
  for (const ToolbarButton& b : tb.buttons)
    if (!Separator(b) && !Hidden(b)) {
      int w = TextWidth(TextOf(tb, b));
      anyText |= w > 0;
      widest = std::max(widest, w);
    }
  int height = list ? std::max<int>(image.cy, kLineHeight) + kPadY : image.cy + kPadY + (anyText ? kLineHeight + 2 : 0);
  int x = 0, y = Top(tb);
  for (ToolbarButton& b : tb.buttons) {
    if (Hidden(b)) {
      b.rect = {x, y, x, y};
      continue;
    }
    int width;
    if (Separator(b)) {
      width = b.image > 0 ? b.image : kSeparatorWidth;
    } else {
      int text = TextWidth(TextOf(tb, b));
      if (list)
        width = image.cx + kPadX + (text ? text + 4 : 0);
      else
        width = std::max<int>(image.cx + kPadX, ((b.style & BTNS_AUTOSIZE) ? text : widest) + kPadX);
      width += ArrowWidth(tb, b);
    }
    b.rect = {x, y, x + width, y + height};
    x += width;
  }
}

void AutoSize(Toolbar& tb) {
  DWORD style = StyleOf(tb);
  if (style & CCS_NORESIZE) return;
  Layout(tb);
  int bottom = Top(tb) + 2;
  for (const ToolbarButton& b : tb.buttons) bottom = std::max<int>(bottom, b.rect.bottom + 2);
  RECT parent{0, 0, 0, 0};
  if (tb.parent) GetClientRect(tb.parent, &parent);
  int height = bottom;
  int width = parent.right - parent.left;
  if (style & CCS_NOPARENTALIGN) {
    SetWindowPos(tb.hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  int y = (style & CCS_BOTTOM) == CCS_BOTTOM ? parent.bottom - height : 0;
  SetWindowPos(tb.hwnd, nullptr, 0, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The index of the visible button (not a separator) under a point, or -1.
int HitButton(const Toolbar& tb, POINT p) {
  for (size_t i = 0; i < tb.buttons.size(); ++i) {
    const ToolbarButton& b = tb.buttons[i];
    if (Hidden(b) || Separator(b)) continue;
    if (p.x >= b.rect.left && p.x < b.rect.right && p.y >= b.rect.top && p.y < b.rect.bottom) return static_cast<int>(i);
  }
  return -1;
}

// The parent's TBN_GETINFOTIPW or TBN_GETINFOTIPA answer for a button.
template <class Info, class Ch>
std::u16string AskTip(Toolbar& tb, UINT code, int command, LPARAM data) {
  std::basic_string<Ch> buffer(INFOTIPSIZE, Ch{});
  Info nm{};
  nm.pszText = buffer.data();
  nm.cchTextMax = INFOTIPSIZE;
  nm.iItem = command;
  nm.lParam = data;
  Notify(tb, code, nm.hdr);
  buffer.back() = 0;
  return WideText(buffer.c_str());
}

// Copies ANSI text into a caller's buffer of `size` characters, cut to fit, terminated.
void CopyAnsiOut(std::string_view text, char* to, int size) {
  if (!to || size <= 0) return;
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, to);
  to[n] = 0;
}

std::string ToAnsi(std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Asks the parent for the info tip of the button with that command.
void ShowTip(HWND hwnd, int index) {
  auto tb = FindToolbar(hwnd);
  if (!tb || index < 0 || static_cast<size_t>(index) >= tb->buttons.size()) return;
  int command = tb->buttons[index].command;
  LPARAM data = static_cast<LPARAM>(tb->buttons[index].data);
  std::u16string text;
  if (!tb->ansiParent) text = AskTip<NMTBGETINFOTIPW, char16_t>(*tb, TBN_GETINFOTIPW, command, data);
  if (text.empty()) {
    tb = FindToolbar(hwnd);
    if (!tb) return;
    text = AskTip<NMTBGETINFOTIPA, char>(*tb, TBN_GETINFOTIPA, command, data);
  }
  tb = FindToolbar(hwnd);
  if (!tb) return;
  int now = IndexOfCommand(*tb, command);
  if (text.empty() && now >= 0) text = TextOf(*tb, tb->buttons[now]);
  tb->tipCommand = command;
  tb->tip = std::move(text);
}

void SendCommand(HWND hwnd, int command) {
  auto tb = FindToolbar(hwnd);
  if (!tb) return;
  int index = IndexOfCommand(*tb, command);
  if (index < 0) return;
  ToolbarButton& b = tb->buttons[index];
  if ((b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
    // One checked button in a group of adjacent BTNS_CHECKGROUP buttons.
    size_t first = index, last = index;
    while (first > 0 && (tb->buttons[first - 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) --first;
    while (last + 1 < tb->buttons.size() && (tb->buttons[last + 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) ++last;
    for (size_t i = first; i <= last; ++i) tb->buttons[i].state &= ~TBSTATE_CHECKED;
    b.state |= TBSTATE_CHECKED;
  } else if (b.style & BTNS_CHECK) {
    b.state ^= TBSTATE_CHECKED;
  }
  SendMessageW(tb->parent, WM_COMMAND, MAKEWPARAM(command, 0), reinterpret_cast<LPARAM>(hwnd));
}

void ButtonDown(HWND hwnd, POINT p) {
  auto tb = FindToolbar(hwnd);
  if (!tb || tb->customizing) return;
  int index = HitButton(*tb, p);
  if (index < 0) return;
  ToolbarButton& b = tb->buttons[index];
  if (!(b.state & TBSTATE_ENABLED)) return;
  int command = b.command;
  b.state |= TBSTATE_PRESSED;
  tb->pressed = -1;
  if (!OnDropDown(*tb, b, p)) {
    tb->pressed = command;
    return;
  }
  NMTOOLBARW nm{};
  nm.iItem = command;
  nm.tbButton = ToTbButton(b);
  nm.rcButton = b.rect;
  LRESULT answer = Notify(*tb, TBN_DROPDOWN, nm.hdr);
  tb = FindToolbar(hwnd);
  if (!tb) return;
  index = IndexOfCommand(*tb, command);
  if (index < 0) return;
  if (answer == TBDDRET_TREATPRESSED) {
    tb->pressed = command;  // the release sends WM_COMMAND, as for any button
  } else {
    tb->buttons[index].state &= ~TBSTATE_PRESSED;
  }
}

void ButtonUp(HWND hwnd, POINT p) {
  auto tb = FindToolbar(hwnd);
  if (!tb || tb->pressed < 0) return;
  int command = tb->pressed;
  tb->pressed = -1;
  int index = IndexOfCommand(*tb, command);
  if (index < 0) return;
  tb->buttons[index].state &= ~TBSTATE_PRESSED;
  if (HitButton(*tb, p) == index && (tb->buttons[index].state & TBSTATE_ENABLED)) SendCommand(hwnd, command);
}

void MouseMove(HWND hwnd, POINT p) {
  auto tb = FindToolbar(hwnd);
  if (!tb || !(StyleOf(*tb) & TBSTYLE_TOOLTIPS) || tb->customizing) return;
  int index = HitButton(*tb, p);
  if (index < 0) {
    tb->tipCommand = -1;
    tb->tip.clear();
    return;
  }
  if (tb->buttons[index].command != tb->tipCommand) ShowTip(hwnd, index);
}

bool ReadButton(const Toolbar& tb, const BYTE* from, TBBUTTON& out) {
  out = TBBUTTON{};
  std::memcpy(&out, from, std::min(tb.buttonSize, sizeof out));
  return true;
}

template <class Info, class Ch>
LRESULT GetButtonInfo(Toolbar& tb, WPARAM which, Info* info) {
  if (!info || info->cbSize != sizeof(Info)) return -1;
  int index = (info->dwMask & TBIF_BYINDEX) ? (which < tb.buttons.size() ? static_cast<int>(which) : -1)
                                             : IndexOfCommand(tb, static_cast<int>(which));
  if (index < 0) return -1;
  const ToolbarButton& b = tb.buttons[index];
  if (info->dwMask & TBIF_COMMAND) info->idCommand = b.command;
  if (info->dwMask & TBIF_IMAGE) info->iImage = b.image;
  if (info->dwMask & TBIF_STATE) info->fsState = b.state;
  if (info->dwMask & TBIF_STYLE) info->fsStyle = b.style;
  if (info->dwMask & TBIF_LPARAM) info->lParam = b.data;
  if (info->dwMask & TBIF_SIZE) info->cx = static_cast<WORD>(b.rect.right - b.rect.left);
  if (info->dwMask & TBIF_TEXT) {
    std::u16string text = TextOf(tb, b);
    if constexpr (sizeof(Ch) == 1)
      CopyAnsiOut(ToAnsi(text), info->pszText, info->cchText);
    else
      zel::desktop::CopyTextOut(text, info->pszText, info->cchText);
  }
  return index;
}

LRESULT AddStrings(Toolbar& tb, WPARAM instance, LPARAM strings) {
  if (instance || !strings) return -1;  // strings from resources are not kept
  int first = static_cast<int>(tb.strings.size());
  for (auto* at = reinterpret_cast<const char16_t*>(strings); *at;) {
    auto text = std::make_shared<std::u16string>(at);
    at += text->size() + 1;
    tb.strings.push_back(std::move(text));
  }
  return first;
}

LRESULT SetStateBits(Toolbar& tb, WPARAM command, BYTE bits, bool on) {
  int index = IndexOfCommand(tb, static_cast<int>(command));
  if (index < 0) return FALSE;
  BYTE& state = tb.buttons[index].state;
  state = on ? (state | bits) : (state & ~bits);
  Layout(tb);
  return TRUE;
}

LRESULT IsStateBit(Toolbar& tb, WPARAM command, BYTE bit) {
  int index = IndexOfCommand(tb, static_cast<int>(command));
  return index < 0 ? -1 : (tb.buttons[index].state & bit) != 0;
}

LRESULT CALLBACK ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto tb = toolbars().Track(hwnd, message);
  if (!tb) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCCREATE) {
    tb->hwnd = hwnd;
    tb->parent = reinterpret_cast<CREATESTRUCTW*>(lParam)->hwndParent;
  }
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  switch (message) {
    case WM_CREATE:
      if (tb->parent)
        tb->ansiParent =
            SendMessageW(tb->parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(hwnd), NF_QUERY) == NFR_ANSI;
      return 0;
    case WM_LBUTTONDOWN:
      ButtonDown(hwnd, point);
      return 0;
    case WM_LBUTTONUP:
      ButtonUp(hwnd, point);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(hwnd, point);
      return 0;
    case TB_BUTTONSTRUCTSIZE:
      tb->buttonSize = wParam;
      return 0;
    case TB_ADDBUTTONSW: {
      auto* from = reinterpret_cast<const BYTE*>(lParam);
      if (!from || wParam > kMaxButtons - tb->buttons.size()) return FALSE;
      for (WPARAM i = 0; i < wParam; ++i) {
        TBBUTTON button;
        ReadButton(*tb, from + i * tb->buttonSize, button);
        InsertButton(*tb, tb->buttons.size(), button);
      }
      return TRUE;
    }
    case TB_INSERTBUTTONW: {
      if (!lParam) return FALSE;
      TBBUTTON button;
      ReadButton(*tb, reinterpret_cast<const BYTE*>(lParam), button);
      int index = static_cast<int>(wParam);
      return InsertButton(*tb, index < 0 ? tb->buttons.size() : static_cast<size_t>(index), button);
    }
    case TB_DELETEBUTTON:
      return DeleteButton(*tb, wParam);
    case TB_MOVEBUTTON:
      return MoveButton(*tb, wParam, static_cast<size_t>(lParam));
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(tb->buttons.size());
    case TB_GETBUTTON:
      if (wParam >= tb->buttons.size() || !lParam) return FALSE;
      *reinterpret_cast<TBBUTTON*>(lParam) = ToTbButton(tb->buttons[wParam]);
      return TRUE;
    case TB_COMMANDTOINDEX:
      return IndexOfCommand(*tb, static_cast<int>(wParam));
    case TB_GETITEMRECT:
      Layout(*tb);  // the window's style may have changed
      if (wParam >= tb->buttons.size() || !lParam || Hidden(tb->buttons[wParam])) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = tb->buttons[wParam].rect;
      return TRUE;
    case TB_GETBUTTONSIZE: {
      Layout(*tb);
      for (const ToolbarButton& b : tb->buttons)
        if (!Hidden(b) && !Separator(b)) return MAKELONG(b.rect.right - b.rect.left, b.rect.bottom - b.rect.top);
      SIZE image = ImageSize(*tb);
      return MAKELONG(image.cx + kPadX, image.cy + kPadY);
    }
    case TB_HITTEST: {
      if (!lParam) return -1;
      auto* p = reinterpret_cast<const POINT*>(lParam);
      for (size_t i = 0; i < tb->buttons.size(); ++i) {
        const RECT& r = tb->buttons[i].rect;
        if (!Hidden(tb->buttons[i]) && p->x >= r.left && p->x < r.right && p->y >= r.top && p->y < r.bottom)
          return Separator(tb->buttons[i]) ? -static_cast<LRESULT>(i) - 1 : static_cast<LRESULT>(i);
      }
      return -static_cast<LRESULT>(tb->buttons.size()) - 1;
    }
    case TB_SETSTATE: {
      int index = IndexOfCommand(*tb, static_cast<int>(wParam));
      if (index < 0) return FALSE;
      tb->buttons[index].state = static_cast<BYTE>(LOWORD(lParam));
      Layout(*tb);
      return TRUE;
    }
    case TB_GETSTATE: {
      int index = IndexOfCommand(*tb, static_cast<int>(wParam));
      return index < 0 ? -1 : tb->buttons[index].state;
    }
    case TB_ENABLEBUTTON:
      return SetStateBits(*tb, wParam, TBSTATE_ENABLED, LOWORD(lParam));
    case TB_CHECKBUTTON:
      return SetStateBits(*tb, wParam, TBSTATE_CHECKED, LOWORD(lParam));
    case TB_PRESSBUTTON:
      return SetStateBits(*tb, wParam, TBSTATE_PRESSED, LOWORD(lParam));
    case TB_HIDEBUTTON:
      return SetStateBits(*tb, wParam, TBSTATE_HIDDEN, LOWORD(lParam));
    case TB_ISBUTTONENABLED:
      return IsStateBit(*tb, wParam, TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED:
      return IsStateBit(*tb, wParam, TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED:
      return IsStateBit(*tb, wParam, TBSTATE_PRESSED);
    case TB_ISBUTTONHIDDEN:
      return IsStateBit(*tb, wParam, TBSTATE_HIDDEN);
    case TB_GETBUTTONINFOW:
      return GetButtonInfo<TBBUTTONINFOW, char16_t>(*tb, wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam));
    case TB_GETBUTTONINFOA:
      return GetButtonInfo<TBBUTTONINFOA, char>(*tb, wParam, reinterpret_cast<TBBUTTONINFOA*>(lParam));
    case TB_ADDSTRINGW: {
      LRESULT first = AddStrings(*tb, wParam, lParam);
      Layout(*tb);
      return first;
    }
    case TB_SETIMAGELIST: {
      if (wParam != 0) return 0;  // one list
      HIMAGELIST old = tb->images;
      tb->images = reinterpret_cast<HIMAGELIST>(lParam);
      Layout(*tb);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(tb->images);
    case TB_SETHOTIMAGELIST: {
      HIMAGELIST old = tb->hotImages;
      tb->hotImages = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETHOTIMAGELIST:
      return reinterpret_cast<LRESULT>(tb->hotImages);
    case TB_SETBITMAPSIZE:
      if (static_cast<short>(LOWORD(lParam)) <= 0 || static_cast<short>(HIWORD(lParam)) <= 0) return FALSE;
      tb->bitmap = {LOWORD(lParam), HIWORD(lParam)};
      Layout(*tb);
      return TRUE;
    case TB_SETEXTENDEDSTYLE: {
      DWORD old = tb->extendedStyle;
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~DWORD{0};
      tb->extendedStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      Layout(*tb);
      return old;
    }
    case TB_GETEXTENDEDSTYLE:
      return tb->extendedStyle;
    case TB_SETSTYLE:
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(lParam));
      Layout(*tb);
      return 0;
    case TB_GETSTYLE:
      return StyleOf(*tb);
    case TB_AUTOSIZE:
      AutoSize(*tb);
      return 0;
    case TB_CUSTOMIZE:
      Customize(hwnd);
      return 0;
    case WM_STYLECHANGED:
      Layout(*tb);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool WriteToolbarState(HWND hwnd, std::string& json) {
  if (WriteCustomizeState(hwnd, json)) return true;
  auto tb = FindToolbar(hwnd);
  if (!tb) return false;
  Layout(*tb);
  json += "\"kind\":\"toolbar\",\"buttons\":[";
  for (size_t i = 0; i < tb->buttons.size(); ++i) {
    const ToolbarButton& b = tb->buttons[i];
    json += i ? ",{" : "{";
    json += "\"index\":" + std::to_string(i) + ",\"command\":" + std::to_string(b.command) +
            ",\"state\":" + std::to_string(b.state) + ",\"style\":" + std::to_string(b.style) + ",\"text\":";
    zel::desktop::AppendJsonText(json, TextOf(*tb, b));
    json += ",\"image\":" + std::to_string(b.image) + ",\"rect\":";
    zel::desktop::AppendJsonRect(json, b.rect);
    json += "}";
  }
  json += "],\"extendedStyle\":" + std::to_string(tb->extendedStyle);
  json += ",\"imagelist\":" + ImageListJson(tb->images);
  json += ",\"hotimagelist\":" + ImageListJson(tb->hotImages);
  json += ",\"tip\":";
  if (tb->tipCommand >= 0) {
    json += "{\"command\":" + std::to_string(tb->tipCommand) + ",\"text\":";
    zel::desktop::AppendJsonText(json, tb->tip);
    json += "}";
  } else {
    json += "null";
  }
  json += std::string(",\"customizing\":") + (tb->customizing ? "true" : "false");
  return true;
}

void RegisterToolbarClass() {
  zel::desktop::RegisterControlClass(TOOLBARCLASSNAMEW, ToolbarProc, CS_DBLCLKS);
  zel::desktop::RegisterStateWriter(&WriteToolbarState);
}

zel::desktop::SystemClassRegistrar registrar(&RegisterToolbarClass);

}  // namespace

std::shared_ptr<Toolbar> FindToolbar(HWND hwnd) { return toolbars().Find(hwnd); }

LRESULT Notify(Toolbar& toolbar, UINT code, NMHDR& hdr) { return zel::desktop::NotifyParent(toolbar.hwnd, hdr, code); }

TBBUTTON ToTbButton(const ToolbarButton& b) {
  TBBUTTON out{};
  out.iBitmap = b.image;
  out.idCommand = b.command;
  out.fsState = b.state;
  out.fsStyle = b.style;
  out.dwData = b.data;
  out.iString = b.string;
  return out;
}

bool InsertButton(Toolbar& tb, size_t index, const TBBUTTON& in) {
  if (tb.buttons.size() >= kMaxButtons) return false;
  ToolbarButton b;
  b.image = in.iBitmap;
  b.command = in.idCommand;
  b.state = in.fsState;
  b.style = in.fsStyle;
  b.data = in.dwData;
  b.string = in.iString;
  if (!IS_INTRESOURCE(in.iString) && in.iString != -1) {
    // A string of the caller's is copied; TB_GETBUTTON then gives the copy's address.
    b.text = std::make_shared<std::u16string>(reinterpret_cast<const char16_t*>(in.iString));
    b.string = reinterpret_cast<INT_PTR>(b.text->c_str());
  }
  tb.buttons.insert(tb.buttons.begin() + static_cast<ptrdiff_t>(std::min(index, tb.buttons.size())), std::move(b));
  Layout(tb);
  return true;
}

bool DeleteButton(Toolbar& tb, size_t index) {
  if (index >= tb.buttons.size()) return false;
  int command = tb.buttons[index].command;
  tb.buttons.erase(tb.buttons.begin() + static_cast<ptrdiff_t>(index));
  if (tb.pressed == command && IndexOfCommand(tb, command) < 0) tb.pressed = -1;
  if (tb.tipCommand == command && IndexOfCommand(tb, command) < 0) {
    tb.tipCommand = -1;
    tb.tip.clear();
  }
  Layout(tb);
  return true;
}

bool MoveButton(Toolbar& tb, size_t from, size_t to) {
  if (from >= tb.buttons.size() || to >= tb.buttons.size()) return false;
  ToolbarButton b = std::move(tb.buttons[from]);
  tb.buttons.erase(tb.buttons.begin() + static_cast<ptrdiff_t>(from));
  tb.buttons.insert(tb.buttons.begin() + static_cast<ptrdiff_t>(to), std::move(b));
  Layout(tb);
  return true;
}

int IndexOfCommand(const Toolbar& tb, int command) {
  for (size_t i = 0; i < tb.buttons.size(); ++i)
    if (tb.buttons[i].command == command) return static_cast<int>(i);
  return -1;
}

std::u16string WideText(const char16_t* text) { return text; }

std::u16string WideText(const char* text) {
  std::u16string out;
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n > 1) {
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
  }
  return out;
}

std::u16string TextOf(const Toolbar& tb, const ToolbarButton& b) {
  if (b.text) return *b.text;
  if (b.string >= 0 && static_cast<size_t>(b.string) < tb.strings.size()) return *tb.strings[b.string];
  return {};
}


}  // namespace zel::comctl
