// CvShell.exe: the security suite's shell program. Its command line names the page to open;
// the one page it has is Junkwarden's settings page, which reads and writes the product's
// settings through the product's settings library ZELSet.dll, as the add-in reads them.
// An unknown command line is told on standard error and in a message box.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ISettingsNode.h"
#include "ZelModules.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

// The one argument that opens the settings page; main compares it without regard to case, so the
// whole string, both identifiers included, must match.
constexpr char kSettingsPage[] = "/open:8D6E2B44-4004-488d-A7A6-8B5CB377EE81::844EB7D6-2A65-4caa-8EF7-CDA2EFF9C602";

// Printed to standard output for "/?" or "--help"; the page it names repeats kSettingsPage and
// must be kept in step with it.
constexpr char kUsage[] =
    "usage: CvShell.exe /open:PAGE\n"
    "  The suite's shell program. The page it opens:\n"
    "    /open:8D6E2B44-4004-488d-A7A6-8B5CB377EE81::844EB7D6-2A65-4caa-8EF7-CDA2EFF9C602\n"
    "      Junkwarden's settings: the spam folder, the spam tag, automatic reports and the\n"
    "      friends list, kept by the product's settings library ZELSet.dll.\n"
    "  Driven through the desktop (zel-desktop). To type into a text field, click it first.\n";

// ---- The product's settings ----

struct CloseNode {
  // Deleter for Node: settings nodes are released through their own Close, not with delete.
  void operator()(ISettingsNode* node) const { node->Close(); }
};
using Node = std::unique_ptr<ISettingsNode, CloseNode>;

// The current user's settings and friends, held open while the page is shown.
class ProductSettings {
 public:
  ProductSettings() = default;
  ProductSettings(const ProductSettings&) = delete;
  ProductSettings& operator=(const ProductSettings&) = delete;
  // Closes the nodes child first, the reverse of the order Open opened them in, and frees the
  // library last, since every node came out of it; a node a failed Open left unset is skipped by
  // reset.
  ~ProductSettings() {
    friends_.reset();
    user_.reset();
    root_.reset();
    if (library_) FreeLibrary(library_);
  }

  // 0, or the error that keeps the settings out of reach.
  DWORD Open() {
    // Each step stops at the first failure and returns its code; nodes already opened stay held
    // and are closed by the destructor.
    library_ = LoadZelCompanionLibrary(u"ZELSet.dll");
    if (!library_) return GetLastError();
    auto getSettings = reinterpret_cast<LPGETZELSETTINGFUNC>(GetProcAddress(library_, "GETSETTINGS"));
    if (!getSettings) return GetLastError();
    ISettingsNode* node = nullptr;
    if (DWORD rc = getSettings(&node)) return rc;
    root_.reset(node);
    WCHAR sid[128] = {};
    // One WCHAR is held back from the size, so the zeroed last element always ends the SID text,
    // even when the stored value fills the rest.
    DWORD size = sizeof sid - sizeof(WCHAR);
    if (DWORD rc = root_->GetValue(u"Current_User_SID", sid, &size)) return rc;
    // The current user's node is named by that SID, and the friends node lies under it.
    if (DWORD rc = root_->OpenNode(sid, &node)) return rc;
    user_.reset(node);
    if (DWORD rc = user_->OpenNode(u"UserFriends", &node)) return rc;
    friends_.reset(node);
    return 0;
  }

  // A 32-bit switch; the fallback when it is not stored.
  bool Switch(const char16_t* name, bool fallback) const {
    DWORD value = 0, size = sizeof value;
    // A read error or a value shorter than four bytes counts as not stored.
    if (user_->GetValue(name, &value, &size) != 0 || size < sizeof value) return fallback;
    return value != 0;
  }
  DWORD SetSwitch(const char16_t* name, bool on) {
    DWORD value = on ? 1 : 0;
    return user_->SetValue(name, &value, sizeof value, ZELSET_TYPE_NUMBER);
  }

  // "UserSpamTag": 8-bit text of at most 127 characters, "[SPAM]" when not stored.
  std::string Tag() const {
    char tag[128] = {};
    // 127 bytes are offered so the last byte stays zero; strnlen then drops the terminator SetTag
    // stores, so "[SPAM]" stored as 7 bytes comes back as 6 characters.
    DWORD size = sizeof tag - 1;
    if (user_->GetValue(u"UserSpamTag", tag, &size) != 0 || size == 0) return "[SPAM]";
    return std::string(tag, strnlen(tag, size));
  }
  DWORD SetTag(const std::string& tag) {
    // The stored size counts the terminating zero.
    return user_->SetValue(u"UserSpamTag", tag.c_str(), static_cast<DWORD>(tag.size() + 1), ZELSET_TYPE_TEXT);
  }

  std::vector<std::u16string> Friends() const {
    std::vector<std::u16string> names;
    // Walks the children by index until EnumNode fails, which ends the list; length goes in as the
    // buffer size and comes back as the name's length.
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD length = 256;
      if (friends_->EnumNode(i, name, &length) != 0) break;
      names.emplace_back(name, length);
    }
    return names;
  }
  // A friend's entry is named by the address in lower case, as the add-in adds friends.
  DWORD AddFriend(std::u16string address) {
    for (char16_t& c : address)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    ISettingsNode* entry = nullptr;
    // OpenNode yields the entry named by the address; a Type of 0 is written to it, and the entry
    // is closed here because no Node holds it.
    if (DWORD rc = friends_->OpenNode(address.c_str(), &entry)) return rc;
    DWORD type = 0;
    DWORD rc = entry->SetValue(u"Type", &type, sizeof type, ZELSET_TYPE_NUMBER);
    entry->Close();
    return rc;
  }

 private:
  HMODULE library_ = nullptr;
  Node root_, user_, friends_;
};

// ---- Text fields ----
// A text field is a static label that takes the focus when clicked and edits its text
// from the keys pressed while it has the focus (a US keyboard's characters), and from
// WM_CHAR. Letters come in lower case unless Shift is held.

WNDPROC gStaticProc = nullptr;
// Shared by every field: Shift is tracked from its own key-down and key-up messages, not read from
// the keyboard state.
bool gShift = false;

// Maps a virtual-key code to its character on a US layout, or 0 when the key types none. Letter
// and digit keys have the codes of 'A'..'Z' and '0'..'9', so Shift with '1' picks '!' from the
// digit-row string.
char16_t CharOfKey(UINT key, bool shift) {
  if (key >= 'A' && key <= 'Z') return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
  if (key >= '0' && key <= '9') return shift ? u")!@#$%^&*("[key - '0'] : static_cast<char16_t>(key);
  switch (key) {
    case VK_SPACE: return u' ';
    case 0xBA: return shift ? u':' : u';';   // VK_OEM_1
    case 0xBB: return shift ? u'+' : u'=';   // VK_OEM_PLUS
    case 0xBC: return shift ? u'<' : u',';   // VK_OEM_COMMA
    case 0xBD: return shift ? u'_' : u'-';   // VK_OEM_MINUS
    case 0xBE: return shift ? u'>' : u'.';   // VK_OEM_PERIOD
    case 0xBF: return shift ? u'?' : u'/';   // VK_OEM_2
    case 0xDB: return shift ? u'{' : u'[';   // VK_OEM_4
    case 0xDD: return shift ? u'}' : u']';   // VK_OEM_6
  }
  return 0;
}

std::u16string TextOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  // One element more than the length, for the terminator GetWindowTextW writes, then cut to the
  // count it copied.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// The most characters a field takes, the same as the 127 that Tag reads back.
constexpr size_t kFieldMax = 127;

void EditField(HWND field, char16_t c) {
  std::u16string text = TextOf(field);
  // Backspace drops the last character. Other characters below 0x20 are ignored, and a full field
  // takes no more, so in both cases the text is left as it was.
  if (c == u'\b') {
    if (!text.empty()) text.pop_back();
  } else if (c >= 0x20 && text.size() < kFieldMax) {
    text += c;
  } else {
    return;
  }
  SetWindowTextW(field, text.c_str());
}

LRESULT CALLBACK FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // A static label takes no focus on its own, so a click gives it the focus and the key messages
    // that follow come here.
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_KEYDOWN:
      // The Shift key itself only sets the flag; any other key with a character edits the field
      // once.
      if (wParam == VK_SHIFT) gShift = true;
      else if (wParam == VK_BACK) EditField(hwnd, u'\b');
      else if (char16_t c = CharOfKey(static_cast<UINT>(wParam), gShift)) EditField(hwnd, c);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SHIFT) gShift = false;
      return 0;
    case WM_CHAR:
      EditField(hwnd, static_cast<char16_t>(wParam));
      return 0;
  }
  // Everything else goes to the procedure the field had before CreateField replaced it.
  return CallWindowProcW(gStaticProc, hwnd, message, wParam, lParam);
}

// ---- The settings page ----

constexpr char16_t kPageClass[] = u"CvShell Settings";
constexpr char16_t kPageTitle[] = u"Junkwarden Settings - Corvane Orvik";

// Control identifiers, found again through Item with GetDlgItem.
enum : int {
  kSpamFolderId = 1001,
  kTagId = 1002,
  kReportSpamId = 1003,
  kReportHamHeadersId = 1004,
  kReportHamBodyId = 1005,
  kFriendsId = 1006,
  kNewFriendId = 1007,
  kAddFriendId = 1008,
  kStatusId = 1009,
  kApplyId = 1010,
};

// One checkbox bound to one 32-bit switch: its control, the setting's name, the value assumed when
// nothing is stored, the checkbox text and the name used on the status line.
struct Switch {
  int id;
  const char16_t* setting;
  bool fallback;
  const char16_t* label;
  const char* shortName;
};
// The order is relied on: CreateControls puts the first entry above the tag field and the rest
// below it, and ShowStored breaks the status line before the third.
constexpr Switch kSwitches[] = {
    {kSpamFolderId, u"UserSpamLocation", true, u"Move spam into the Junkwarden folder", "spam folder"},
    {kReportSpamId, u"UserAutoReportSpam", true, u"Report spam automatically", "spam reports"},
    {kReportHamHeadersId, u"UserAutoReportHamHeaders", true, u"Report the headers of messages that are not spam",
     "not-spam headers"},
    {kReportHamBodyId, u"UserAutoReportHamBody", false, u"Report the bodies of messages that are not spam",
     "not-spam bodies"},
};

// State shared by the window procedure and the helpers below. A nonzero openError means the
// settings were not opened, so nothing may read or write them; PageProc and ShowSettingsPage keep
// to this.
struct Page {
  HWND window = nullptr;
  ProductSettings settings;
  DWORD openError = 0;
} gPage;

HWND Item(int id) { return GetDlgItem(gPage.window, id); }

void SetStatus(const std::u16string& text) { SetWindowTextW(Item(kStatusId), text.c_str()); }

// What the settings store holds now, on the status line, so that it is seen as stored.
void ShowStored(const std::u16string& lead) {
  std::string text;
  // With nothing stored, the fallbacks give "Stored: spam folder on, spam reports on," then a line
  // break and "not-spam headers on, not-spam bodies off, tag [SPAM]."
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    const Switch& s = kSwitches[i];
    text += std::string(i == 0 ? "" : i == 2 ? ",\r\n" : ", ") + s.shortName +
            (gPage.settings.Switch(s.setting, s.fallback) ? " on" : " off");
  }
  text += ", tag " + gPage.settings.Tag();
  SetStatus(lead + u"Stored: " + zel::ToUtf16(text) + u".");
}

void ShowFriends() {
  std::u16string list;
  // One friend per line, or "(none)" when the list is empty.
  for (const std::u16string& f : gPage.settings.Friends()) list += (list.empty() ? u"" : u"\r\n") + f;
  SetWindowTextW(Item(kFriendsId), list.empty() ? u"(none)" : list.c_str());
}

void Load() {
  // Fills the controls from the store; it is called only after Open succeeded.
  for (const Switch& s : kSwitches)
    SendMessageW(Item(s.id), BM_SETCHECK, gPage.settings.Switch(s.setting, s.fallback) ? BST_CHECKED : BST_UNCHECKED, 0);
  SetWindowTextW(Item(kTagId), zel::ToUtf16(gPage.settings.Tag()).c_str());
  ShowFriends();
  ShowStored(u"");
}

// True when every value was stored.
bool Save() {
  std::u16string tag = TextOf(Item(kTagId));
  // An empty tag is refused before anything is written.
  if (tag.empty()) {
    SetStatus(u"The spam tag cannot be empty.");
    return false;
  }
  DWORD rc = 0;
  // Switches are written in table order, and writing stops at the first error. The switches before
  // it stay changed, and the tag is not written.
  for (const Switch& s : kSwitches)
    if (!rc) rc = gPage.settings.SetSwitch(s.setting, SendMessageW(Item(s.id), BM_GETCHECK, 0, 0) == BST_CHECKED);
  if (!rc) rc = gPage.settings.SetTag(zel::ToUtf8(tag));
  if (rc) SetStatus(u"The settings could not be saved (error " + zel::ToUtf16(std::to_string(rc)) + u").");
  else ShowStored(u"Saved. ");
  return rc == 0;
}

void AddFriend() {
  std::u16string address = TextOf(Item(kNewFriendId));
  size_t at = address.find(u'@');
  // A rough address check: one '@' that is neither first nor last, and no space. "a@b" passes;
  // "@b", "a@" and "a b@c" do not. Only the first '@' is looked at.
  if (at == 0 || at == std::u16string::npos || at + 1 == address.size() || address.find(u' ') != std::u16string::npos) {
    SetStatus(u"A friend is an e-mail address: name@domain.");
    return;
  }
  if (DWORD rc = gPage.settings.AddFriend(address)) {
    SetStatus(u"The friend could not be added (error " + zel::ToUtf16(std::to_string(rc)) + u").");
    return;
  }
  // On success the entry field is cleared and the list is read back from the store.
  SetWindowTextW(Item(kNewFriendId), u"");
  ShowFriends();
  SetStatus(u"Added " + address + u" to the friends.");
}

// For a child window the menu argument carries the control identifier that Item looks up.
HWND Child(HWND parent, const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int cx, int cy, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void CreateField(HWND parent, int x, int y, int cx, int id) {
  HWND field = Child(parent, u"Static", u"", SS_LEFT | WS_BORDER | WS_TABSTOP, x, y, cx, 22, id);
  // Subclasses the label with FieldProc. The procedure it replaces is kept from the first field
  // only, and FieldProc forwards to it for every field.
  WNDPROC previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc)));
  if (!gStaticProc) gStaticProc = previous;
}

void CreateControls(HWND window) {
  int y = 16;
  // The layout runs top to bottom, with y moving down past each row; the first switch sits above
  // the tag field.
  Child(window, u"BUTTON", kSwitches[0].label, BS_AUTOCHECKBOX | WS_TABSTOP, 16, y, 440, 22, kSwitches[0].id);
  y += 32;
  Child(window, u"Static", u"Spam tag:", SS_LEFT, 16, y + 2, 100, 20, 0);
  CreateField(window, 120, y, 200, kTagId);
  y += 36;
  for (size_t i = 1; i < std::size(kSwitches); ++i, y += 28)
    Child(window, u"BUTTON", kSwitches[i].label, BS_AUTOCHECKBOX | WS_TABSTOP, 16, y, 440, 22, kSwitches[i].id);
  y += 8;
  Child(window, u"Static", u"Friends:", SS_LEFT, 16, y, 100, 20, 0);
  Child(window, u"Static", u"", SS_LEFT, 120, y, 336, 80, kFriendsId);
  y += 88;
  Child(window, u"Static", u"New friend:", SS_LEFT, 16, y + 2, 100, 20, 0);
  CreateField(window, 120, y, 220, kNewFriendId);
  Child(window, u"BUTTON", u"Add friend", BS_PUSHBUTTON | WS_TABSTOP, 350, y - 2, 106, 26, kAddFriendId);
  y += 40;
  Child(window, u"Static", u"", SS_LEFT, 16, y, 440, 40, kStatusId);
  y += 48;
  Child(window, u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 140, y, 96, 28, IDOK);
  Child(window, u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 248, y, 96, 28, IDCANCEL);
  Child(window, u"BUTTON", u"Apply", BS_PUSHBUTTON | WS_TABSTOP, 356, y, 96, 28, kApplyId);
}

LRESULT CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Notifications other than clicks reach here, and so does every click once the settings
      // failed to open. OK and Cancel then close the page without saving.
      if (HIWORD(wParam) != BN_CLICKED || gPage.openError) {
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) DestroyWindow(hwnd);
        return 0;
      }
      switch (LOWORD(wParam)) {
        case IDOK:
          // OK closes the page only when every value was stored; Apply stores and keeps it open,
          // and Cancel closes without storing.
          if (Save()) DestroyWindow(hwnd);
          return 0;
        case IDCANCEL: DestroyWindow(hwnd); return 0;
        case kApplyId: Save(); return 0;
        case kAddFriendId: AddFriend(); return 0;
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Destroying the page ends the message loop in ShowSettingsPage.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int ShowSettingsPage() {
  // One settings page at a time: a second request brings the open one forward.
  if (HWND open = FindWindowW(kPageClass, nullptr)) {
    SetForegroundWindow(open);
    return 0;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PageProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kPageClass;
  if (!RegisterClassExW(&wc)) {
    std::fprintf(stderr, "CvShell: cannot register the window class (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  gPage.window = CreateWindowExW(0, kPageClass, kPageTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 80, 60, 480, 470,
                                 nullptr, nullptr, wc.hInstance, nullptr);
  if (!gPage.window) {
    std::fprintf(stderr, "CvShell: cannot create the settings window (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  // The controls are made before Open, so that a failure can be shown on the status line.
  CreateControls(gPage.window);
  gPage.openError = gPage.settings.Open();
  if (gPage.openError) {
    // Everything that edits or stores is disabled. OK and Cancel stay enabled, and then they only
    // close the page.
    for (int id : {kSpamFolderId, kTagId, kReportSpamId, kReportHamHeadersId, kReportHamBodyId, kNewFriendId, kAddFriendId,
                   kApplyId})
      EnableWindow(Item(id), FALSE);
    SetStatus(u"The product's settings cannot be opened through ZELSet.dll (error " +
              zel::ToUtf16(std::to_string(gPage.openError)) + u").");
  } else {
    Load();
  }
  ShowWindow(gPage.window, SW_SHOWNORMAL);
  SetForegroundWindow(gPage.window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

bool EqualsNoCase(const char* a, const char* b) {
  // Compares byte by byte after tolower, and is equal only when both strings end together, so a
  // prefix does not match.
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

int UnknownCommandLine(int argc, char** argv) {
  std::string line;
  // The arguments joined with single spaces, or "(none)" when there are none.
  for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
  if (line.empty()) line = "(none)";
  std::fprintf(stderr, "CvShell: unknown command line: %s (CvShell.exe /? shows the pages it opens)\n", line.c_str());
  std::u16string text = u"CvShell cannot open this command line:\r\n" + zel::ToUtf16(line) +
                        u"\r\n\r\nIt opens Junkwarden's settings with /open:8D6E2B44-4004-488d-A7A6-8B5CB377EE81::"
                        u"844EB7D6-2A65-4caa-8EF7-CDA2EFF9C602.";
  MessageBoxW(nullptr, text.c_str(), u"CvShell", MB_OK | MB_ICONERROR);
  // Exit code 2 for an unknown command line; 1 is used when the window cannot be made.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is given only when it is the sole argument. Anything but the page string goes to
  // UnknownCommandLine, and so does no argument at all.
  if (argc == 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && EqualsNoCase(argv[1], kSettingsPage)) return ShowSettingsPage();
  return UnknownCommandLine(argc, argv);
}
