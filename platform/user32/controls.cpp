// The pieces the platform's controls share: their class registration, their notifications
// to the parent and the JSON of their state.
#include "user32/controls.h"

#include <algorithm>
#include <cstdio>

#include "zel/text.h"

namespace zel::desktop {

void RegisterControlClass(const char16_t* name, WNDPROC proc, UINT style) {
  WNDCLASSEXW wc{sizeof wc};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

// A comma goes in only after a value, never right after an opening bracket or a comma: appending
// key "a" to "{" gives {"a":, and then key "b" after {"a":5 gives {"a":5,"b":.
void AppendJsonKey(std::string& json, const char* name) {
  if (!json.empty() && json.back() != '{' && json.back() != '[' && json.back() != ',') json += ',';
  json += '"';
  json += name;
  json += "\":";
}

void AppendJsonText(std::string& json, std::u16string_view text) { json += JsonString(ToUtf8(text)); }

void AppendJsonRect(std::string& json, const RECT& r) {
  json += '[' + std::to_string(r.left) + ',' + std::to_string(r.top) + ',' + std::to_string(r.right) + ',' +
          std::to_string(r.bottom) + ']';
}

// The 16-character buffer holds the two quotes, the hash, six hex digits and the terminator.
void AppendJsonColor(std::string& json, COLORREF color) {
  char text[16];
  std::snprintf(text, sizeof text, "\"#%02x%02x%02x\"", GetRValue(color), GetGValue(color), GetBValue(color));
  json += text;
}

// A null buffer or a size of zero or less writes nothing and answers 0; a size of 1 writes only
// the terminator. With "hello" and a size of 4, "hel" is copied and 3 is answered.
LRESULT CopyTextOut(std::u16string_view text, LPWSTR out, int size) {
  if (!out || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// The buffer has one extra character for the terminator, then is cut back to the count
// GetWindowTextW answers.
std::u16string WindowText(HWND hwnd) {
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

LRESULT NotifyCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// The header is filled in even when there is no parent to send it to.
LRESULT NotifyParent(HWND control, NMHDR& header, UINT code) {
  header.hwndFrom = control;
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header.code = code;
  HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

}  // namespace zel::desktop
