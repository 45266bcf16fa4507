// What the platform's controls (user32's "Static" and "BUTTON", comctl32's) share: the
// state of each window of a control class, kept by the module for the window's life, and
// the pieces of JSON their state writers put together.
#pragma once

#include <memory>
#include <mutex>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

#include "win/windows.h"

namespace zel::desktop {

// The state of every window of one control class, made at WM_NCCREATE and dropped at
// WM_NCDESTROY. A procedure holds its window's state by shared pointer, so a window
// destroyed while the parent answers a notification does not pull it from under it.
template <class T>
class ControlTable {
 public:
  // A control procedure's first step: the window's state, made at WM_NCCREATE and
  // dropped from the table at WM_NCDESTROY (the procedure keeps it for that message).
  std::shared_ptr<T> Track(HWND hwnd, UINT message) {
    if (message == WM_NCCREATE) Create(hwnd);
    auto state = Find(hwnd);
    if (message == WM_NCDESTROY) Erase(hwnd);
    return state;
  }
  std::shared_ptr<T> Create(HWND hwnd) {
    auto state = std::make_shared<T>();
    std::lock_guard guard(lock_);
    windows_[hwnd] = state;
    return state;
  }
  std::shared_ptr<T> Find(HWND hwnd) {
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second;
  }
  void Erase(HWND hwnd) {
    std::shared_ptr<T> gone;  // released outside the lock
    std::lock_guard guard(lock_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    gone = std::move(it->second);
    windows_.erase(it);
  }

 private:
  std::mutex lock_;
  std::unordered_map<HWND, std::shared_ptr<T>> windows_;
};

// Registers a class of the platform (a global class: CS_GLOBALCLASS).
void RegisterControlClass(const char16_t* name, WNDPROC proc, UINT style);

// JSON pieces: "name": prefixes, a string, a rectangle as [l,t,r,b], a colour as "#rrggbb".
void AppendJsonKey(std::string& json, const char* name);
void AppendJsonText(std::string& json, std::u16string_view text);
void AppendJsonRect(std::string& json, const RECT& rect);
void AppendJsonColor(std::string& json, COLORREF color);

// The window's whole text (WM_GETTEXT, which the window's procedure answers).
std::u16string WindowText(HWND hwnd);

// Copies text into a caller's buffer of `size` characters, cut to fit and terminated;
// answers the characters copied.
LRESULT CopyTextOut(std::u16string_view text, LPWSTR out, int size);

// The text a parent gives for an item whose text it keeps (LPSTR_TEXTCALLBACKW): `info`
// is the control's display-information notification (hdr, item) with the item described.
template <class Info>
std::u16string TextFromParent(HWND control, Info& info, UINT code);

// WM_COMMAND (MAKEWPARAM(id, code), hwnd) to the control's parent; 0 without a parent.
LRESULT NotifyCommand(HWND control, WORD code);
// WM_NOTIFY to the control's parent with the header filled in (hwndFrom, idFrom, code).
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code);

template <class Info>
std::u16string TextFromParent(HWND control, Info& info, UINT code) {
  char16_t buffer[1024] = {};
  info.item.mask |= 1;  // the text (LVIF_TEXT, TVIF_TEXT)
  info.item.pszText = buffer;
  info.item.cchTextMax = static_cast<int>(std::size(buffer));
  NotifyParent(control, info.hdr, code);
  const char16_t* text = info.item.pszText;
  if (!text || text == reinterpret_cast<LPWSTR>(-1)) return {};
  size_t n = 0;
  while (n < 65536 && text[n]) ++n;
  return std::u16string(text, n);
}

}  // namespace zel::desktop
