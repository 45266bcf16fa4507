// The toolbar: buttons and their rectangles, presses through the desktop's input queue
// (WM_COMMAND, TBN_DROPDOWN), info tips asked of the parent, and a customisation session
// that a person drives from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"
#include "win/commctrl.h"
#include "win/windows.h"
#include "zel/controlstate.h"
#include "zel/desktop.h"
#include "zel/text.h"

namespace {

using zel::desktop::InputResult;

// What the parent heard: WM_COMMAND (code 0, item the command) or WM_NOTIFY (the code and
// the notification's iItem where it has one).
struct Heard {
  UINT message;
  UINT code;
  // For WM_COMMAND this is LOWORD(wParam), the command. For WM_NOTIFY it is what ItemOf reads, and
  // -1 for codes it does not list, such as TBN_BEGINADJUST.
  int item;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of Heard, member by member.
  bool operator==(const Heard&) const = default;
};

// gtest finds this overload in the same namespace and uses it in failure messages. The code is
// printed as int so that the TBN_ codes, which are defined below zero, read as negative numbers.
void PrintTo(const Heard& h, std::ostream* os) {
  *os << (h.message == WM_COMMAND ? "WM_COMMAND " : "WM_NOTIFY ") << static_cast<int>(h.code) << " " << h.item;
}

// Cleared in SetUp. ParentProc appends every WM_COMMAND and WM_NOTIFY in the order they arrive,
// and the tests compare the whole sequence.
std::vector<Heard> gHeard;
// Tests set it to lambdas that capture their locals by reference. SetUp clears it so that no later
// test calls a lambda whose locals are gone. When it is empty, every notification is answered 0.
std::function<LRESULT(UINT code, LPARAM lParam)> gAnswer;  // the parent's answers to WM_NOTIFY
// This is ParentProc's answer to WM_NOTIFYFORMAT, and it decides which forms the toolbar sends,
// for example TBN_GETINFOTIPA rather than TBN_GETINFOTIPW. Tests set it before Make creates the
// toolbar.
bool gAnsiParent = false;

// Each notification code has its own structure, so iItem is read through the type that matches the
// code. The two info-tip structures are cast separately from NMTOOLBARW.
int ItemOf(UINT code, LPARAM lParam) {
  switch (code) {
    case TBN_GETINFOTIPW:
      return reinterpret_cast<NMTBGETINFOTIPW*>(lParam)->iItem;
    case TBN_GETINFOTIPA:
      return reinterpret_cast<NMTBGETINFOTIPA*>(lParam)->iItem;
    case TBN_DROPDOWN:
    case TBN_QUERYINSERT:
    case TBN_QUERYDELETE:
    case TBN_GETBUTTONINFOW:
      return reinterpret_cast<NMTOOLBARW*>(lParam)->iItem;
  }
  return -1;
}

// Records what the parent hears, then lets gAnswer decide WM_NOTIFY's result. The toolbar acts on
// that result, for example whether a query allows an insert. WM_COMMAND is recorded and then falls
// through to DefWindowProcW.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFYFORMAT) return gAnsiParent ? NFR_ANSI : NFR_UNICODE;
  if (message == WM_COMMAND) gHeard.push_back({WM_COMMAND, 0, LOWORD(wParam)});
  if (message == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // 7 is the control ID that Make gives the toolbar, and WM_NOTIFY's wParam must carry the same
    // ID.
    EXPECT_EQ(hdr->idFrom, 7u);
    EXPECT_EQ(hdr->idFrom, wParam);
    gHeard.push_back({WM_NOTIFY, hdr->code, ItemOf(hdr->code, lParam)});
    // The record is pushed before the answer is asked for, so notifications that the answering
    // lambda itself causes appear after this one.
    return gAnswer ? gAnswer(hdr->code, lParam) : 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// dwData is command × 10, so tests can see the data come back unchanged, for example 102 becomes
// 1020. An iString of -1 means no text; otherwise it points at the caller's string.
TBBUTTON Button(int command, BYTE style = BTNS_BUTTON, const char16_t* text = nullptr, int image = 0) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = command;
  b.fsState = TBSTATE_ENABLED;
  b.fsStyle = style;
  b.dwData = static_cast<DWORD_PTR>(command) * 10;
  b.iString = text ? reinterpret_cast<INT_PTR>(text) : -1;
  return b;
}

// A separator has command 0, so Commands lists it as 0.
TBBUTTON Separator() {
  TBBUTTON b{};
  b.fsStyle = BTNS_SEP;
  return b;
}

// SetUp registers the parent's class and TearDown unregisters it. parent_ is always the latest
// parent, so tests that make several toolbars destroy it before calling Make again.
class ToolbarTest : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    gHeard.clear();
    gAnswer = nullptr;
    gAnsiParent = false;
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ZelToolbarParent";
    // An ASSERT in SetUp ends the test before its body runs if the class cannot be registered.
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  void TearDown() override {
    // Some tests have already destroyed parent_. Destroying the parent also takes the toolbar with
    // it.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    // This follows the DestroyWindow because Windows will not unregister a class while windows of
    // that class exist.
    UnregisterClassW(u"ZelToolbarParent", nullptr);
    PrefixTest::TearDown();
  }
  // The toolbar is child 7 of a new visible parent. Buttons are taken by value and added only
  // after TB_BUTTONSTRUCTSIZE, which the toolbar needs first to know the TBBUTTON size.
  HWND Make(DWORD style = 0, std::vector<TBBUTTON> buttons = {}) {
    parent_ = CreateWindowExW(0, u"ZelToolbarParent", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 400, 30, parent_,
                              reinterpret_cast<HMENU>(7), nullptr, nullptr);
    EXPECT_NE(tb, nullptr);
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (!buttons.empty()) SendMessageW(tb, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    return tb;
  }
  // The rectangle is prefilled with -1, so a refused TB_GETITEMRECT gives a rectangle that no
  // RectIs expectation in these tests matches.
  static RECT ItemRect(HWND tb, int index) {
    RECT r{-1, -1, -1, -1};
    SendMessageW(tb, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  static std::vector<int> Commands(HWND tb) {
    std::vector<int> out;
    int count = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TBBUTTON b{};
      SendMessageW(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
      out.push_back(b.idCommand);
    }
    return out;
  }
  // Clicks at a point of the toolbar through the input queue and runs what it posted.
  static void ClickAt(HWND tb, POINT p) {
    // The click goes through the desktop's input queue. Pump then dispatches what it posted, so
    // the parent's WM_COMMAND arrives before the test looks at gHeard.
    ASSERT_EQ(zel::desktop::Click(tb, p, zel::desktop::Button::kLeft, 0), InputResult::kDone);
    Pump();
  }
  // This empties only the calling thread's queue and returns as soon as it is empty.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // The tests search this JSON for fragments rather than comparing all of it.
  static std::string State(HWND tb) {
    std::string json;
    EXPECT_TRUE(zel::desktop::WriteControlState(tb, json));
    return json;
  }
  HWND parent_ = nullptr;
};

bool RectIs(const RECT& r, LONG l, LONG t, LONG rt, LONG b) {
  return r.left == l && r.top == t && r.right == rt && r.bottom == b;
}

TEST_F(ToolbarTest, ClassesExistWithoutInitialisationAndTheModuleExportsIt) {
  WNDCLASSEXW wc{sizeof wc};
  // The toolbar class is registered before any InitCommonControlsEx call.
  EXPECT_TRUE(GetClassInfoExW(nullptr, TOOLBARCLASSNAMEW, &wc));
  INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&init));
  // A wrong dwSize is refused and sets ERROR_INVALID_PARAMETER.
  init.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&init));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Loading comctl32.dll by name must hand out the very functions this test links to, so the
  // addresses must be equal.
  HMODULE comctl32 = LoadLibraryW(u"comctl32.dll");
  ASSERT_NE(comctl32, nullptr);
  EXPECT_EQ(GetProcAddress(comctl32, "InitCommonControlsEx"), reinterpret_cast<FARPROC>(&InitCommonControlsEx));
  EXPECT_EQ(GetProcAddress(comctl32, "ImageList_AddMasked"), reinterpret_cast<FARPROC>(&ImageList_AddMasked));
  FreeLibrary(comctl32);
}

TEST_F(ToolbarTest, ButtonsAreAddedInsertedFoundAndDeleted) {
  HWND tb = Make(0, {Button(101), Separator(), Button(102, BTNS_BUTTON, u"Open")});
  TBBUTTON print = Button(103);
  // Inserting at index 1 shifts the separator and Open right: the order becomes 101, 103, 0, 102.
  ASSERT_TRUE(SendMessageW(tb, TB_INSERTBUTTONW, 1, reinterpret_cast<LPARAM>(&print)));
  EXPECT_EQ(Commands(tb), (std::vector<int>{101, 103, 0, 102}));
  EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 102, 0), 3);
  EXPECT_EQ(SendMessageW(tb, TB_COMMANDTOINDEX, 999, 0), -1);

  // The caller's string is copied: TB_GETBUTTON gives the copy.
  TBBUTTON got{};
  ASSERT_TRUE(SendMessageW(tb, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.dwData, 1020u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(got.iString)), u"Open");
  // Only four buttons exist, so index 4 is past the end.
  EXPECT_FALSE(SendMessageW(tb, TB_GETBUTTON, 4, reinterpret_cast<LPARAM>(&got)));

  // Text under the pictures makes every button as wide as the widest text; a separator is 8.
  // "Open" is 24 wide, so every button is 24 + 8 across and 15 + 7 + 15 down.
  EXPECT_TRUE(RectIs(ItemRect(tb, 0), 0, 2, 32, 39));
  // Two 32-wide buttons come first (0..32 and 32..64), so the separator runs from 64 to 72 and the
  // last button from 72 to 104.
  EXPECT_TRUE(RectIs(ItemRect(tb, 2), 64, 2, 72, 39));
  EXPECT_TRUE(RectIs(ItemRect(tb, 3), 72, 2, 104, 39));

  // MAKELONG sets the whole state, so TBSTATE_ENABLED is cleared as well and only TBSTATE_HIDDEN
  // remains.
  ASSERT_TRUE(SendMessageW(tb, TB_SETSTATE, 103, MAKELONG(TBSTATE_HIDDEN, 0)));
  EXPECT_EQ(SendMessageW(tb, TB_GETSTATE, 103, 0), TBSTATE_HIDDEN);
  EXPECT_EQ(SendMessageW(tb, TB_GETSTATE, 999, 0), -1);
  RECT r;
  EXPECT_FALSE(SendMessageW(tb, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));  // hidden: no room
  // Print takes no room once hidden, so the separator moves from 64 to 32.
  EXPECT_TRUE(RectIs(ItemRect(tb, 2), 32, 2, 40, 39));

  // Button information by command and by index, in both character sets.
  char16_t text[8];
  TBBUTTONINFOW info{sizeof info, TBIF_TEXT | TBIF_LPARAM | TBIF_SIZE | TBIF_COMMAND};
  info.pszText = text;
  info.cchText = 3;  // cut to fit
  // The answer is the button's index: 102 sits at index 3. A cchText of 3 leaves room for "Op" and
  // its terminator.
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOW, 102, reinterpret_cast<LPARAM>(&info)), 3);
  EXPECT_EQ(std::u16string(text), u"Op");
  EXPECT_EQ(info.lParam, 1020u);
  EXPECT_EQ(info.cx, 32);
  char ansi[8];
  // TBIF_BYINDEX makes wParam an index, so 3 names button 102 here.
  TBBUTTONINFOA infoA{sizeof infoA, TBIF_BYINDEX | TBIF_TEXT | TBIF_COMMAND};
  infoA.pszText = ansi;
  infoA.cchText = sizeof ansi;
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOA, 3, reinterpret_cast<LPARAM>(&infoA)), 3);
  EXPECT_EQ(infoA.idCommand, 102);
  EXPECT_STREQ(ansi, "Open");
  info.cbSize = 4;  // a structure of unknown size is refused
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOW, 102, reinterpret_cast<LPARAM>(&info)), -1);

  // Deleting index 0 leaves three buttons, so index 3 no longer exists.
  ASSERT_TRUE(SendMessageW(tb, TB_DELETEBUTTON, 0, 0));
  EXPECT_FALSE(SendMessageW(tb, TB_DELETEBUTTON, 3, 0));
  EXPECT_EQ(Commands(tb), (std::vector<int>{103, 0, 102}));

  // A text may be an index into the toolbar's own strings.
  EXPECT_EQ(SendMessageW(tb, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"Reply\0Forward\0")), 0);
  // The string list now holds Reply at 0 and Forward at 1. TB_ADDSTRINGW answered 0, the index of
  // the first new string.
  TBBUTTON forward = Button(105);
  // A small value such as 1 is taken as an index into that list, not as a pointer.
  forward.iString = 1;
  SendMessageW(tb, TB_INSERTBUTTONW, 0, reinterpret_cast<LPARAM>(&forward));
  info = TBBUTTONINFOW{sizeof info, TBIF_TEXT};
  info.pszText = text;
  info.cchText = 8;
  // Button 105 was inserted at index 0, which is why the answer is 0.
  EXPECT_EQ(SendMessageW(tb, TB_GETBUTTONINFOW, 105, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(std::u16string(text), u"Forward");
}

TEST_F(ToolbarTest, LayoutFollowsPicturesTextAndArrows) {
  struct Case {
    DWORD style;
    DWORD extended;
    BYTE buttonStyle;
    const char16_t* text;
    // The first button is 16 + 8 = 24 wide and 15 + 7 = 22 high and sits below a 2-pixel divider.
    // CCS_NODIVIDER removes those 2 pixels. The arrow adds 14, and "Send" adds 24, as "Open" does
    // above.
    RECT expected;  // of the button, after a 16x15 plain button
  };
  const Case kCases[] = {
      {0, 0, BTNS_BUTTON, nullptr, {24, 2, 48, 24}},
      {CCS_NODIVIDER, 0, BTNS_BUTTON, nullptr, {24, 0, 48, 22}},
      {0, 0, BTNS_DROPDOWN, nullptr, {24, 2, 48, 24}},  // no separate arrow
      {0, TBSTYLE_EX_DRAWDDARROWS, BTNS_DROPDOWN, nullptr, {24, 2, 62, 24}},
      {0, 0, BTNS_WHOLEDROPDOWN, nullptr, {24, 2, 62, 24}},
      {TBSTYLE_LIST, 0, BTNS_BUTTON, u"Send", {24, 2, 76, 24}},  // 24 + 4 + 4 characters
  };
  for (const Case& c : kCases) {
    HWND tb = Make(c.style, {Button(1), Button(2, c.buttonStyle, c.text)});
    // The style is set after the buttons are added, and the layout takes it into account.
    SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, c.extended);
    RECT r = ItemRect(tb, 1);
    EXPECT_TRUE(RectIs(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
        << c.style << " " << int{c.buttonStyle} << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // Destroying the parent takes the toolbar with it before the next case calls Make.
    DestroyWindow(parent_);
  }

  // The pictures' size comes from the image list; the previous list is answered.
  HWND tb = Make(0, {Button(1)});
  HIMAGELIST big = ImageList_Create(32, 30, ILC_COLOR32 | ILC_MASK, 1, 1);
  HIMAGELIST hot = ImageList_Create(32, 30, ILC_COLOR32 | ILC_MASK, 1, 1);
  // The first call has no previous list to give back, so it answers 0. The second call answers
  // big.
  EXPECT_EQ(SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(big)), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessageW(tb, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot)), 0);
  EXPECT_EQ(SendMessageW(tb, TB_GETHOTIMAGELIST, 0, 0), reinterpret_cast<LRESULT>(hot));
  EXPECT_EQ(SendMessageW(tb, TB_GETIMAGELIST, 0, 0), reinterpret_cast<LRESULT>(big));
  // The 32×30 pictures make the button 32 + 8 = 40 wide and 30 + 7 = 37 high, below the divider's
  // 2 pixels.
  EXPECT_TRUE(RectIs(ItemRect(tb, 0), 0, 2, 40, 39));
  // TB_SETEXTENDEDSTYLE answers the style it replaces.
  EXPECT_EQ(SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS), 0);
  EXPECT_EQ(SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, 0), TBSTYLE_EX_DRAWDDARROWS);

  // TB_AUTOSIZE: across the parent's client area, as high as the buttons and 2 below.
  SendMessageW(tb, TB_AUTOSIZE, 0, 0);
  // 41 is the buttons' bottom of 39 plus 2.
  RECT client, window;
  GetClientRect(parent_, &client);
  GetClientRect(tb, &window);
  EXPECT_EQ(window.right, client.right);
  EXPECT_EQ(window.bottom, 41);

  std::string state = State(tb);
  EXPECT_NE(state.find("\"kind\":\"toolbar\""), std::string::npos);
  // The count is 0 because no picture was ever added to big.
  EXPECT_NE(state.find("\"imagelist\":{\"cx\":32,\"cy\":30,\"count\":0,"), std::string::npos) << state;
  EXPECT_NE(state.find("\"rect\":[0,2,40,39]"), std::string::npos) << state;
  ImageList_Destroy(big);
  ImageList_Destroy(hot);
  // Once the lists are destroyed, the state reports both as null.
  EXPECT_NE(State(tb).find("\"imagelist\":null,\"hotimagelist\":null"), std::string::npos);
}

TEST_F(ToolbarTest, ClicksSendCommandsAndDropDowns) {
  BYTE pressedDuringDropDown = 0;
  // tb is declared before the lambda, which captures it by reference. It is assigned by Make
  // before any click can reach the lambda.
  HWND tb = nullptr;
  // This is captured by reference, so the change further down reaches the lambda.
  LRESULT dropDownAnswer = TBDDRET_DEFAULT;
  gAnswer = [&](UINT code, LPARAM lParam) -> LRESULT {
    if (code != TBN_DROPDOWN) return 0;
    auto* nm = reinterpret_cast<NMTOOLBARW*>(lParam);
    pressedDuringDropDown = static_cast<BYTE>(SendMessageW(tb, TB_GETSTATE, nm->iItem, 0));
    EXPECT_EQ(nm->tbButton.idCommand, nm->iItem);
    EXPECT_GT(nm->rcButton.right, nm->rcButton.left);
    return dropDownAnswer;
  };
  TBBUTTON disabled = Button(104);
  // A state of 0 clears TBSTATE_ENABLED.
  disabled.fsState = 0;
  tb = Make(0, {Button(101), Button(102, BTNS_DROPDOWN), Button(103, BTNS_WHOLEDROPDOWN), disabled});
  SendMessageW(tb, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  // The rectangles are read after TBSTYLE_EX_DRAWDDARROWS is set, because the arrow widens button
  // 102.
  RECT split = ItemRect(tb, 1), whole = ItemRect(tb, 2), off = ItemRect(tb, 3);

  ClickAt(tb, {10, 10});                        // a plain button
  ClickAt(tb, {split.left + 4, 10});            // the main part of a button with a separate arrow
  // 3 in from the right edge lands on the arrow, which sends only TBN_DROPDOWN, while the main
  // part sends WM_COMMAND.
  ClickAt(tb, {split.right - 3, 10});           // its arrow
  ClickAt(tb, {whole.left + 2, 10});            // anywhere on a whole drop-down button
  ClickAt(tb, {off.left + 4, 10});              // a disabled button says nothing
  EXPECT_EQ(gHeard, (std::vector<Heard>{{WM_COMMAND, 0, 101},
                                        {WM_COMMAND, 0, 102},
                                        {WM_NOTIFY, TBN_DROPDOWN, 102},
                                        {WM_NOTIFY, TBN_DROPDOWN, 103}}));
  EXPECT_TRUE(pressedDuringDropDown & TBSTATE_PRESSED);
  // The press shown during TBN_DROPDOWN is gone once the click is over.
  EXPECT_EQ(SendMessageW(tb, TB_GETSTATE, 103, 0), TBSTATE_ENABLED);

  // TBDDRET_TREATPRESSED: the drop-down press is then an ordinary press too.
  gHeard.clear();
  // With this answer the same click is heard as TBN_DROPDOWN and then as WM_COMMAND.
  dropDownAnswer = TBDDRET_TREATPRESSED;
  ClickAt(tb, {whole.left + 2, 10});
  EXPECT_EQ(gHeard, (std::vector<Heard>{{WM_NOTIFY, TBN_DROPDOWN, 103}, {WM_COMMAND, 0, 103}}));
  EXPECT_EQ(SendMessageW(tb, TB_GETSTATE, 103, 0), TBSTATE_ENABLED);
}

TEST_F(ToolbarTest, RestingPointerAsksTheParentForTheInfoTip) {
  struct Case {
    bool ansiParent;
    const char16_t* unicodeTip;  // the parent's TBN_GETINFOTIPW answer (null: unanswered)
    const char* ansiTip;
    std::vector<UINT> asked;
    const char* shown;
  };
  const Case kCases[] = {
      {false, u"Opens a message", "ignored", {TBN_GETINFOTIPW}, "Opens a message"},
      {false, nullptr, "From the A answer", {TBN_GETINFOTIPW, TBN_GETINFOTIPA}, "From the A answer"},
      {true, u"ignored", "Ansi parent", {TBN_GETINFOTIPA}, "Ansi parent"},
      {false, nullptr, nullptr, {TBN_GETINFOTIPW, TBN_GETINFOTIPA}, "Open"},  // the button's text
  };
  for (const Case& c : kCases) {
    gHeard.clear();
    gAnsiParent = c.ansiParent;
    // This is set only by an answer the lambda gives. It must equal the button's dwData, 1020.
    LPARAM data = 0;
    gAnswer = [&](UINT code, LPARAM lParam) -> LRESULT {
      if (code == TBN_GETINFOTIPW && c.unicodeTip) {
        auto* nm = reinterpret_cast<NMTBGETINFOTIPW*>(lParam);
        std::u16string tip = c.unicodeTip;
        // The terminating zero is copied as well.
        std::copy(tip.begin(), tip.end() + 1, nm->pszText);
        data = nm->lParam;
      }
      if (code == TBN_GETINFOTIPA && c.ansiTip) {
        auto* nm = reinterpret_cast<NMTBGETINFOTIPA*>(lParam);
        // The A form's buffer is INFOTIPSIZE characters.
        EXPECT_EQ(nm->cchTextMax, INFOTIPSIZE);
        std::strcpy(nm->pszText, c.ansiTip);
        data = nm->lParam;
      }
      return 0;
    };
    HWND tb = Make(TBSTYLE_TOOLTIPS, {Button(101), Button(102, BTNS_BUTTON, u"Open")});
    RECT open = ItemRect(tb, 1);
    // The pointer comes to rest over the second button; moving on within it asks nothing more.
    PostMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(open.left + 3, 10));
    // Both moves stay within the same button, so the parent is asked only once.
    PostMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(open.left + 5, 11));
    Pump();
    std::vector<UINT> asked;
    for (const Heard& h : gHeard) {
      asked.push_back(h.code);
      EXPECT_EQ(h.item, 102);
    }
    EXPECT_EQ(asked, c.asked) << c.shown;
    if (c.unicodeTip || c.ansiTip) {
      EXPECT_EQ(data, 1020);
    }
    std::string tip = std::string("\"tip\":{\"command\":102,\"text\":\"") + c.shown + "\"}";
    EXPECT_NE(State(tb).find(tip), std::string::npos) << State(tb);
    // Off the buttons the tip goes.
    PostMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(300, 10));
    // x = 300 lies past both buttons, so the tip is cleared.
    Pump();
    EXPECT_NE(State(tb).find("\"tip\":null"), std::string::npos);
    DestroyWindow(parent_);
  }

  // Without TBSTYLE_TOOLTIPS there is no tip to show.
  gHeard.clear();
  // The parent may not have been asked at all; gHeard stays empty.
  HWND tb = Make(0, {Button(101)});
  PostMessageW(tb, WM_MOUSEMOVE, 0, MAKELPARAM(5, 10));
  Pump();
  EXPECT_TRUE(gHeard.empty());
}

// The parent's side of a customisation: every place and button may change, and the offered
// buttons are New, Open, Print and Delete. Each TBN_TOOLBARCHANGE records the commands.
struct Offer {
  // A command with its text. kOffers is indexed by TBN_GETBUTTONINFOW's iItem.
  int command;
  const char16_t* text;
};
const Offer kOffers[] = {{101, u"New"}, {102, u"Open"}, {103, u"Print"}, {104, u"Delete"}};

TEST_F(ToolbarTest, CustomizationWithoutQueriesShowsNoDialog) {
  // No gAnswer, so every query is answered 0. No place may take a button and no button may go, so
  // the dialog never opens. Inserts are asked for places 0..2, that is each button and the end,
  // and deletes for 0..1.
  HWND tb = Make(CCS_ADJUSTABLE, {Button(101), Button(102)});
  SendMessageW(tb, TB_CUSTOMIZE, 0, 0);
  EXPECT_EQ(gHeard, (std::vector<Heard>{{WM_NOTIFY, TBN_BEGINADJUST, -1},
                                        {WM_NOTIFY, TBN_INITCUSTOMIZE, -1},
                                        {WM_NOTIFY, TBN_QUERYINSERT, 0},
                                        {WM_NOTIFY, TBN_QUERYINSERT, 1},
                                        {WM_NOTIFY, TBN_QUERYINSERT, 2},
                                        {WM_NOTIFY, TBN_QUERYDELETE, 0},
                                        {WM_NOTIFY, TBN_QUERYDELETE, 1},
                                        {WM_NOTIFY, TBN_ENDADJUST, -1}}));
}

TEST_F(ToolbarTest, PersonMovesAddsRemovesAndResetsInTheCustomizeDialog) {
  HWND tb = nullptr;
  std::vector<std::vector<int>> changes;
  gAnswer = [&](UINT code, LPARAM lParam) -> LRESULT {
    switch (code) {
      case TBN_QUERYINSERT:
        return TRUE;
      case TBN_QUERYDELETE:  // New stays
        return reinterpret_cast<NMTOOLBARW*>(lParam)->tbButton.idCommand != 101;
      case TBN_GETBUTTONINFOW: {
        auto* nm = reinterpret_cast<NMTOOLBARW*>(lParam);
        // FALSE for iItem 4 ends the toolbar's asking. That is why the expected list asks for
        // 0..4.
        if (nm->iItem < 0 || nm->iItem >= 4) return FALSE;
        const Offer& o = kOffers[nm->iItem];
        nm->tbButton = Button(o.command);
        std::u16string text = o.text;
        std::copy(text.begin(), text.end() + 1, nm->pszText);
        return TRUE;
      }
      case TBN_TOOLBARCHANGE:
        // tb is captured by reference and is set by Make before TB_CUSTOMIZE, so it is valid here.
        changes.push_back(Commands(tb));
        return 0;
      case TBN_RESET: {  // the parent puts its own buttons back
        // Deletes index 0 until the toolbar refuses, which happens once it is empty.
        while (SendMessageW(tb, TB_DELETEBUTTON, 0, 0)) {
        }
        TBBUTTON buttons[] = {Button(101, BTNS_BUTTON, u"New"), Button(102, BTNS_BUTTON, u"Open"),
                              Button(103, BTNS_BUTTON, u"Print")};
        SendMessageW(tb, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
        return 0;
      }
    }
    return 0;
  };
  tb = Make(CCS_ADJUSTABLE, {Button(101, BTNS_BUTTON, u"New"), Button(102, BTNS_BUTTON, u"Open"),
                             Button(103, BTNS_BUTTON, u"Print")});

  // A person at the desktop: waits for the dialog, then uses its keys and its buttons.
  std::string failure;
  // TB_CUSTOMIZE runs the modal dialog and does not return until it closes, so the person has to
  // act from a second thread.
  std::thread person([&] {
    auto fail = [&](const std::string& why) {
      failure = why;
      // Without this, the dialog would stay open, SendMessageW would never return and join would
      // wait forever.
      zel::desktop::Answer(IDCANCEL);  // the dialog must not outlast the test
    };
    // Polls every 10 ms, up to 1000 times, about 10 seconds in all.
    auto waitFor = [&](const std::function<bool(const zel::desktop::DesktopView&)>& seen) {
      for (int i = 0; i < 1000; ++i) {
        if (seen(zel::desktop::Look())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    HWND dialog = nullptr;
    bool ownerDisabled = false;
    if (!waitFor([&](const zel::desktop::DesktopView& v) {
          for (const auto& w : v.windows)
            if (w.className == u"#32770" && w.text == u"Customize Toolbar" && w.visible) dialog = w.hwnd;
          for (const auto& w : v.windows)
            if (w.hwnd == parent_) ownerDisabled = !w.enabled;
          return dialog && !v.modals.empty() && v.modals.front().caption == u"Customize Toolbar";
        }))
      return fail("no dialog");
    if (!ownerDisabled) return fail("the owner stays enabled");
    auto key = [&](UINT vk, uint32_t modifiers = 0) {
      if (zel::desktop::Key(dialog, vk, modifiers) != InputResult::kDone) fail("key refused");
    };
    auto text = [&](const zel::desktop::DesktopView& v) {
      return v.modals.empty() ? std::string() : zel::ToUtf8(v.modals.front().text);
    };
    // Removing New is refused by the parent.
    key(VK_DELETE);
    // Move Print up before Open: select it (the third) and Ctrl+Up.
    key(VK_DOWN);
    // Two Down presses select Print, the third button. Ctrl+Up then moves it to index 1, which is
    // a change with no query: {101, 103, 102}.
    key(VK_DOWN);
    key(VK_UP, zel::desktop::kControl);
    // Add Delete (the second available, after the separator) before the selection.
    key(VK_TAB);
    // Tab moves to the available list and Down skips the separator to Delete. Return asks
    // TBN_QUERYINSERT for index 1 and inserts there: {101, 104, 103, 102}.
    key(VK_DOWN);
    key(VK_RETURN);
    // Remove Open, the last one.
    key(VK_TAB);
    // End selects "(end)" and Up selects Open at index 3. Delete asks TBN_QUERYDELETE for 3: {101,
    // 104, 103}.
    key(VK_END);
    key(VK_UP);
    key(VK_DELETE);
    if (!waitFor([&](const zel::desktop::DesktopView& v) {
          return text(v).find("Current toolbar buttons: *\n  New\n  Delete\n  Print\n> (end)") != std::string::npos;
        }))
      return fail("the edits did not show: " + text(zel::desktop::Look()));
    // The dialog's Reset button, then its Close button.
    if (zel::desktop::Answer(201) != InputResult::kDone) return fail("reset refused");
    if (!waitFor([&](const zel::desktop::DesktopView& v) {
          return text(v).find("  New\n  Open\n  Print\n") != std::string::npos;
        }))
      return fail("the reset did not show");
    if (zel::desktop::Answer(IDCANCEL) != InputResult::kDone) fail("close refused");
  });
  // Blocks until the person's thread closes the dialog.
  SendMessageW(tb, TB_CUSTOMIZE, 0, 0);
  person.join();
  // failure is read only after join, so the two threads never touch it at once.
  EXPECT_EQ(failure, "");

  std::vector<Heard> expected = {{WM_NOTIFY, TBN_BEGINADJUST, -1}, {WM_NOTIFY, TBN_INITCUSTOMIZE, -1}};
  // Three buttons plus the end make places 0..3 to ask about for inserts. Buttons 0..2 are asked
  // about for deletes, and offers are asked about up to the refused iItem 4.
  for (int i = 0; i <= 3; ++i) expected.push_back({WM_NOTIFY, TBN_QUERYINSERT, i});
  for (int i = 0; i < 3; ++i) expected.push_back({WM_NOTIFY, TBN_QUERYDELETE, i});
  for (int i = 0; i <= 4; ++i) expected.push_back({WM_NOTIFY, TBN_GETBUTTONINFOW, i});
  expected.insert(expected.end(), {{WM_NOTIFY, TBN_QUERYDELETE, 0},
                                   {WM_NOTIFY, TBN_TOOLBARCHANGE, -1},
                                   {WM_NOTIFY, TBN_QUERYINSERT, 1},
                                   {WM_NOTIFY, TBN_TOOLBARCHANGE, -1},
                                   {WM_NOTIFY, TBN_QUERYDELETE, 3},
                                   {WM_NOTIFY, TBN_TOOLBARCHANGE, -1},
                                   {WM_NOTIFY, TBN_RESET, -1},
                                   {WM_NOTIFY, TBN_TOOLBARCHANGE, -1},
                                   {WM_NOTIFY, TBN_ENDADJUST, -1}});
  // The refused delete of New is heard as TBN_QUERYDELETE 0 with no TBN_TOOLBARCHANGE after it.
  EXPECT_EQ(gHeard, expected);
  EXPECT_EQ(changes, (std::vector<std::vector<int>>{
                         {101, 103, 102}, {101, 104, 103, 102}, {101, 104, 103}, {101, 102, 103}}));
  EXPECT_EQ(Commands(tb), (std::vector<int>{101, 102, 103}));
  // The dialog has gone and its owner takes input again.
  EXPECT_EQ(FindWindowW(u"#32770", u"Customize Toolbar"), nullptr);
  // The owner that the dialog disabled takes input again once the dialog is gone.
  EXPECT_TRUE(IsWindowEnabled(parent_));
  EXPECT_TRUE(zel::desktop::Look().modals.empty());
}

}  // namespace

namespace {

TEST_F(ToolbarTest, AnsiParentOffersButtonsInAnsi) {
  gAnsiParent = true;
  // Only iItem 0 is offered, so TBN_GETBUTTONINFOA comes twice: 0 is answered and 1 is refused.
  gAnswer = [](UINT code, LPARAM lParam) -> LRESULT {
    if (code == TBN_QUERYINSERT || code == TBN_QUERYDELETE) return TRUE;
    if (code != TBN_GETBUTTONINFOA) return 0;
    auto* nm = reinterpret_cast<NMTOOLBARA*>(lParam);
    if (nm->iItem != 0) return FALSE;
    nm->tbButton = Button(104);
    std::strcpy(nm->pszText, "Delete");
    return TRUE;
  };
  HWND tb = Make(CCS_ADJUSTABLE, {Button(101, BTNS_BUTTON, u"New")});
  std::string shown;
  std::thread person([&] {
    // Polls until the first modal text is seen, then closes the dialog.
    for (int i = 0; i < 1000 && shown.empty(); ++i) {
      auto view = zel::desktop::Look();
      if (!view.modals.empty()) shown = zel::ToUtf8(view.modals.front().text);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    zel::desktop::Answer(IDCANCEL);
  });
  SendMessageW(tb, TB_CUSTOMIZE, 0, 0);
  person.join();
  // Separator is listed first among the available buttons, ahead of the offered Delete.
  EXPECT_EQ(shown, "Available toolbar buttons:\n> Separator\n  Delete\nCurrent toolbar buttons: *\n> New\n  (end)\n");
  int asked = 0;
  for (const Heard& h : gHeard) {
    // An ANSI parent is never sent the W form.
    EXPECT_NE(h.code, TBN_GETBUTTONINFOW);
    asked += h.code == TBN_GETBUTTONINFOA;
  }
  EXPECT_EQ(asked, 2);
}

}  // namespace
