// The test-made host for the menu-bar entry, and the person who answers the add-in's menu.
#include "menubar_host.h"

#include <chrono>

#include "OEMessageStore.h"
#include "ZelLog.h"
#include "ZelResources.h"

namespace zel::menubartest {
namespace {

using namespace zel::desktop;

// Every message that reached HostBarProc or HostMainProc, in arrival order; SetUp and ForgetHeard
// clear it, and HeardOf filters it by message.
std::vector<Heard> gHeard;
// The main window's procedure saved by MakeHost before HostMainProc replaced it; every message
// except WM_NOTIFY goes on to it.
WNDPROC gClassProc = nullptr;  // below the host's menu-bar code
// The toolbar's own procedure, saved by MakeHost before HostBarProc replaced it.
WNDPROC gToolbarProc = nullptr;

// The host's own procedure of its menu bar: the toolbar's, with an ear.
LRESULT CALLBACK HostBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recording comes before forwarding, so a message the add-in passes down to this procedure shows
  // up in gHeard, which is how tests tell whether the host heard it.
  gHeard.push_back({hwnd, message, wParam, lParam});
  return CallWindowProcW(gToolbarProc, hwnd, message, wParam, lParam);
}

// The host's menu-bar code, as the mail client's: a pressed drop-down button is described
// by the bar (TB_GETBUTTONINFOW), and a button with no menu of the host's opens nothing.
LRESULT CALLBACK HostMainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  gHeard.push_back({hwnd, message, wParam, lParam});
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // As the client does, the host asks the bar to describe the pressed button; the answer is
    // thrown away, and TBDDRET_DEFAULT lets no menu of the host's open.
    if (header->code == TBN_DROPDOWN) {
      TBBUTTONINFOW info{};
      info.cbSize = sizeof info;
      info.dwMask = TBIF_LPARAM | TBIF_STATE | TBIF_COMMAND;
      SendMessageW(header->hwndFrom, TB_GETBUTTONINFOW, reinterpret_cast<NMTOOLBARW*>(lParam)->iItem,
                   reinterpret_cast<LPARAM>(&info));
      return TBDDRET_DEFAULT;
    }
    // Other notifications get 0 and never reach the class procedure, so a TBN_GETBUTTONINFOW from
    // another window leaves its idCommand at 0.
    return 0;
  }
  return CallWindowProcW(gClassProc, hwnd, message, wParam, lParam);
}

}  // namespace

void MenubarTest::SetUp() {
  CommandTest::SetUp();
  gHeard.clear();
  // The toolbar and tree view classes must be registered before MakeHost creates those windows.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&icc);
}

void MenubarTest::TearDown() {
  // The add-in is taken off the windows before host_.reset(), and ghOEMainWnd is cleared so the
  // next test starts with no main window known.
  UnhookOEMenuBar();
  host_.reset();
  main_ = menubar_ = tree_ = nullptr;
  ghOEMainWnd = nullptr;
  ZelUnloadResources();
  CommandTest::TearDown();
}

void MenubarTest::MakeHost() {
  host_ = std::make_unique<zel::plugintest::OEHost>();
  main_ = host_->main();
  ASSERT_NE(main_, nullptr);
  ShowWindow(main_, SW_SHOWNORMAL);
  // The main window is subclassed before the menu bar exists, so the bar's notifications from its
  // creation onward pass through HostMainProc.
  gClassProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostMainProc)));
  hostMainProc_ = HostMainProc;
  // Not visible (no WS_VISIBLE); it only holds the two folders that SelectFolder looks up.
  tree_ = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD, 0, 30, 200, 300, main_, nullptr, nullptr, nullptr);
  for (const char16_t* name : {u"Inbox", u"Junkwarden"}) {
    TVINSERTSTRUCTW in{};
    in.hParent = TVI_ROOT;
    in.hInsertAfter = TVI_LAST;
    in.item.mask = TVIF_TEXT;
    in.item.pszText = const_cast<LPWSTR>(name);
    SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in));
  }
  // Control id 2100 is the id the tests put in their WM_NOTIFY headers.
  menubar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"Menu Bar",
                             WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                                 CCS_NORESIZE,
                             0, 0, 700, 24, main_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(2100)), nullptr, nullptr);
  ASSERT_NE(menubar_, nullptr);
  gToolbarProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(menubar_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostBarProc)));
  hostBarProc_ = HostBarProc;
  // The structure size must be set before TB_ADDBUTTONSW.
  SendMessageW(menubar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // A zero bitmap size together with I_IMAGENONE gives text-only buttons.
  SendMessageW(menubar_, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  const char16_t* titles[] = {u"&File", u"&Edit", u"&View", u"&Tools", u"&Message", u"&Help"};
  TBBUTTON buttons[6]{};
  for (int i = 0; i < 6; ++i) {
    buttons[i].iBitmap = I_IMAGENONE;
    // Button i has command kFirstMenu + i and data i + 1; for example "&Tools" is i = 3, with
    // command kFirstMenu + 3 and data 4.
    buttons[i].idCommand = kFirstMenu + i;
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = BTNS_DROPDOWN | BTNS_AUTOSIZE;
    buttons[i].dwData = static_cast<DWORD_PTR>(i + 1);
    buttons[i].iString = reinterpret_cast<INT_PTR>(titles[i]);
  }
  ASSERT_TRUE(SendMessageW(menubar_, TB_ADDBUTTONSW, 6, reinterpret_cast<LPARAM>(buttons)));
}

std::vector<int> MenubarTest::Buttons() const {
  std::vector<int> commands;
  // The commands are read in index order, so a match with kWithEntry means the entry sits at index
  // 6.
  int count = static_cast<int>(SendMessageW(menubar_, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    SendMessageW(menubar_, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
    commands.push_back(button.idCommand);
  }
  return commands;
}

POINT MenubarTest::Centre(int index) const {
  RECT rect{};
  EXPECT_TRUE(SendMessageW(menubar_, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rect)));
  // Midpoint in the bar's client coordinates; a rect from 10 to 50 gives x = 30.
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

POINT MenubarTest::BelowEntry() const {
  RECT rect{};
  // Index 6 is where the entry sits once hooked; the result is its bottom-left corner in screen
  // coordinates.
  EXPECT_TRUE(SendMessageW(menubar_, TB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&rect)));
  POINT below{rect.left, rect.bottom};
  ClientToScreen(menubar_, &below);
  return below;
}

std::vector<Heard> MenubarTest::HeardOf(UINT message) const {
  std::vector<Heard> out;
  for (const Heard& h : gHeard)
    if (h.message == message) out.push_back(h);
  return out;
}

void MenubarTest::ForgetHeard() { gHeard.clear(); }

void MenubarTest::SelectFolder(const char16_t* name) {
  // Only root-level items are walked, and every one whose text matches is selected.
  for (auto item = SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0); item;
       item = SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_NEXT, item)) {
    WCHAR text[64] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = reinterpret_cast<HTREEITEM>(item);
    tv.pszText = text;
    tv.cchTextMax = 64;
    SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    if (std::u16string(text) == name) SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, item);
  }
}

void MenubarTest::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// done() is checked before each pump, and the loop gives up after 10 seconds without failing. The
// last Pump still dispatches whatever was posted as done() became true.
void MenubarTest::PumpUntil(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !done() && std::chrono::steady_clock::now() < end;) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Pump();
}

// Polls the desktop every 2 ms for up to 10 seconds and returns the first modal that is a menu, or
// nullopt.
std::optional<ModalView> WaitForMenu() {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
    for (ModalView& m : Look().modals)
      if (m.menu) return m;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

std::vector<uint32_t> Commands(const ModalView& menu) {
  std::vector<uint32_t> out;
  for (const ItemView& item : menu.items) out.push_back(item.command);
  return out;
}

Person::Person(std::function<void()> act, std::function<void(const ModalView&)> answer)
    : thread_([this, act = std::move(act), answer = std::move(answer)] {
        if (act) act();
        seen = WaitForMenu();
        if (seen) answer(*seen);
        done_ = true;
      }) {}

// Leaving scope blocks until the thread ends, up to WaitForMenu's 10 seconds when no menu appears.
Person::~Person() { thread_.join(); }

Watchdog::Watchdog()
    : thread_([this] {
        while (!stop_) {
          for (ModalView& m : Look().modals)
            if (m.menu) {
              opened = true;
              Choose(0, true);
            }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }) {}

Watchdog::~Watchdog() {
  // stop_ is set before the join, so the loop ends after at most one more pass.
  stop_ = true;
  thread_.join();
}

}  // namespace zel::menubartest
