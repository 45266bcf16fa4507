// The host's windows played by the test process, and the user's side of the clipboard.
#include "host_fixture.h"

#include <cstring>

#include "copy_to_clipboard.h"

namespace zel::plugintest {
namespace {

// The class names the add-in looks for, nested in this order: main window, message view, message
// list.
constexpr const char16_t* kMainClass = u"Outlook Express Browser Class";
constexpr const char16_t* kViewClass = u"Outlook Express Message View";
constexpr const char16_t* kListClass = u"Outlook Express Message List";
// The one WM_COMMAND identifier MainProc answers itself; every other message goes on to the
// class's own procedure.
constexpr int kCopyCommand = 40124;

// The id travels in the HMENU slot, as Windows takes a child window's control id, so GetDlgItem on
// the parent finds it.
HWND Child(const char16_t* cls, HWND parent, int id, DWORD style = 0) {
  return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 300, 200, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace

// The main window gets its procedure by subclassing, so another fixture's registration of
// the same class does no harm.
void RegisterHostClass(const char16_t* name) {
  WNDCLASSEXW wc{sizeof wc};
  // A class already in the process is left as it is, so several fixtures and tests can call this
  // in any order.
  if (GetClassInfoExW(nullptr, name, &wc)) return;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

void RegisterListViewClass(const char16_t* name) {
  WNDCLASSEXW wc{sizeof wc};
  if (GetClassInfoExW(nullptr, name, &wc)) return;
  // The superclass copies the common list view's procedure and extra bytes; without that class
  // nothing is registered and the later CreateWindowExW fails.
  if (!GetClassInfoExW(nullptr, WC_LISTVIEWW, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.hInstance = nullptr;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

OEHost::OEHost(const char16_t* listViewClass) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  // Must precede RegisterListViewClass, which copies WC_LISTVIEWW and gives up when it is not
  // registered yet.
  InitCommonControlsEx(&icc);
  for (const char16_t* cls : {kMainClass, kViewClass, kListClass}) RegisterHostClass(cls);
  RegisterListViewClass(listViewClass);  // the common list view itself is there already
  main_ = CreateWindowExW(0, kMainClass, u"Inbox - Outlook Express", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                          nullptr, nullptr, nullptr);
  // Stored before the subclass is installed, because MainProc reads it for every message it gets.
  SetWindowLongPtrW(main_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // baseProc_ receives the procedure the window had until now, the class's DefWindowProcW, so
  // unanswered messages still reach it.
  baseProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OEHost::MainProc)));
  view_ = Child(kViewClass, main_, 2103);
  list_ = Child(kListClass, view_, 2104);
  listView_ = Child(listViewClass, list_, 2105, LVS_REPORT | LVS_SHOWSELALWAYS);
}

OEHost::~OEHost() {
  // Destroying the main window also destroys the view, list and list view below it.
  if (main_) DestroyWindow(main_);
}

LRESULT CALLBACK OEHost::MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<OEHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_COMMAND && LOWORD(wParam) == kCopyCommand) {
    self->AnswerCopy(wParam, lParam);
    return 0;
  }
  return CallWindowProcW(self->baseProc_, hwnd, message, wParam, lParam);
}

// As the client answers: the first selected row's message, if it has one.
void OEHost::AnswerCopy(WPARAM wParam, LPARAM lParam) {
  // The row stays -1 unless a selected row's message reaches the clipboard.
  Copy copy{wParam, lParam, GetFocus(), -1};
  // Starting at -1 searches from the first row; the result is -1 when nothing is selected.
  int row = static_cast<int>(SendMessageW(listView_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (row >= 0 && SendMessageW(listView_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) {
    // item.lParam is the index into messages_ that AddRow stored; at() throws if it is out of
    // range.
    const auto& message = messages_.at(static_cast<size_t>(item.lParam));
    if (message && zel::host::CopyMessageToClipboard(main_, *message)) copy.row = row;
  }
  // Every command is recorded, including those that copied nothing.
  copies_.push_back(copy);
}

int OEHost::AddRow(std::optional<std::string> message) {
  messages_.push_back(std::move(message));
  // Only the last digit of the count labels the row, so the 12th row reads "message 2"; rows are
  // told apart by item data, never by text.
  std::u16string text = u"message " + std::u16string(1, static_cast<char16_t>(u'0' + messages_.size() % 10));
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // Inserting at the current count puts the row at the end; the control's return value is the
  // index actually used.
  item.iItem = static_cast<int>(SendMessageW(listView_, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = text.data();
  item.lParam = static_cast<LPARAM>(messages_.size() - 1);
  return static_cast<int>(SendMessageW(listView_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void OEHost::Select(const std::vector<int>& rows) {
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // Index -1 applies the state to every row; with state 0 this clears all selection and focus.
  SendMessageW(listView_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  for (int row : rows) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(listView_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
}

std::vector<int> OEHost::SelectedRows() const {
  std::vector<int> rows;
  int count = static_cast<int>(SendMessageW(listView_, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    if (SendMessageW(listView_, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED)
      rows.push_back(row);
  return rows;
}

int OEHost::FocusedRow() const {
  return static_cast<int>(SendMessageW(listView_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

bool SetClipboard(const ClipboardContents& contents) {
  if (!OpenClipboard(nullptr)) return false;
  bool set = EmptyClipboard() != FALSE;
  for (const auto& [format, bytes] : contents) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) {
      std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
      GlobalUnlock(block);
    }
    // On success the clipboard owns the block; on failure it is freed here and the result is
    // false, but the remaining formats are still set.
    if (!SetClipboardData(format, block)) {
      GlobalFree(block);
      set = false;
    }
  }
  CloseClipboard();
  return set;
}

ClipboardContents ReadClipboard() {
  ClipboardContents contents;
  if (!OpenClipboard(nullptr)) return contents;
  // Enumeration starts from 0 and ends when it returns 0; it works only while the clipboard is
  // open.
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
    HANDLE block = GetClipboardData(format);
    std::string bytes;
    // A null handle or a block of size zero gives an empty string for that format, which is still
    // listed.
    if (block && GlobalSize(block)) {
      bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
      GlobalUnlock(block);
    }
    contents.emplace_back(format, bytes);
  }
  CloseClipboard();
  return contents;
}

}  // namespace zel::plugintest
