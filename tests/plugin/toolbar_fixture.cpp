// The toolbar tests' host window.
#include "toolbar_fixture.h"

#include <ostream>

#include "ZelLog.h"
#include "ZelResources.h"
#include "zeloeplg.h"

namespace zel::plugintest {

// The fixture now running. HostProc reads it because a window procedure is given no pointer to the
// test. SetUp sets it and TearDown clears it.
ToolbarHostTest* ToolbarHostTest::current_ = nullptr;

// Google Test prints Heard values through this when a comparison fails. Any message other than
// WM_COMMAND is printed as WM_NOTIFY.
void PrintTo(const Heard& h, std::ostream* os) {
  *os << (h.message == WM_COMMAND ? "WM_COMMAND " : "WM_NOTIFY ") << static_cast<int>(h.code) << " " << h.item;
}

namespace {

const char16_t kMainClass[] = u"Outlook Express Browser Class";
constexpr int kToolbarId = 2101;
constexpr int kFirstHostCommand = 40200;

// The notification's code decides which structure lies behind the header. Tooltip requests carry
// iItem in NMTBGETINFOTIP, and the others listed carry it in NMTOOLBAR.
int ItemOf(NMHDR* hdr) {
  switch (hdr->code) {
    case TBN_GETINFOTIPW:
      return reinterpret_cast<NMTBGETINFOTIPW*>(hdr)->iItem;
    case TBN_GETINFOTIPA:
      return reinterpret_cast<NMTBGETINFOTIPA*>(hdr)->iItem;
    case TBN_DROPDOWN:
    case TBN_QUERYINSERT:
    case TBN_QUERYDELETE:
    case TBN_GETBUTTONINFOW:
    case TBN_GETBUTTONINFOA:
      return reinterpret_cast<NMTOOLBARW*>(hdr)->iItem;
  }
  // Notifications with no item, such as TBN_ENDADJUST and TBN_TOOLBARCHANGE, are recorded with -1,
  // as the tests expect.
  return -1;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ToolbarHostTest* test = ToolbarHostTest::current_;
  // Commands are recorded from any sender, but notifications only from control 2101.
  if (test && message == WM_COMMAND) test->heard_.push_back({WM_COMMAND, 0, LOWORD(wParam)});
  if (test && message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->idFrom == kToolbarId) {
      test->heard_.push_back({WM_NOTIFY, hdr->code, ItemOf(hdr)});
      // A test's answer decides every toolbar notification, including the insert and delete
      // queries below.
      if (test->answer_) return test->answer_(hdr);
      // The host lets every button go anywhere in its customisation.
      if (hdr->code == TBN_QUERYINSERT || hdr->code == TBN_QUERYDELETE) return TRUE;
      // Toolbar notifications never reach DefWindowProcW.
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void ToolbarHostTest::SetUp() {
  ServicesTest::SetUp();
  Install("zelres.dll", u"C:\\Program Files\\Corvane\\ZEL");
  setConfig(true, u"Severity", 1);  // the toolbar's warnings and steps are below the default level
  gpCvLog = CreateDetailedLog();
  // This is set before any window exists, so the subclassed procedure can record from the first
  // message.
  current_ = this;
  // A plain class, registered once per process (other fixtures make such windows too);
  // the main window gets the host's procedure by subclassing.
  WNDCLASSEXW wc{sizeof wc};
  // The class may already be registered by an earlier test in this process, and registering it
  // again would fail.
  if (!GetClassInfoExW(nullptr, kMainClass, &wc)) {
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kMainClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
}

void ToolbarHostTest::TearDown() {
  // The windows go first so that Pump can deliver what their destruction posted while current_ is
  // still set.
  if (IsWindow(main_)) DestroyWindow(main_);
  Pump();
  // The toolbar never owned these lists, so they are destroyed only after it is gone.
  for (HIMAGELIST list : lists_) ImageList_Destroy(list);
  current_ = nullptr;
  // Clearing it keeps the next test's hook from starting with this test's destroyed window.
  ghOEMainWnd = nullptr;
  ZelUnloadResources();
  ServicesTest::TearDown();
}

HIMAGELIST ToolbarHostTest::List(int cx, int cy, int count) {
  HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, count, 0);
  // This gives the list count blank pictures, so a picture added afterwards lands at index count.
  // For example, 9 pictures put the add-in's at index 9 and make the count 10.
  EXPECT_TRUE(ImageList_SetImageCount(list, count));
  return list;
}

void ToolbarHostTest::SetLists(int cx, int cy, int defaultCount, int hotCount) {
  HIMAGELIST images = List(cx, cy, defaultCount);
  // A hotCount of -1 means no hot list, while 0 still makes an empty one.
  HIMAGELIST hot = hotCount >= 0 ? List(cx, cy, hotCount) : nullptr;
  lists_.push_back(images);
  if (hot) lists_.push_back(hot);
  SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  if (hot) SendMessageW(toolbar_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot));
}

HWND ToolbarHostTest::MakeToolbar(int cx, int cy, int defaultCount, int hotCount, int hostButtons) {
  // The toolbar is control 2101 of main_, so its notifications reach HostProc with idFrom equal to
  // kToolbarId. CCS_ADJUSTABLE lets TB_CUSTOMIZE open the dialog.
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"",
                             WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_ADJUSTABLE | CCS_NODIVIDER,
                             0, 0, 600, 40, main_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), nullptr,
                             nullptr);
  EXPECT_NE(toolbar_, nullptr);
  SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SetLists(cx, cy, defaultCount, hotCount);
  for (int i = 0; i < hostButtons; ++i) {
    TBBUTTON b{};
    // Button i uses picture i and command 40200 + i. For example, three buttons give commands
    // 40200 to 40202 with pictures 0 to 2.
    b.iBitmap = i;
    b.idCommand = kFirstHostCommand + i;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BTNS_BUTTON;
    b.iString = -1;
    SendMessageW(toolbar_, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
  }
  return toolbar_;
}

void ToolbarHostTest::MakeHost(int cx, int cy, int defaultCount, int hotCount, int hostButtons) {
  main_ = CreateWindowExW(0, kMainClass, u"Inbox - Outlook Express", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 60, 800,
                          500, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main_, nullptr);
  SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc));
  MakeToolbar(cx, cy, defaultCount, hotCount, hostButtons);
  // Whatever the toolbar sent while it was being built does not count toward a test's
  // expectations.
  heard_.clear();
}

std::vector<int> ToolbarHostTest::Commands(HWND toolbar) {
  std::vector<int> out;
  int count = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TBBUTTON b{};
    SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
    out.push_back(b.idCommand);
  }
  return out;
}

TBBUTTON ToolbarHostTest::ButtonOf(HWND toolbar, int command) {
  TBBUTTON b{};
  // The value -2 marks a command the toolbar does not have, because TB_COMMANDTOINDEX then gives a
  // negative index and TB_GETBUTTON is skipped.
  b.iBitmap = -2;
  int index = static_cast<int>(SendMessageW(toolbar, TB_COMMANDTOINDEX, command, 0));
  if (index >= 0) SendMessageW(toolbar, TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&b));
  return b;
}

std::vector<std::string> ToolbarHostTest::Records(const std::string& text) {
  // With no fixture running this gives an empty list.
  return current_ ? current_->RecordsWith(text) : std::vector<std::string>{};
}

void ToolbarHostTest::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace zel::plugintest
