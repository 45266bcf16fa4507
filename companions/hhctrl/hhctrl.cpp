// hhctrl.ocx: the HTML Help control. Its wide-character entry point (ordinal 15, also by
// name HtmlHelpW) opens a help file in a help window of class "HH Parent" whose title is
// the file's title; a second request for the same file brings its window forward.
//
// A help file here is UTF-8 text in a format of our own, not a compiled HTML file:
//     ZelHelp 1
//     Title: Corvane Orvik Help
//     (further "Name: value" lines)
//     (an empty line)
//     the page's text
// The window shows the title and the page; Close or Alt+F4 closes it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "win/windows.h"
#include "zel/dllexport.h"
#include "zel/text.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_CLOSE_ALL 0x0012

namespace {

constexpr char16_t kWindowClass[] = u"HH Parent";
constexpr int kTitleId = 100, kPageId = 101, kCloseId = 102;

HINSTANCE gModule = nullptr;
bool gClassRegistered = false;
std::map<std::u16string, HWND>* gWindows = nullptr;  // by the file's upper-case path

struct HelpFile {
  std::u16string title;
  std::u16string page;
};

bool ReadWhole(LPCWSTR path, std::string* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[4096];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    bytes->append(chunk, read);
  }
  DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok;
}

// The file's title and page; false (ERROR_BAD_FORMAT) when it is not a help file of ours.
bool Parse(std::string_view text, HelpFile* help) {
  auto nextLine = [&text]() {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  if (nextLine() != "ZelHelp 1") return false;
  while (!text.empty()) {
    std::string_view line = nextLine();
    if (line.empty()) break;
    if (line.substr(0, 6) != "Title:") continue;
    std::string_view value = line.substr(6);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    help->title = zel::ToUtf16(value);
  }
  std::string page;
  for (char c : text) {
    if (c == '\n') page += "\r\n";
    else if (c != '\r') page += c;
  }
  help->page = zel::ToUtf16(page);
  return !help->title.empty();
}

std::u16string Key(LPCWSTR path) {
  std::u16string key(path);
  for (char16_t& c : key) c = zel::UpperCase(c);
  return key;
}

LRESULT CALLBACK HelpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED) DestroyWindow(hwnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      if (gWindows)
        for (auto it = gWindows->begin(); it != gWindows->end(); ++it)
          if (it->second == hwnd) {
            gWindows->erase(it);
            break;
          }
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterHelpClass() {
  if (gClassRegistered) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HelpProc;
  wc.hInstance = gModule;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  gClassRegistered = RegisterClassExW(&wc) != 0;
  return gClassRegistered;
}

HWND CreateHelpWindow(HWND owner, const HelpFile& help) {
  if (!RegisterHelpClass()) return nullptr;
  HWND window = CreateWindowExW(0, kWindowClass, help.title.c_str(), WS_OVERLAPPEDWINDOW, 120, 80, 560, 420, owner,
                                nullptr, gModule, nullptr);
  if (!window) return nullptr;
  auto child = [&](const char16_t* cls, const std::u16string& text, DWORD style, int x, int y, int cx, int cy, int id) {
    CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, window,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), gModule, nullptr);
  };
  child(u"Static", help.title, SS_LEFT, 16, 12, 520, 24, kTitleId);
  child(u"Static", help.page, SS_LEFT, 16, 44, 520, 290, kPageId);
  child(u"BUTTON", u"Close", BS_DEFPUSHBUTTON | WS_TABSTOP, 440, 345, 96, 28, kCloseId);
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  return window;
}

HWND DisplayTopic(HWND owner, LPCWSTR file) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string key = Key(file);
  if (!gWindows) gWindows = new std::map<std::u16string, HWND>;
  auto open = gWindows->find(key);
  if (open != gWindows->end() && IsWindow(open->second)) {
    SetForegroundWindow(open->second);
    return open->second;
  }
  std::string bytes;
  if (!ReadWhole(file, &bytes)) return nullptr;
  HelpFile help;
  if (!Parse(bytes, &help)) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  HWND window = CreateHelpWindow(owner, help);
  if (window) (*gWindows)[key] = window;
  return window;
}

void CloseAll() {
  if (!gWindows) return;
  std::vector<HWND> windows;
  for (const auto& [file, window] : *gWindows) windows.push_back(window);
  for (HWND window : windows) DestroyWindow(window);
  gWindows->clear();
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) gModule = hinstDLL;
  if (fdwReason == DLL_PROCESS_DETACH) {
    CloseAll();
    if (gClassRegistered) UnregisterClassW(kWindowClass, gModule);
    gClassRegistered = false;
  }
  return TRUE;
}

// The help window of the file for HH_DISPLAY_TOPIC, null for HH_CLOSE_ALL and for the
// commands this control does not know (ERROR_CALL_NOT_IMPLEMENTED), and when the file
// cannot be read or is not a help file (the last error says which).
ZEL_DLLEXPORT HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  switch (uCommand) {
    case HH_DISPLAY_TOPIC: return DisplayTopic(hwndCaller, pszFile);
    case HH_CLOSE_ALL: CloseAll(); return nullptr;
  }
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return nullptr;
}

ZEL_ORDINAL_EXPORTS(ZEL_ORDINAL(15, HtmlHelpW));
