// The common controls: toolbar messages and notifications, image-list counts, list-view
// states; the clipboard; a pop-up menu's choice with TPM_RETURNCMD.
#include <cstring>
#include <string>

#include "conformance.h"
#include "win/commctrl.h"

using conformance::Pump;

namespace {

// Each entry ends in a comma; checks clear this before each step whose notifications they compare.
std::string gNotes;  // what the parent heard from its controls

// WM_COMMAND and the two notifications are only recorded; every message, recorded or not, then
// goes on to DefWindowProcW, except TBN_DROPDOWN, which answers TBDDRET_DEFAULT. The list-view
// entry shows the item index and its LVIS_SELECTED bit, which is 2.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) gNotes += "command" + std::to_string(LOWORD(wParam)) + ",";
  if (message == WM_NOTIFY) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == TBN_DROPDOWN) {
      gNotes += "dropdown" + std::to_string(reinterpret_cast<NMTOOLBARW*>(lParam)->iItem) + ",";
      return TBDDRET_DEFAULT;
    }
    if (header->code == LVN_ITEMCHANGED) {
      NMLISTVIEW* change = reinterpret_cast<NMLISTVIEW*>(lParam);
      if (change->uChanged & LVIF_STATE)
        gNotes += "changed" + std::to_string(change->iItem) + ":" + std::to_string(change->uNewState & LVIS_SELECTED) + ",";
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The static flag makes the first call alone initialize the bar and list-view classes and register
// the parent class. The window is made without WS_VISIBLE.
HWND MakeParent() {
  static bool registered = false;
  if (!registered) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    conformance::RegisterWindowClass(W("ZelConformanceParent"), ParentProc);
    registered = true;
  }
  return CreateWindowExW(0, W("ZelConformanceParent"), W(""), WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, NULL, NULL,
                         GetModuleHandleW(NULL), NULL);
}

// TB_GETITEMRECT takes a button index, not a command ID. The mouse messages are sent straight to
// the toolbar at the button's centre, and Pump then dispatches whatever the click posted.
void Click(HWND toolbar, int index) {
  RECT rect;
  SendMessageW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
  LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageW(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(toolbar, WM_LBUTTONUP, 0, at);
  Pump();
}

}  // namespace

CONFORMANCE_CHECK(toolbar_buttons) {
  HWND parent = MakeParent();
  HWND toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, W(""), WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT, 0, 0, 300, 30,
                                 parent, reinterpret_cast<HMENU>(50), GetModuleHandleW(NULL), NULL);
  // The toolbar is told the TBBUTTON size before any button is added.
  SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  TBBUTTON buttons[3] = {};
  for (int i = 0; i < 3; ++i) {
    buttons[i].iBitmap = I_IMAGENONE;
    buttons[i].idCommand = 100 + i;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = i == 2 ? BTNS_DROPDOWN : BTNS_BUTTON;
  }
  // The buttons end up as command 100, a separator with ID 0, and the drop-down 102 at index 2.
  buttons[1].fsStyle = BTNS_SEP;
  buttons[1].idCommand = 0;
  check.Expect("add", SendMessageW(toolbar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons)), 1);
  check.Expect("count", SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 3);
  check.Expect("index-of-102", SendMessageW(toolbar, TB_COMMANDTOINDEX, 102, 0), 2);
  check.Expect("index-of-missing", SendMessageW(toolbar, TB_COMMANDTOINDEX, 999, 0), -1);
  TBBUTTON got = {};
  SendMessageW(toolbar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&got));
  check.Expect("button-2-command", got.idCommand, 102);
  check.Expect("button-2-style", got.fsStyle, BTNS_DROPDOWN);
  SendMessageW(toolbar, TB_ENABLEBUTTON, 100, FALSE);
  check.Expect("disabled-state", SendMessageW(toolbar, TB_GETSTATE, 100, 0) & TBSTATE_ENABLED, 0);
  SendMessageW(toolbar, TB_ENABLEBUTTON, 100, TRUE);
  check.Expect("enabled", SendMessageW(toolbar, TB_ISBUTTONENABLED, 100, 0) != 0, 1);
  gNotes.clear();
  // A plain button should produce WM_COMMAND 100. The drop-down at index 2 should produce only
  // TBN_DROPDOWN, whose iItem is its command ID 102, and no command.
  Click(toolbar, 0);
  Click(toolbar, 2);
  check.ExpectText("notifications", gNotes, "command100,dropdown102,");
  // The aggregate fills iBitmap, idCommand, fsState and fsStyle.
  TBBUTTON inserted = {I_IMAGENONE, 103, TBSTATE_ENABLED, BTNS_BUTTON};
  SendMessageW(toolbar, TB_INSERTBUTTONW, 0, reinterpret_cast<LPARAM>(&inserted));
  // Inserting at index 0 shifts 102 from index 2 to 3 and raises the count to 4; deleting index 0,
  // the inserted 103, brings the count back to 3.
  check.Expect("index-after-insert", SendMessageW(toolbar, TB_COMMANDTOINDEX, 102, 0), 3);
  check.Expect("delete", SendMessageW(toolbar, TB_DELETEBUTTON, 0, 0), 1);
  check.Expect("count-after-delete", SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 3);
  DestroyWindow(parent);
}

CONFORMANCE_CHECK(image_list_counts) {
  // Starts with room for no images and grows by 4.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 4);
  check.Expect("created", list != NULL, 1);
  check.Expect("count-new", ImageList_GetImageCount(list), 0);
  // The count can be set directly, both up to 5 and down to 2, without adding images.
  check.Expect("set-count", ImageList_SetImageCount(list, 5), 1);
  check.Expect("count-set", ImageList_GetImageCount(list), 5);
  ImageList_SetImageCount(list, 2);
  check.Expect("count-shrunk", ImageList_GetImageCount(list), 2);
  // Adding a null bitmap fails with -1 and leaves the count alone.
  check.Expect("add-null", ImageList_Add(list, NULL, NULL), -1);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  check.Expect("icon-width", cx, 16);
  check.Expect("icon-height", cy, 16);
  check.Expect("destroy", ImageList_Destroy(list), 1);
}

CONFORMANCE_CHECK(list_view_states) {
  HWND parent = MakeParent();
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, W(""), WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 200, parent,
                              reinterpret_cast<HMENU>(60), GetModuleHandleW(NULL), NULL);
  LVCOLUMNW column = {};
  column.mask = LVCF_WIDTH;
  column.cx = 100;
  // A report view gets one 100-pixel column before rows go in.
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 4; ++i) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    WCHAR text[] = W("row");
    item.pszText = text;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  check.Expect("count", SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
  gNotes.clear();
  LVITEMW state = {};
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  // Rows 1 and 3 are selected by message; the expected string needs each change to arrive as its
  // own LVN_ITEMCHANGED with selected bit 2.
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&state));
  check.ExpectText("notified", gNotes, "changed1:2,changed3:2,");
  check.Expect("selected-count", SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  // A start of -1 searches from the first row; any other start index is itself excluded, so from 1
  // the next is 3, and from 3 none is left.
  check.Expect("first-selected", SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 1);
  check.Expect("next-selected", SendMessageW(list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), 3);
  check.Expect("no-more", SendMessageW(list, LVM_GETNEXTITEM, 3, LVNI_SELECTED), -1);
  check.Expect("state-1", SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
  state.state = 0;
  gNotes.clear();
  // stateMask is still LVIS_SELECTED, so a zero state clears that one bit on every row.
  SendMessageW(list, LVM_SETITEMSTATE, -1, reinterpret_cast<LPARAM>(&state));  // every row
  check.Expect("cleared-count", SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  check.Expect("state-1-cleared", SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), 0);
  DestroyWindow(parent);
}

// The rfc822 format is registered once, by name in any case; data set on an open,
// emptied clipboard is there for the next reader; nothing is read from a closed one.
CONFORMANCE_CHECK(clipboard) {
  HWND owner = MakeParent();
  UINT format = RegisterClipboardFormatW(W("Internet Message (rfc822/rfc1522)"));
  check.Expect("registered", format >= 0xC000 && format <= 0xFFFF, 1);
  check.Expect("same-format", RegisterClipboardFormatW(W("internet message (RFC822/rfc1522)")) == format, 1);
  SetLastError(0);
  // Reading is tried before any OpenClipboard, so no data may come back.
  check.Expect("read-closed", GetClipboardData(format) == NULL, 1);
  check.Expect("open", OpenClipboard(owner), 1);
  check.Expect("empty", EmptyClipboard(), 1);
  check.Expect("owner", GetClipboardOwner() == owner, 1);
  const char text[] = "Subject: hello\r\n\r\nbody\r\n";
  // sizeof text counts the terminator, so the copy read back can be compared with strcmp.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(memory), text, sizeof text);
  GlobalUnlock(memory);
  check.Expect("set", SetClipboardData(format, memory) == memory, 1);
  check.Expect("close", CloseClipboard(), 1);
  check.Expect("available", IsClipboardFormatAvailable(format), 1);
  // The clipboard can be opened with no owner window for reading.
  check.Expect("reopen", OpenClipboard(NULL), 1);
  HGLOBAL back = GetClipboardData(format);
  const char* data = static_cast<const char*>(GlobalLock(back));
  check.Expect("same-text", data && std::strcmp(data, text) == 0, 1);
  GlobalUnlock(back);
  // Emptying while open removes the data, so after closing the format is no longer available.
  EmptyClipboard();
  CloseClipboard();
  check.Expect("gone", IsClipboardFormatAvailable(format), 0);
  DestroyWindow(owner);
}

// TPM_RETURNCMD answers with the chosen command instead of posting WM_COMMAND; Escape
// answers 0. The keys are queued before the menu opens: the menu's loop takes them, and
// the separator is passed over.
CONFORMANCE_CHECK(popup_menu_returncmd) {
  HWND owner = MakeParent();
  // Messages already queued for the new window are drained so that they do not reach the menu's
  // loop ahead of the keys.
  Pump();
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 50001, W("First"));
  AppendMenuW(menu, MF_SEPARATOR, 0, NULL);
  AppendMenuW(menu, MF_STRING, 50002, W("Second"));
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 50003, W("Grayed"));
  check.Expect("items", GetMenuItemCount(menu), 4);
  // The first Down lights First, and the second passes over the separator to Second, so Return
  // chooses 50002; the grayed item after it is never reached.
  PostMessageW(owner, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(owner, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(owner, WM_KEYDOWN, VK_RETURN, 0);
  gNotes.clear();
  BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, 10, 10, 0, owner, NULL);
  // Pump would dispatch any WM_COMMAND posted to the owner, which ParentProc would record, so an
  // empty gNotes shows that none was posted.
  Pump();
  check.Expect("chosen", chosen, 50002);
  check.ExpectText("no-command-posted", gNotes, "");
  PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 0);
  // A lone Escape closes the menu with no choice, answered as 0.
  check.Expect("escape", TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, NULL), 0);
  DestroyMenu(menu);
  DestroyWindow(owner);
}
