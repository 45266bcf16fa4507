// A person's input: clicks and keys routed to the windows Windows would give them to,
// pop-up menus and message boxes answered while their modal loops run (from another
// thread, another process, or zel-desktop itself), and what the desktop shows of them.
#include <chrono>
#include <functional>
#include <thread>

#include "desktop_fixture.h"
#include "zel/desktop.h"

namespace {

using namespace zel::user32test;
using namespace zel::desktop;
using zel::testing::BinPath;
using zel::testing::RunProgram;
using Input = DesktopTest;

// Runs the messages waiting for this thread.
void Pump() {
  // Never blocks. It dispatches what is already queued and returns as soon as the queue is empty,
  // so tests call it after input to let posted messages reach the procedures and the Log.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The latest open menu (or box) once one is there, as a person would wait to see it.
std::optional<ModalView> WaitOpen(bool menu) {
  // Polls Look() every 2 ms for at most 10 seconds. It returns a copy of the first modal of the
  // wanted kind in the order Look() lists them. On timeout it returns nullopt, which callers
  // ASSERT on.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
    for (ModalView& m : Look().modals)
      if (m.menu == menu) return m;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

// Keeps the items' order. A separator contributes its command 0, so FileMenu gives {10, 0, 11,
// 12}.
std::vector<uint32_t> Commands(const ModalView& m) {
  std::vector<uint32_t> out;
  for (const ItemView& i : m.items) out.push_back(i.command);
  return out;
}

// A menu of: 10 "&Open", a separator, 11 "Gone" (grayed), 12 "Close".
HMENU FileMenu() {
  // The caller owns the returned menu and frees it with DestroyMenu.
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 10, u"&Open");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 11, u"Gone");
  AppendMenuW(menu, MF_STRING, 12, u"Close");
  return menu;
}

TEST_F(Input, MenuItemsKeepWhatTheyWereGiven) {
  HMENU menu = FileMenu();
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  std::vector<UINT> ids;
  // Index 4 is past the four items, so GetMenuItemID answers (UINT)-1; the separator answers 0.
  for (int i = 0; i < 5; ++i) ids.push_back(GetMenuItemID(menu, i));
  EXPECT_EQ(ids, (std::vector<UINT>{10, 0, 11, 12, static_cast<UINT>(-1)}));
  WCHAR text[8];
  // The return value counts characters without the terminator: "Close" gives 5.
  EXPECT_EQ(GetMenuStringW(menu, 12, text, 8, MF_BYCOMMAND), 5);
  EXPECT_EQ(std::u16string(text), u"Close");
  // A buffer of 3 holds two characters plus the terminator, so the text is cut to "&O" and 2 is
  // returned. The ampersand is kept as given.
  EXPECT_EQ(GetMenuStringW(menu, 0, text, 3, MF_BYPOSITION), 2);
  EXPECT_EQ(std::u16string(text), u"&O");
  // A null buffer of size 0 asks for the full length, 5 for "&Open".
  EXPECT_EQ(GetMenuStringW(menu, 0, nullptr, 0, MF_BYPOSITION), 5);
  // EnableMenuItem answers the previous state. Position 3 is command 12, grayed just before, and
  // an unknown command gives -1.
  EXPECT_EQ(EnableMenuItem(menu, 12, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 3, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 99, MF_GRAYED), -1);
  // CheckMenuItem also answers the previous check state, so the two calls see unchecked and then
  // checked.
  EXPECT_EQ(CheckMenuItem(menu, 10, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(menu, 10, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_TRUE(DestroyMenu(menu));
  // Once destroyed, the handle gives -1 for its count, and a second DestroyMenu fails with
  // ERROR_INVALID_MENU_HANDLE.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

// Each way a person ends a menu, and what the caller sees of it with and without
// TPM_RETURNCMD.
TEST_F(Input, MenuAnsweredWhileItsLoopRuns) {
  HWND owner = Make(u"owner");
  HMENU menu = FileMenu();
  // what names the trace; person ends the menu from another thread once it is open. command is
  // what the menu should yield, and quits says whether a WM_QUIT must be left in this thread's
  // queue afterwards.
  struct Case {
    const char* what;
    std::function<void()> person;
    WPARAM command;  // 0: nothing chosen
    bool quits = false;
  };
  // Captured here so the quit case posts to the thread that runs TrackPopupMenu, not to the
  // person's thread.
  DWORD me = GetCurrentThreadId();
  const Case cases[] = {
      {"choose", [] { EXPECT_EQ(Choose(12, false), InputResult::kDone); }, 12},
      {"dismiss", [] { EXPECT_EQ(Choose(0, true), InputResult::kDone); }, 0},
      // Down skips the separator and the grayed item.
      {"down down return",
       [owner] {
         // With nothing selected, the first Down lands on 10 and the second passes 0 and 11 to
         // reach 12, which Return chooses.
         for (UINT k : {VK_DOWN, VK_DOWN, VK_RETURN}) EXPECT_EQ(Key(owner, k, 0), InputResult::kDone);
       },
       12},
      {"up return", [owner] { Key(owner, VK_UP, 0), Key(owner, VK_RETURN, 0); }, 12},
      {"escape", [owner] { Key(owner, VK_ESCAPE, 0); }, 0},
      // The loop ends and the quit waits for the thread's own loop.
      {"quit", [me] { PostThreadMessageW(me, WM_QUIT, 3, 0); }, 0, true},
  };
  for (const Case& c : cases) {
    // Each case runs twice. With TPM_RETURNCMD the call returns the command; without it the call
    // returns TRUE and the command arrives later as a posted WM_COMMAND.
    for (UINT flags : {UINT{TPM_RETURNCMD}, 0u}) {
      SCOPED_TRACE(std::string(c.what) + (flags ? " returncmd" : ""));
      Log().clear();
      // Captures by reference. c and flags stay valid because the thread is joined before the loop
      // moves on.
      std::thread person([&] {
        auto open = WaitOpen(true);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->owner, owner);
        // point.x is the x given to TrackPopupMenu below.
        EXPECT_EQ(open->point.x, 5);
        EXPECT_EQ(Commands(*open), (std::vector<uint32_t>{10, 0, 11, 12}));
        EXPECT_TRUE(open->items[1].separator);
        EXPECT_FALSE(open->items[2].enabled);
        EXPECT_EQ(open->items[0].text, u"&Open");
        // The owner thread still runs what it is sent while the menu is open.
        EXPECT_EQ(SendMessageW(owner, WM_USER + 1, 0, 0), 0);
        // None of these refusals ends the menu: a grayed item, an unknown command, and an answer
        // with no box open.
        EXPECT_EQ(Choose(11, false), InputResult::kItemDisabled);
        EXPECT_EQ(Choose(99, false), InputResult::kNoSuchItem);
        EXPECT_EQ(Answer(IDOK), InputResult::kNoBox);
        c.person();
      });
      BOOL result = TrackPopupMenu(menu, flags, 5, 6, 0, owner, nullptr);
      person.join();
      // Without TPM_RETURNCMD the result is TRUE even when nothing was chosen. With it, the result
      // is the command, or 0.
      EXPECT_EQ(result, flags ? static_cast<BOOL>(c.command) : TRUE);
      MSG quit;
      // The quit is removed here so that Pump below does not dispatch it; only the quit case
      // leaves one.
      EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE), c.quits);
      // WM_INITMENUPOPUP reaches the owner before the menu opens, and the person's WM_USER + 1
      // follows while the menu is open.
      auto order = Only({WM_INITMENUPOPUP, WM_USER + 1});
      EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{owner, WM_INITMENUPOPUP}, {owner, WM_USER + 1}}));
      Log().clear();
      Pump();
      auto commands = Only({WM_COMMAND});
      // A WM_COMMAND is delivered only without TPM_RETURNCMD and when something was chosen; its
      // wParam carries the command.
      EXPECT_EQ(commands.size(), !flags && c.command ? 1u : 0u);
      if (!commands.empty()) {
        EXPECT_EQ(Log().back().wParam, c.command);
      }
      EXPECT_TRUE(Look().modals.empty());
    }
  }
  // With no menu open, Choose answers kNoMenu.
  EXPECT_EQ(Choose(10, false), InputResult::kNoMenu);
  DestroyMenu(menu);
}

// A press anywhere but on the menu ends it unanswered, and no window gets the press; the
// owner's WM_CANCELMODE ends it too.
TEST_F(Input, MenuEndsOnAPressOutsideItAndOnCancelMode) {
  HWND owner = Make(u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = Make(u"child", WS_CHILD | WS_VISIBLE, owner, 7);
  MoveWindow(child, 10, 10, 50, 50, FALSE);
  HMENU menu = FileMenu();
  struct Case {
    const char* what;
    std::function<void()> person;
  } cases[] = {
      {"left press on a child", [child] { EXPECT_EQ(Click(child, {3, 3}, Button::kLeft, 0), InputResult::kDone); }},
      {"right press on the owner", [owner] { EXPECT_EQ(Click(owner, {80, 80}, Button::kRight, 0), InputResult::kDone); }},
      {"cancel mode", [owner] { PostMessageW(owner, WM_CANCELMODE, 0, 0); }},
  };
  // In every case the menu ends with nothing chosen, so TrackPopupMenu with TPM_RETURNCMD returns
  // 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    std::thread person([&] {
      ASSERT_TRUE(WaitOpen(true));
      c.person();
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, owner, nullptr), 0);
    person.join();
    Pump();
    // The press that ended the menu is used up, so neither the child nor the owner receives it or
    // a WM_PARENTNOTIFY for it.
    EXPECT_TRUE(Only({WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_PARENTNOTIFY}).empty());
    EXPECT_TRUE(Look().modals.empty());
  }
  // Without a menu the program's own EndMenu and WM_CANCELMODE do nothing.
  EXPECT_TRUE(EndMenu());
  // With no menu open, the owner's WM_CANCELMODE answers 0.
  EXPECT_EQ(SendMessageW(owner, WM_CANCELMODE, 0, 0), 0);
  DestroyMenu(menu);
}

// The thread's message filter sees what the menu's and the box's loops take, first: it may
// keep a message from the menu, and end the menu, as a menu bar does that moves to the next
// menu with Left and Right.
std::vector<std::pair<int, WPARAM>> gFiltered;
// Only WM_KEYDOWN is recorded, together with the code that names the loop (MSGF_MENU or
// MSGF_MESSAGEBOX). Returning TRUE keeps the key from that loop: Down is simply dropped, while
// Right first ends the menu with EndMenu. Every other message is passed on.
LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (msg->message != WM_KEYDOWN) return CallNextHookEx(nullptr, code, wParam, lParam);
  gFiltered.emplace_back(code, msg->wParam);
  if (msg->wParam == VK_DOWN) return TRUE;
  if (msg->wParam == VK_RIGHT) {
    EndMenu();
    return TRUE;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Input, MessageFilterSeesWhatTheModalLoopsTakeFirst) {
  HWND owner = Make(u"owner");
  HMENU menu = FileMenu();
  // Installing KeyFilter with type 7 fails with ERROR_INVALID_HOOK_FILTER, while WH_MSGFILTER
  // below succeeds.
  EXPECT_EQ(SetWindowsHookExW(7, KeyFilter, nullptr, GetCurrentThreadId()), nullptr);  // WH_MOUSE
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_FILTER));
  HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, KeyFilter, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  gFiltered.clear();
  std::thread person([owner] {
    ASSERT_TRUE(WaitOpen(true));
    // Down is kept from the menu, so Return finds nothing chosen; Right ends the menu.
    for (UINT key : {VK_DOWN, VK_RETURN, VK_RIGHT}) Key(owner, key, 0);
    // After the menu ends, the test thread goes on to MessageBoxW. Escape there passes through the
    // filter with MSGF_MESSAGEBOX and cancels the box.
    ASSERT_TRUE(WaitOpen(false));
    Key(owner, VK_ESCAPE, 0);
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, owner, nullptr), 0);
  EXPECT_EQ(MessageBoxW(owner, u"Sure?", u"Ask", MB_OKCANCEL), IDCANCEL);
  person.join();
  // Return is recorded as well, because the filter passes it on; only Down and Right are kept from
  // the menu.
  EXPECT_EQ(gFiltered, (std::vector<std::pair<int, WPARAM>>{
                           {MSGF_MENU, VK_DOWN}, {MSGF_MENU, VK_RETURN}, {MSGF_MENU, VK_RIGHT}, {MSGF_MESSAGEBOX, VK_ESCAPE}}));
  MSG msg{owner, WM_KEYDOWN, VK_DOWN, 0};
  // CallMsgFilterW runs the hook directly with code 100. KeyFilter keeps Down and returns TRUE;
  // once unhooked, nothing runs and the answer is FALSE.
  EXPECT_TRUE(CallMsgFilterW(&msg, 100));
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(CallMsgFilterW(&msg, 100));

  // Without a filter the menu ignores Right, and Down and Return choose.
  std::thread plain([owner] {
    ASSERT_TRUE(WaitOpen(true));
    for (UINT key : {VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}) Key(owner, key, 0);
  });
  // Down selects 10 from nothing selected, and Return chooses it.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, owner, nullptr), 10);
  plain.join();
  DestroyMenu(menu);
}

TEST_F(Input, MessageBoxAnsweredWhileItsOwnerIsDisabled) {
  HWND owner = Make(u"owner");
  HWND control = Make(u"control", WS_CHILD | WS_VISIBLE, owner, 5);
  // buttons lists the expected command ids in order. A null caption is shown as "Error".
  struct Case {
    UINT type;
    const char16_t* caption;
    std::vector<uint32_t> buttons;
    std::function<void()> person;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, u"Note", {IDOK}, [] { EXPECT_EQ(Answer(IDOK), InputResult::kDone); }, IDOK},
      {MB_YESNO | MB_ICONQUESTION, nullptr, {IDYES, IDNO}, [] {
         EXPECT_EQ(Answer(IDCANCEL), InputResult::kNoSuchItem);
         EXPECT_EQ(Answer(IDNO), InputResult::kDone);
       }, IDNO},
      {MB_YESNOCANCEL, u"Ask", {IDYES, IDNO, IDCANCEL}, [owner] { Key(owner, VK_ESCAPE, 0); }, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, u"Ask", {IDYES, IDNO}, [owner] { Key(owner, VK_RETURN, 0); }, IDNO},
      {MB_OKCANCEL, u"Ask", {IDOK, IDCANCEL}, [owner] { Key(owner, VK_RETURN, 0); }, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::thread person([&] {
      auto open = WaitOpen(false);
      ASSERT_TRUE(open);
      EXPECT_EQ(open->text, u"Really?");
      EXPECT_EQ(open->caption, c.caption ? c.caption : u"Error");
      // The box is given the child control, but the owner it reports, and the window it disables,
      // is the control's top-level parent.
      EXPECT_EQ(open->owner, owner);
      EXPECT_EQ(Commands(*open), c.buttons);
      EXPECT_FALSE(IsWindowEnabled(owner));
      // While only a box is open, Choose answers kNoMenu.
      EXPECT_EQ(Choose(1, false), InputResult::kNoMenu);
      c.person();
    });
    // The cases show how keys map to answers. MB_DEFBUTTON2 makes Return answer the second button,
    // IDNO. Plain MB_OKCANCEL answers IDOK on Return. Escape answers IDCANCEL when the box has a
    // cancel button.
    EXPECT_EQ(MessageBoxW(control, u"Really?", c.caption, c.type), c.answer);
    person.join();
    // The owner is enabled again once the box is closed.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(Look().modals.empty());
  }
  // An owner that was disabled already stays so.
  EnableWindow(owner, FALSE);
  // The comma operator waits for the box and then answers IDOK, whatever the wait returned.
  std::thread person([] { WaitOpen(false), Answer(IDOK); });
  EXPECT_EQ(MessageBoxW(owner, u"x", u"y", MB_OK), IDOK);
  person.join();
  EXPECT_FALSE(IsWindowEnabled(owner));

  // This type value is rejected with ERROR_INVALID_PARAMETER and opens no box, so Answer finds
  // none.
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0xF), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Answer(IDOK), InputResult::kNoBox);
}

TEST_F(Input, ClickGoesToTheWindowUnderThePointAndItsParentsHear) {
  HWND top = Make(u"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  MoveWindow(top, 100, 50, 300, 200, FALSE);
  // Created first, so on top of `child`, but hidden: clicks go through it.
  HWND hidden = Make(u"hidden", WS_CHILD, top, 6);
  MoveWindow(hidden, 0, 0, 300, 200, FALSE);
  HWND child = Make(u"child", WS_CHILD | WS_VISIBLE, top, 7);
  MoveWindow(child, 10, 20, 100, 80, FALSE);
  // At (5, 5) with size 20 inside child, so child's point (6, 7) lands on quiet at (1, 2).
  HWND quiet = Make(u"quiet", WS_CHILD | WS_VISIBLE, child, 8, WS_EX_NOPARENTNOTIFY);
  MoveWindow(quiet, 5, 5, 20, 20, FALSE);
  HWND other = Make(u"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE);  // top-level, elsewhere
  MoveWindow(other, 600, 500, 50, 50, FALSE);
  Log().clear();

  // Top's point (60, 70) minus child's offset (10, 20) gives (50, 50) in child. kControl adds
  // MK_CONTROL to both messages, and MK_LBUTTON appears only on the press.
  ASSERT_EQ(Click(top, {60, 70}, Button::kLeft, kControl), InputResult::kDone);
  Pump();
  // The parent hears of the press first, in its own coordinates. No notification is sent for the
  // release.
  std::vector<Received> expected{
      {top, WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(60, 70)},
      {child, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(50, 50)},
      {child, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(50, 50)},
  };
  EXPECT_EQ(Log(), expected);

  // A child that asks for no notification: its parents hear nothing.
  Log().clear();
  ASSERT_EQ(Click(child, {6, 7}, Button::kRight, kShift), InputResult::kDone);
  Pump();
  expected = {{quiet, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(1, 2)}, {quiet, WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(1, 2)}};
  EXPECT_EQ(Log(), expected);

  // A point given in one window's coordinates reaches whatever is there.
  Log().clear();
  // Top is at (100, 50), so (510, 460) is (610, 510) on the screen, which is (10, 10) inside other
  // at (600, 500).
  ASSERT_EQ(Click(top, {510, 460}, Button::kLeft, 0), InputResult::kDone);
  Pump();
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().front(), (Received{other, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)}));

  // A point over no window, and a handle that is no window, both give kNoWindow.
  EXPECT_EQ(Click(top, {-1000, 0}, Button::kLeft, 0), InputResult::kNoWindow);
  EXPECT_EQ(Click(reinterpret_cast<HWND>(0x1234), {0, 0}, Button::kLeft, 0), InputResult::kNoWindow);
  EnableWindow(top, FALSE);
  Log().clear();
  // A disabled window refuses the click, and no message is posted for it.
  EXPECT_EQ(Click(top, {60, 70}, Button::kLeft, 0), InputResult::kDisabled);
  Pump();
  EXPECT_EQ(Only({WM_LBUTTONDOWN, WM_PARENTNOTIFY}).size(), 0u);
}

TEST_F(Input, KeysGoToTheFocusAndAltF4Closes) {
  HWND top = Make(u"top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = Make(u"edit", WS_CHILD | WS_VISIBLE, top, 3);
  SetFocus(edit);
  Log().clear();
  // Keys go to the focused edit, not to the window named. The modifier is pressed around the key:
  // Control down, Escape down, Escape up, Control up.
  ASSERT_EQ(Key(top, VK_ESCAPE, kControl), InputResult::kDone);
  Pump();
  std::vector<std::pair<WPARAM, UINT>> keys;
  for (const Received& r : Log()) {
    EXPECT_EQ(r.hwnd, edit);
    keys.emplace_back(r.wParam, r.message);
  }
  EXPECT_EQ(keys, (std::vector<std::pair<WPARAM, UINT>>{
                      {VK_CONTROL, WM_KEYDOWN}, {VK_ESCAPE, WM_KEYDOWN}, {VK_ESCAPE, WM_KEYUP}, {VK_CONTROL, WM_KEYUP}}));

  Log().clear();
  // Alt+F4 on the child reaches its top-level window as WM_SYSCOMMAND with SC_CLOSE, which
  // destroys it.
  ASSERT_EQ(Key(edit, VK_F4, kAlt), InputResult::kDone);
  Pump();
  EXPECT_EQ(Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}).front(), std::make_pair(top, UINT{WM_SYSCOMMAND}));
  EXPECT_EQ(Log().front().wParam, static_cast<WPARAM>(SC_CLOSE));
  EXPECT_FALSE(IsWindow(top));
  // Once top is destroyed, keys to it give kNoWindow.
  EXPECT_EQ(Key(top, VK_F4, kAlt), InputResult::kNoWindow);
}

// ---- other processes and zel-desktop ----

constexpr UINT kClicked = WM_APP + 1;

// A left press posts a quit whose code is kClicked, so the child's loop ends and reports that
// value.
LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) PostQuitMessage(static_cast<int>(kClicked));
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers the class on every call, and the result of a repeated registration is ignored. The id
// passed as the menu handle becomes a child's control id. Every window is placed at (20, 30) with
// size 200 by 100.
HWND MakeOther(const char16_t* title, DWORD style, HWND parent, int id) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = OtherProc;
  wc.lpszClassName = u"ZelOther";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"ZelOther", title, style, 20, 30, 200, 100, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

zel::testing::RunResult Desktop(std::vector<std::string> args) { return RunProgram(BinPath("zel-desktop"), args); }

TEST_F(Input, ToolShowsTwoProcessesAndClicksAcrossThem) {
  // The quotes in the title check that the JSON output escapes them, as the expected text below
  // shows.
  HWND mine = Make(u"mine \"quoted\"", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // The child's window and its control; it tells whether the control was clicked.
  Child child = Child::Start([](int in, int out) {
    HWND top = MakeOther(u"theirs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 0);
    HWND button = MakeOther(u"button", WS_CHILD | WS_VISIBLE, top, 2101);
    Child::Write(out, top);
    Child::Write(out, button);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    Child::Write(out, static_cast<UINT>(msg.wParam));
    return 0;
  });
  HWND top = nullptr, button = nullptr;
  ASSERT_TRUE(Child::Read(child.fromChild, top));
  ASSERT_TRUE(Child::Read(child.fromChild, button));

  auto listed = Desktop({"windows", "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  // Formats a handle as 0x plus lowercase hex, to match zel-desktop's output.
  auto handle = [](HWND h) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
    return std::string(text);
  };
  const std::string& json = listed.out;
  // The child's control inside its window, with screen rectangle and control id.
  std::string theirs = "{\"handle\": \"" + handle(top) + "\", \"class\": \"ZelOther\", \"text\": \"theirs\", \"id\": 0, \"pid\": " +
                       std::to_string(child.pid) + ", \"rect\": [20, 30, 220, 130], \"visible\": true";
  // The control sits at (20, 30) inside a window at (20, 30), so its screen rectangle is [40, 60,
  // 240, 160].
  std::string control = "{\"handle\": \"" + handle(button) + "\", \"class\": \"ZelOther\", \"text\": \"button\", \"id\": 2101, \"pid\": " +
                        std::to_string(child.pid) + ", \"rect\": [40, 60, 240, 160], \"visible\": true, \"enabled\": true, \"children\": []}";
  // The text stops after the pid, because nothing after it is compared.
  std::string ours = "{\"handle\": \"" + handle(mine) + "\", \"class\": \"ZelTestWindow\", \"text\": \"mine \\\"quoted\\\"\", \"id\": 0, \"pid\": " +
                     std::to_string(getpid());
  EXPECT_NE(json.find(theirs), std::string::npos) << json;
  EXPECT_NE(json.find(ours), std::string::npos) << json;
  // The control is listed after its window's opening, inside that window's entry.
  size_t at = json.find(theirs), inside = json.find(control);
  EXPECT_NE(inside, std::string::npos) << json;
  EXPECT_GT(inside, at);
  EXPECT_NE(json.find("\"modals\": []"), std::string::npos);

  // Named by class and control id, in the other process.
  auto clicked = Desktop({"click", "ZelOther#2101", "3", "4"});
  // The click at (3, 4) on the control reaches OtherProc in the child, whose loop then ends with
  // kClicked.
  EXPECT_EQ(clicked.exitCode, 0) << clicked.err;
  UINT result = 0;
  EXPECT_TRUE(Child::Read(child.fromChild, result));
  EXPECT_EQ(result, kClicked);
  EXPECT_EQ(child.Join(), 0);

  // After the child has exited, all four commands fail with exit code 1 and a one-line error.
  // There is no such control or window, and no menu or box is open.
  for (auto args : std::vector<std::vector<std::string>>{{"click", "ZelOther#2101", "3", "4"},
                                                        {"key", "0x7fff", "escape"},
                                                        {"choose", "3"},
                                                        {"answer", "ok"}}) {
    auto failed = Desktop(args);
    EXPECT_EQ(failed.exitCode, 1) << args[0];
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  }
}

// The whole round as a script would go: wait for the menu or box, look at it, answer it.
TEST_F(Input, ToolAnswersMenusAndBoxes) {
  HWND owner = Make(u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU menu = FileMenu();
  zel::testing::RunResult shown, refused, chosen;
  std::thread person([&] {
    // 32768 is the class waited for here for the menu. Choosing 11, the grayed item, is refused;
    // 12 then ends the menu.
    EXPECT_EQ(Desktop({"wait", "#32768", "--timeout", "10"}).exitCode, 0);
    shown = Desktop({"windows", "--json"});
    refused = Desktop({"choose", "11"});
    chosen = Desktop({"choose", "12"});
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 1, 2, 0, owner, nullptr), 12);
  person.join();
  EXPECT_NE(shown.out.find("\"kind\": \"menu\", \"class\": \"#32768\""), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("{\"command\": 10, \"text\": \"&Open\", \"enabled\": true"), std::string::npos);
  EXPECT_NE(shown.out.find("{\"command\": 11, \"text\": \"Gone\", \"enabled\": false"), std::string::npos);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "zel-desktop: that command is disabled\n");
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
  DestroyMenu(menu);

  std::thread answerer([&] {
    // The box is waited for by 32770. --gone waits until it closes, after answering yes.
    EXPECT_EQ(Desktop({"wait", "#32770"}).exitCode, 0);
    shown = Desktop({"windows"});
    refused = Desktop({"answer", "cancel"});
    chosen = Desktop({"answer", "yes"});
    EXPECT_EQ(Desktop({"wait", "#32770", "--gone"}).exitCode, 0);
  });
  EXPECT_EQ(MessageBoxW(owner, u"Delete it?", u"Mail", MB_YESNO), IDYES);
  answerer.join();
  EXPECT_NE(shown.out.find("message box of"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\"Mail\": \"Delete it?\""), std::string::npos) << shown.out;
  // The plain listing shows each button as its id and label, indented two spaces: 6 "Yes", 7 "No".
  EXPECT_NE(shown.out.find("  6 \"Yes\"\n  7 \"No\"\n"), std::string::npos) << shown.out;
  EXPECT_EQ(refused.exitCode, 1);
  // A MB_YESNO box has no cancel button, so answering cancel fails.
  EXPECT_EQ(refused.err, "zel-desktop: the open message box has no cancel button\n");
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
}

// A process killed with its menu or box open leaves nothing for a person to answer.
TEST_F(Input, NothingStaysOpenOfADeadProcess) {
  for (bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "menu" : "box");
    Child child = Child::Start([menu](int, int out) {
      HWND w = MakeOther(u"doomed", WS_OVERLAPPEDWINDOW, nullptr, 0);
      HMENU m = FileMenu();
      // 'o' is written just before the child blocks in its menu or box, and the parent then waits
      // for it to appear.
      Child::Write(out, 'o');
      if (menu) TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, w, nullptr);
      else MessageBoxW(w, u"stuck", u"doomed", MB_OK);
      return 0;
    });
    ASSERT_EQ(Child::Read(child.fromChild), 'o');
    auto open = WaitOpen(menu);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->pid, static_cast<uint32_t>(child.pid));
    EXPECT_EQ(child.Kill(), -1);
    // Right after the kill, no modal of the dead process is listed, and answering finds nothing to
    // answer.
    EXPECT_TRUE(Look().modals.empty());
    EXPECT_EQ(menu ? Choose(10, false) : Answer(IDOK), menu ? InputResult::kNoMenu : InputResult::kNoBox);
  }
}

}  // namespace
