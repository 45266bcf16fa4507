// The mail client: its main window with the menu bar, the toolbar, the folder tree and the
// message view of the shown folder, over the message store of the current identity. The
// same program is Outlook Express (msimn.exe) and Windows Mail (WinMail.exe); its file
// name says which.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "copy_to_clipboard.h"
#include "resource.h"
#include "win/commctrl.h"
#include "win/msoeapi.h"
#include "win/objbase.h"
#include "win/windows.h"

namespace {

constexpr const char16_t* kMainClass = u"Outlook Express Browser Class";
constexpr const char16_t* kViewClass = u"Outlook Express Message View";
constexpr const char16_t* kListClass = u"Outlook Express Message List";
constexpr const char16_t* kListViewClass = u"ATL:SysListView32";

// Control ids.
constexpr int kToolbarId = 2101;
constexpr int kMenuBarId = 2100;
constexpr int kTreeId = 2102;
constexpr int kViewId = 2103;
constexpr int kListId = 2104;
constexpr int kListViewId = 2105;

// Commands.
constexpr int kCmdExit = 40001;
constexpr int kCmdCopyMessage = 40124;
constexpr int kCmdIcons16x16 = 40501;  // .. 40504, in the order of kSizes
constexpr int kCmdRebuildToolbar = 40510;
constexpr int kCmdCustomizeToolbar = 40511;
constexpr int kCmdAbout = 40601;
// The toolbar's buttons.
constexpr int kCmdNewMail = 40200, kCmdReply = 40201, kCmdReplyAll = 40202, kCmdForward = 40203, kCmdPrint = 40204,
              kCmdDelete = 40205, kCmdSendRecv = 40206, kCmdAddresses = 40207, kCmdFind = 40208;
// The menu bar's buttons: one command per menu.
constexpr int kMenuFirst = 40700;

struct IconSize {
  int cx, cy, picture, hot;
};
constexpr IconSize kSizes[] = {{16, 16, IDB_TOOLBAR_16X16, IDB_TOOLBAR_16X16_HOT},
                               {22, 20, IDB_TOOLBAR_22X20, IDB_TOOLBAR_22X20_HOT},
                               {24, 24, IDB_TOOLBAR_24X24, IDB_TOOLBAR_24X24_HOT},
                               {16, 24, IDB_TOOLBAR_16X24, IDB_TOOLBAR_16X24_HOT}};

struct ToolButton {
  int command;
  const char16_t* text;
};
// Every button the toolbar can show, in the order of their pictures; the first
// kDefaultButtons are shown at first (and after a reset).
constexpr ToolButton kButtons[] = {{kCmdNewMail, u"Create Mail"}, {kCmdReply, u"Reply"},
                                   {kCmdReplyAll, u"Reply All"},  {kCmdForward, u"Forward"},
                                   {kCmdPrint, u"Print"},         {kCmdDelete, u"Delete"},
                                   {kCmdSendRecv, u"Send/Recv"},  {kCmdAddresses, u"Addresses"},
                                   {kCmdFind, u"Find"}};
constexpr int kButtonCount = sizeof kButtons / sizeof kButtons[0];
constexpr int kDefaultButtons = 8;

struct Client {
  HINSTANCE instance = nullptr;
  std::u16string product;  // "Outlook Express" or "Windows Mail"
  HWND main = nullptr, menuBar = nullptr, toolbar = nullptr, tree = nullptr;
  HWND view = nullptr, list = nullptr, listView = nullptr;
  std::vector<HMENU> menus;  // one per menu-bar button, in order
  int iconSize = 0;          // index into kSizes
  HIMAGELIST images = nullptr, hotImages = nullptr;
  IStoreNamespace* store = nullptr;
  IStoreFolder* folder = nullptr;  // the shown folder
  STOREFOLDERID shown = FOLDERID_INVALID;
  int hotMenu = -1;  // the menu-bar button chosen with the keyboard, -1 when none
  bool trace = false;
};
Client g;
WNDPROC gListViewBase = nullptr;  // SysListView32's procedure, under the superclass

// With ZEL_CLIENT_TRACE set, the client says on standard error what it asks of its
// menu bar, one line per question, so that a person (or a test) can follow its menu code.
void Trace(const char* what, WPARAM wParam, LRESULT answer) {
  if (g.trace) std::fprintf(stderr, "menubar %s %lu -> %ld\n", what, static_cast<unsigned long>(wParam), static_cast<long>(answer));
}
LRESULT AskMenuBar(const char* what, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = SendMessageW(g.menuBar, message, wParam, lParam);
  Trace(what, wParam, answer);
  return answer;
}

std::u16string Wide(const char* text) {
  if (!text || !*text) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  if (!out.empty()) out.pop_back();
  return out;
}

std::u16string Received(const FILETIME& ft) {
  // 100-nanosecond steps since 1601, shown in UTC.
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (ticks < 116444736000000000ULL) return {};
  time_t seconds = static_cast<time_t>((ticks - 116444736000000000ULL) / 10000000ULL);
  struct tm utc {};
  char text[32];
  if (!gmtime_r(&seconds, &utc) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc)) return {};
  return Wide(text);
}

// ---- the message list ----

void AddRow(const MESSAGEPROPS& props) {
  int row = static_cast<int>(SendMessageW(g.listView, LVM_GETITEMCOUNT, 0, 0));
  std::u16string from = Wide(props.pszDisplayFrom), subject = Wide(props.pszSubject), received = Received(props.ftReceived);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = row;
  item.pszText = from.data();
  item.lParam = static_cast<LPARAM>(props.dwMessageId);
  row = static_cast<int>(SendMessageW(g.listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return;
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = subject.data();
  SendMessageW(g.listView, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
  sub.iSubItem = 2;
  sub.pszText = received.data();
  SendMessageW(g.listView, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
}

bool Shown(MESSAGEID id) {
  int rows = static_cast<int>(SendMessageW(g.listView, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (SendMessageW(g.listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) &&
        static_cast<MESSAGEID>(item.lParam) == id)
      return true;
  }
  return false;
}

// The list view: the common list view with the store's new-message notice.
LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NEWMSGS && hwnd == g.listView && g.folder) {
    MESSAGEID id = static_cast<MESSAGEID>(wParam);
    MESSAGEPROPS props{};
    props.cbSize = sizeof props;
    if (!Shown(id) && g.folder->GetMessageProps(id, 0, &props) == S_OK) {
      AddRow(props);
      g.folder->FreeMessageProps(&props);
    }
    return 0;
  }
  return CallWindowProcW(gListViewBase, hwnd, message, wParam, lParam);
}

void FillList() {
  MESSAGEPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  for (HRESULT hr = g.folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &walk); hr == S_OK;
       hr = g.folder->GetNextMessage(walk, 0, &props)) {
    AddRow(props);
    g.folder->FreeMessageProps(&props);
  }
  if (walk) g.folder->GetMessageClose(walk);
}

void Layout();

void CloseFolder() {
  if (g.folder) {
    if (g.listView) g.folder->UnregisterNotification(0, g.listView);
    g.folder->Release();
    g.folder = nullptr;
  }
  if (g.view) DestroyWindow(g.view);
  g.view = g.list = g.listView = nullptr;
  g.shown = FOLDERID_INVALID;
}

// Shows a folder: a new message view with its list, filled from the store, and the list
// registered for the folder's new messages.
void ShowFolder(STOREFOLDERID id) {
  CloseFolder();
  if (!g.store || g.store->OpenFolder(id, 0, &g.folder) != S_OK) {
    g.folder = nullptr;
    return;
  }
  g.shown = id;
  g.view = CreateWindowExW(0, kViewClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, g.main,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kViewId)), g.instance, nullptr);
  g.list = CreateWindowExW(0, kListClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, g.view,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), g.instance, nullptr);
  g.listView = CreateWindowExW(0, kListViewClass, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0,
                               10, 10, g.list, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListViewId)), g.instance,
                               nullptr);
  SendMessageW(g.listView, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  const std::pair<const char16_t*, int> columns[] = {{u"From", 180}, {u"Subject", 320}, {u"Received", 130}};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<LPWSTR>(columns[i].first);
    column.cx = columns[i].second;
    column.iSubItem = i;
    SendMessageW(g.listView, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  FillList();
  g.folder->RegisterNotification(0, g.listView);
  FOLDERPROPS props{};
  props.cbSize = sizeof props;
  if (g.folder->GetFolderProps(0, &props) == S_OK)
    SetWindowTextW(g.main, (Wide(props.szName) + u" - " + g.product).c_str());
  Layout();
}

// The copy command: the selected message's text, as stored, on the clipboard.
void CopySelectedMessage() {
  if (!g.listView || !g.folder) return;
  int row = static_cast<int>(SendMessageW(g.listView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0) return;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(g.listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return;
  IStream* stream = nullptr;
  if (g.folder->OpenMessage(static_cast<MESSAGEID>(item.lParam), IID_IStream, reinterpret_cast<void**>(&stream)) != S_OK)
    return;
  std::string text;
  char chunk[8192];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) text.append(chunk, got);
  stream->Release();
  zel::host::CopyMessageToClipboard(g.main, text);
}

// ---- the folder tree ----

// A folder's item, the last below `under`.
HTREEITEM InsertFolder(HTREEITEM under, const FOLDERPROPS& props) {
  std::u16string name = Wide(props.szName);
  TVINSERTSTRUCTW insert{};
  insert.hParent = under;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = name.data();
  insert.item.lParam = static_cast<LPARAM>(props.dwFolderId);
  return reinterpret_cast<HTREEITEM>(SendMessageW(g.tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void AddFolders(STOREFOLDERID parent, HTREEITEM under, HTREEITEM& inbox) {
  FOLDERPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  std::vector<std::pair<STOREFOLDERID, HTREEITEM>> children;
  for (HRESULT hr = g.store->GetFirstSubFolder(parent, &props, &walk); hr == S_OK;
       hr = g.store->GetNextSubFolder(walk, &props)) {
    HTREEITEM item = InsertFolder(under, props);
    if (props.sfType == FOLDER_INBOX && !inbox) inbox = item;
    if (props.cSubFolders > 0) children.emplace_back(props.dwFolderId, item);
  }
  if (walk) g.store->GetSubFolderClose(walk);
  for (const auto& [id, item] : children) {
    AddFolders(id, item, inbox);
    SendMessageW(g.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
}

// ---- keeping up with the store ----

// Other programs and the add-ins change the store while the client shows it: a folder is
// made, messages are moved away. As the real client follows its store, this one looks again
// a few times a second: a folder that appeared is added to the tree (below its parent, which
// opens), and the rows of messages that left the shown folder go from the list.
constexpr UINT_PTR kStoreTimer = 1;
constexpr UINT kStoreTimerMillis = 250;

HTREEITEM TreeChildOf(HTREEITEM parent, STOREFOLDERID id) {
  for (HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(g.tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                   reinterpret_cast<LPARAM>(parent)));
       item; item = reinterpret_cast<HTREEITEM>(SendMessageW(g.tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                              reinterpret_cast<LPARAM>(item)))) {
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (SendMessageW(g.tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) && static_cast<STOREFOLDERID>(tv.lParam) == id)
      return item;
  }
  return nullptr;
}

void SyncTree(STOREFOLDERID parent, HTREEITEM under) {
  FOLDERPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  std::vector<STOREFOLDERID> ids;
  for (HRESULT hr = g.store->GetFirstSubFolder(parent, &props, &walk); hr == S_OK;
       hr = g.store->GetNextSubFolder(walk, &props))
    ids.push_back(props.dwFolderId);
  if (walk) g.store->GetSubFolderClose(walk);
  for (STOREFOLDERID id : ids) {
    if (HTREEITEM item = TreeChildOf(under, id)) {
      SyncTree(id, item);
      continue;
    }
    HTREEITEM item = g.store->GetFolderProps(id, 0, &props) == S_OK ? InsertFolder(under, props) : nullptr;
    if (!item) continue;
    HTREEITEM ignored = nullptr;
    AddFolders(id, item, ignored);
    if (under != TVI_ROOT) SendMessageW(g.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(under));
  }
}

void SyncList() {
  if (!g.folder || !g.listView) return;
  for (int row = static_cast<int>(SendMessageW(g.listView, LVM_GETITEMCOUNT, 0, 0)) - 1; row >= 0; --row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageW(g.listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) continue;
    MESSAGEPROPS props{};
    props.cbSize = sizeof props;
    HRESULT hr = g.folder->GetMessageProps(static_cast<MESSAGEID>(item.lParam), 0, &props);
    if (hr == S_OK) g.folder->FreeMessageProps(&props);
    else if (hr == E_INVALIDARG) SendMessageW(g.listView, LVM_DELETEITEM, row, 0);  // no longer in the folder
  }
}

// ---- the toolbar ----

void SetIconSize(int index) {
  const IconSize& size = kSizes[index];
  HIMAGELIST images = ImageList_Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, kButtonCount, 0);
  HIMAGELIST hot = ImageList_Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, kButtonCount, 0);
  for (auto [list, picture] : {std::pair{images, size.picture}, std::pair{hot, size.hot}}) {
    HBITMAP strip = static_cast<HBITMAP>(LoadImageW(g.instance, MAKEINTRESOURCEW(picture), IMAGE_BITMAP, 0, 0, 0));
    if (strip) {
      ImageList_AddMasked(list, strip, RGB(255, 0, 255));
      DeleteObject(strip);
    }
  }
  SendMessageW(g.toolbar, TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy));
  SendMessageW(g.toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  SendMessageW(g.toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot));
  if (g.images) ImageList_Destroy(g.images);
  if (g.hotImages) ImageList_Destroy(g.hotImages);
  g.images = images;
  g.hotImages = hot;
  g.iconSize = index;
  SendMessageW(g.toolbar, TB_AUTOSIZE, 0, 0);
}

TBBUTTON ButtonOf(int index) {
  TBBUTTON b{};
  b.iBitmap = index;
  b.idCommand = kButtons[index].command;
  b.fsState = TBSTATE_ENABLED;
  b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
  b.iString = reinterpret_cast<INT_PTR>(kButtons[index].text);
  return b;
}

void AddDefaultButtons() {
  TBBUTTON buttons[kDefaultButtons];
  for (int i = 0; i < kDefaultButtons; ++i) buttons[i] = ButtonOf(i);
  SendMessageW(g.toolbar, TB_ADDBUTTONSW, kDefaultButtons, reinterpret_cast<LPARAM>(buttons));
}

void CreateToolbar() {
  g.toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE | CCS_NODIVIDER |
                                  CCS_NOPARENTALIGN | CCS_NORESIZE,
                              0, 0, 10, 10, g.main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)),
                              g.instance, nullptr);
  SendMessageW(g.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  if (g.images) {  // a rebuilt toolbar gets lists of its own
    ImageList_Destroy(g.images);
    ImageList_Destroy(g.hotImages);
    g.images = g.hotImages = nullptr;
  }
  SetIconSize(g.iconSize);
  AddDefaultButtons();
}

// The toolbar's customisation: every button may go anywhere, and the dialog offers all.
LRESULT ToolbarNotify(NMHDR* header) {
  switch (header->code) {
    case TBN_BEGINADJUST:
    case TBN_ENDADJUST:
    case TBN_TOOLBARCHANGE:
      return 0;
    case TBN_INITCUSTOMIZE:
      return TBNRF_HIDEHELP;
    case TBN_QUERYINSERT:
    case TBN_QUERYDELETE:
      return TRUE;
    case TBN_GETBUTTONINFOW: {
      auto* nm = reinterpret_cast<NMTOOLBARW*>(header);
      if (nm->iItem < 0 || nm->iItem >= kButtonCount) return FALSE;
      nm->tbButton = ButtonOf(nm->iItem);
      if (nm->pszText && nm->cchText > 0) {
        std::u16string text = kButtons[nm->iItem].text;
        text.resize(std::min<size_t>(text.size(), nm->cchText - 1));
        std::copy(text.begin(), text.end(), nm->pszText);
        nm->pszText[text.size()] = u'\0';
      }
      return TRUE;
    }
    case TBN_RESET: {
      while (SendMessageW(g.toolbar, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageW(g.toolbar, TB_DELETEBUTTON, 0, 0);
      AddDefaultButtons();
      return 0;
    }
  }
  return 0;
}

// ---- the menu bar ----

void CreateMenuBar() {
  g.menuBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"Menu Bar",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                                  CCS_NORESIZE,
                              0, 0, 10, 10, g.main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMenuBarId)),
                              g.instance, nullptr);
  SendMessageW(g.menuBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(g.menuBar, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  auto menu = [](std::initializer_list<std::pair<int, const char16_t*>> items) {
    HMENU m = CreatePopupMenu();
    for (const auto& [command, text] : items)
      AppendMenuW(m, command ? MF_STRING : MF_SEPARATOR, command, text);
    return m;
  };
  g.menus = {menu({{kCmdExit, u"E&xit"}}),
             menu({{kCmdCopyMessage, u"&Copy"}}),
             menu({{kCmdIcons16x16, u"Toolbar Icons 16 x 16"},
                   {kCmdIcons16x16 + 1, u"Toolbar Icons 22 x 20"},
                   {kCmdIcons16x16 + 2, u"Toolbar Icons 24 x 24"},
                   {kCmdIcons16x16 + 3, u"Toolbar Icons 16 x 24"},
                   {0, nullptr},
                   {kCmdRebuildToolbar, u"&Rebuild Toolbar"},
                   {kCmdCustomizeToolbar, u"&Customize Toolbar..."}}),
             menu({{kCmdSendRecv, u"Send and Receive"}, {kCmdAddresses, u"Address &Book..."}}),
             menu({{kCmdNewMail, u"&New Message"}, {kCmdReply, u"&Reply to Sender"}, {kCmdForward, u"&Forward"}}),
             menu({{kCmdAbout, u"&About"}})};
  const char16_t* titles[] = {u"&File", u"&Edit", u"&View", u"&Tools", u"&Message", u"&Help"};
  TBBUTTON buttons[6]{};
  for (int i = 0; i < 6; ++i) {
    buttons[i].iBitmap = I_IMAGENONE;
    buttons[i].idCommand = kMenuFirst + i;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = BTNS_DROPDOWN | BTNS_AUTOSIZE;
    buttons[i].dwData = static_cast<DWORD_PTR>(i + 1);  // which menu, 0 is none
    buttons[i].iString = reinterpret_cast<INT_PTR>(titles[i]);
  }
  SendMessageW(g.menuBar, TB_ADDBUTTONSW, 6, reinterpret_cast<LPARAM>(buttons));
}

constexpr UINT kKeyF10 = 0x79;  // VK_F10

// The neighbour of a menu-bar button that the keyboard moves to (step -1 or 1), the bar
// asked about each button as it goes: the next one shown. One that is not enabled is
// chosen too, as a menu bar highlights a grayed menu, but its menu does not open; `enabled`
// tells which it is.
int Neighbour(int from, int step, bool* enabled = nullptr) {
  int count = static_cast<int>(SendMessageW(g.menuBar, TB_BUTTONCOUNT, 0, 0));
  for (int tries = 0; tries < count; ++tries) {
    int next = (from + step * (tries + 1) + count * 2) % count;
    TBBUTTON button{};
    if (!SendMessageW(g.menuBar, TB_GETBUTTON, next, reinterpret_cast<LPARAM>(&button))) continue;
    if (AskMenuBar("TB_COMMANDTOINDEX", TB_COMMANDTOINDEX, button.idCommand, 0) != next) continue;
    LRESULT state = AskMenuBar("TB_GETSTATE", TB_GETSTATE, button.idCommand, 0);
    if (state == -1 || (state & TBSTATE_HIDDEN)) continue;
    if (enabled) *enabled = (state & TBSTATE_ENABLED) != 0;
    return next;
  }
  if (enabled) *enabled = false;
  return from;
}

int CommandAt(int index) {
  TBBUTTON button{};
  return SendMessageW(g.menuBar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&button)) ? button.idCommand : 0;
}

// While a menu of the bar is open, Left and Right close it and move to the neighbour: the
// menu itself ignores them, so the bar watches the menu's messages.
int gMenuMove = 0;
LRESULT CALLBACK MenuKeys(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_MENU && msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT)) {
    gMenuMove = msg->wParam == VK_RIGHT ? 1 : -1;
    SendMessageW(g.main, WM_CANCELMODE, 0, 0);
    return TRUE;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Opens the menu of a menu-bar button below it; Left or Right in it go on to the
// neighbour's. The bar describes its button (a button added by someone else has no menu
// of ours, and opens nothing here; nor does one that is not enabled). Answers the button
// that the keyboard moved to and whose menu did not open, -1 when a menu simply closed.
int OpenMenu(int command) {
  for (;;) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_LPARAM | TBIF_STATE | TBIF_COMMAND;
    LRESULT index = AskMenuBar("TB_GETBUTTONINFOW", TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
    if (index < 0) return -1;
    if (info.lParam < 1 || info.lParam > g.menus.size() || !(info.fsState & TBSTATE_ENABLED)) return -1;
    index = AskMenuBar("TB_COMMANDTOINDEX", TB_COMMANDTOINDEX, command, 0);
    RECT rect{};
    SendMessageW(g.menuBar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect));
    POINT below{rect.left, rect.bottom};
    ClientToScreen(g.menuBar, &below);
    SendMessageW(g.menuBar, TB_PRESSBUTTON, command, TRUE);
    gMenuMove = 0;
    HHOOK keys = SetWindowsHookExW(WH_MSGFILTER, MenuKeys, nullptr, GetCurrentThreadId());
    TrackPopupMenu(g.menus[info.lParam - 1], TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, below.x, below.y, 0, g.main,
                   nullptr);
    if (keys) UnhookWindowsHookEx(keys);
    if (!IsWindow(g.menuBar)) return -1;
    SendMessageW(g.menuBar, TB_PRESSBUTTON, command, FALSE);
    if (!gMenuMove) return -1;
    bool enabled = false;
    int next = Neighbour(static_cast<int>(index), gMenuMove, &enabled);
    if (!enabled) return next;
    command = CommandAt(next);
  }
}

// The keyboard on the menu bar: F10 makes the first menu the chosen one, Left and Right
// move to the neighbour, Down or Return opens the chosen one, Escape leaves.
bool MenuBarKey(UINT key) {
  int count = static_cast<int>(SendMessageW(g.menuBar, TB_BUTTONCOUNT, 0, 0));
  if (count <= 0) return false;
  if (key == kKeyF10) {
    g.hotMenu = g.hotMenu < 0 ? 0 : -1;
    return true;
  }
  if (g.hotMenu < 0) return false;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      g.hotMenu = Neighbour(g.hotMenu, key == VK_RIGHT ? 1 : -1);
      return true;
    case VK_DOWN:
    case VK_RETURN: {
      int command = CommandAt(g.hotMenu);
      g.hotMenu = command ? OpenMenu(command) : -1;
      return true;
    }
    case VK_ESCAPE:
      g.hotMenu = -1;
      return true;
  }
  return false;
}

// ---- the main window ----

void Layout() {
  RECT client{};
  GetClientRect(g.main, &client);
  int width = client.right, height = client.bottom;
  int y = 0;
  if (g.menuBar) {
    MoveWindow(g.menuBar, 0, y, width, 24, TRUE);
    y += 24;
  }
  int toolbarHeight = kSizes[g.iconSize].cy + 24;
  if (g.toolbar) {
    MoveWindow(g.toolbar, 0, y, width, toolbarHeight, TRUE);
    y += toolbarHeight;
  }
  int treeWidth = width / 4;
  if (g.tree) MoveWindow(g.tree, 0, y, treeWidth, height - y, TRUE);
  if (g.view) {
    MoveWindow(g.view, treeWidth, y, width - treeWidth, height - y, TRUE);
    MoveWindow(g.list, 0, 0, width - treeWidth, height - y, TRUE);
    MoveWindow(g.listView, 0, 0, width - treeWidth, height - y, TRUE);
  }
}

void Command(int command) {
  switch (command) {
    case kCmdExit:
      PostMessageW(g.main, WM_CLOSE, 0, 0);
      break;
    case kCmdCopyMessage:
      CopySelectedMessage();
      break;
    case kCmdIcons16x16:
    case kCmdIcons16x16 + 1:
    case kCmdIcons16x16 + 2:
    case kCmdIcons16x16 + 3:
      SetIconSize(command - kCmdIcons16x16);
      Layout();
      break;
    case kCmdRebuildToolbar:
      DestroyWindow(g.toolbar);
      CreateToolbar();
      Layout();
      break;
    case kCmdCustomizeToolbar:
      SendMessageW(g.toolbar, TB_CUSTOMIZE, 0, 0);
      SetFocus(g.main);  // the keyboard comes back from the dialog
      break;
  }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam != kStoreTimer) break;
      if (g.store && g.tree) SyncTree(FOLDERID_ROOT, TVI_ROOT);
      SyncList();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == g.menuBar && header->code == TBN_DROPDOWN) {
        g.hotMenu = OpenMenu(reinterpret_cast<NMTOOLBARW*>(lParam)->iItem);
        return TBDDRET_DEFAULT;
      }
      if (header->hwndFrom == g.toolbar) return ToolbarNotify(header);
      if (header->hwndFrom == g.tree && header->code == TVN_SELCHANGEDW) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
        if (nm->itemNew.hItem) ShowFolder(static_cast<STOREFOLDERID>(nm->itemNew.lParam));
        return 0;
      }
      return 0;
    }
    case WM_DESTROY:
      CloseFolder();
      if (g.store) {
        g.store->Release();
        g.store = nullptr;
      }
      for (HMENU menu : g.menus) DestroyMenu(menu);
      g.menus.clear();
      g.menuBar = g.toolbar = g.tree = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterClasses() {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = g.instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainClass;
  if (!RegisterClassExW(&wc)) return false;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kViewClass;
  if (!RegisterClassExW(&wc)) return false;
  wc.lpszClassName = kListClass;
  if (!RegisterClassExW(&wc)) return false;
  // The list view is a superclass of the common list view.
  WNDCLASSEXW base{sizeof base};
  if (!GetClassInfoExW(nullptr, WC_LISTVIEWW, &base)) return false;
  gListViewBase = base.lpfnWndProc;
  base.cbSize = sizeof base;
  base.lpfnWndProc = ListViewProc;
  base.hInstance = g.instance;
  base.lpszClassName = kListViewClass;
  return RegisterClassExW(&base) != 0;
}

std::u16string ModuleName() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string name(path, n);
  size_t slash = name.find_last_of(u"\\/");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// Outlook Express belongs to Windows XP, Windows Mail to Windows Vista: on another
// version of Windows the client says so, and runs anyway.
void CheckWindowsVersion(bool windowsMail) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return;
  DWORD major = windowsMail ? 6 : 5, minor = windowsMail ? 0 : 1;
  if (version.dwMajorVersion != major || version.dwMinorVersion != minor)
    std::fprintf(stderr, "note: this client belongs to Windows %s (NT %lu.%lu); the machine is NT %lu.%lu\n",
                 windowsMail ? "Vista" : "XP", static_cast<unsigned long>(major), static_cast<unsigned long>(minor),
                 static_cast<unsigned long>(version.dwMajorVersion), static_cast<unsigned long>(version.dwMinorVersion));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::printf(
          "usage: msimn.exe | WinMail.exe\n"
          "  The mail client: its folders and messages from the store of the current identity.\n"
          "  Driven through the desktop (zel-desktop); closes with File > Exit or Alt+F4.\n"
          "  ZEL_CLIENT_TRACE=1 prints what the menu-bar code asks the menu bar.\n");
      return 0;
    }
  }
  g.trace = getenv("ZEL_CLIENT_TRACE") && *getenv("ZEL_CLIENT_TRACE");
  g.instance = GetModuleHandleW(nullptr);
  std::u16string name = ModuleName();
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  bool windowsMail = name == u"winmail.exe";
  g.product = windowsMail ? u"Windows Mail" : u"Outlook Express";
  CheckWindowsVersion(windowsMail);

  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  if (!RegisterClasses()) {
    std::fprintf(stderr, "cannot register the window classes (error %lu)\n", static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fprintf(stderr, "cannot start COM\n");
    return 1;
  }
  HRESULT hr = CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                                reinterpret_cast<void**>(&g.store));
  if (SUCCEEDED(hr)) hr = g.store->Initialize(nullptr, 0);
  if (FAILED(hr)) {
    std::fprintf(stderr, "cannot open the message store (0x%08lx)\n", static_cast<unsigned long>(hr));
    if (g.store) g.store->Release();
    CoUninitialize();
    return 1;
  }

  g.main = CreateWindowExW(0, kMainClass, (u"Inbox - " + g.product).c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 900, 600,
                           nullptr, nullptr, g.instance, nullptr);
  if (!g.main) {
    std::fprintf(stderr, "cannot create the main window\n");
    g.store->Release();
    CoUninitialize();
    return 1;
  }
  CreateMenuBar();
  CreateToolbar();
  g.tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                           0, 0, 10, 10, g.main, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTreeId)), g.instance,
                           nullptr);
  HTREEITEM inbox = nullptr;
  AddFolders(FOLDERID_ROOT, TVI_ROOT, inbox);
  Layout();
  ShowWindow(g.main, SW_SHOWNORMAL);
  SetFocus(g.main);
  if (inbox) SendMessageW(g.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(inbox));
  SetTimer(g.main, kStoreTimer, kStoreTimerMillis, nullptr);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The menu bar has the keyboard first, whichever window has the focus.
    if (msg.message == WM_KEYDOWN && MenuBarKey(static_cast<UINT>(msg.wParam))) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (HIMAGELIST list : {g.images, g.hotImages})
    if (list) ImageList_Destroy(list);
  CoUninitialize();
  return 0;
}
