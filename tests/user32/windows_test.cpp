// Window classes and windows within one process: registration and superclassing, the
// order of creation and destruction messages, subclassing chains, the window's data,
// geometry, text, state, and the search through the tree.
#include <thread>

#include "desktop_fixture.h"

namespace {

using namespace zel::user32test;
using Windows = DesktopTest;

// The fixture's class is already registered, so a name that differs from it only in case is
// refused as existing. A cbSize of 0 is rejected as an invalid parameter even under a fresh name
// such as "Other".
TEST_F(Windows, ClassesAreFoundIgnoringCaseAndGuardTheirWindows) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"zeltestwindow";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  wc.cbSize = 0;
  wc.lpszClassName = u"Other";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A failed lookup of the class leaves ERROR_CANNOT_FIND_WND_CLASS, and no window is made.
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

  HWND w = Make(u"x");
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(UnregisterClassW(u"ZELTESTWINDOW", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  WCHAR name[6];
  // A buffer of 6 holds 5 characters and the terminator, so the name is cut to "ZelTe" and the
  // count leaves out the terminator. The stored spelling comes back, not the upper-case spelling
  // used to look the class up.
  EXPECT_EQ(GetClassNameW(w, name, 6), 5);
  EXPECT_EQ(std::u16string(name), u"ZelTe");
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassW(u"ZELTESTWINDOW", nullptr));
  // kClass names the same class that was just unregistered, so it no longer exists.
  EXPECT_FALSE(UnregisterClassW(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

// Looks up the base class's procedure on every call through GetClassInfoExW. It answers WM_USER
// itself with 7 and hands every other message to the base procedure, so the base class still sees
// creation and everything else.
LRESULT CALLBACK SuperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDCLASSEXW base{sizeof base};
  GetClassInfoExW(nullptr, kClass, &base);
  if (message == WM_USER) return 7;
  return CallWindowProcW(base.lpfnWndProc, hwnd, message, wParam, lParam);
}

TEST_F(Windows, SuperclassStartsFromTheBaseClassInformation) {
  WNDCLASSEXW wc{sizeof wc};
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"zeltestWINDOW", &wc));
  EXPECT_EQ(wc.lpfnWndProc, &RecordingProc);
  // These 16 extra window bytes are the ones WindowDataByIndex reads and writes at offsets 8 and
  // 12.
  EXPECT_EQ(wc.cbWndExtra, 16);
  EXPECT_EQ(std::u16string(wc.lpszClassName), u"zeltestWINDOW");
  // Only the name and the procedure change. The copied cbWndExtra and the other fields carry over,
  // so windows of the superclass get the same extra bytes.
  wc.lpszClassName = u"ATL:ZelTestWindow";
  wc.lpfnWndProc = SuperProc;
  ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(atom, 0);

  // MAKEINTRESOURCEW(atom) names the class by its atom instead of by its string.
  HWND w = CreateWindowExW(0, MAKEINTRESOURCEW(atom), u"super", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  made_.push_back(w);
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 7);
  SendMessageW(w, WM_USER + 1, 0, 0);  // passed on to the base class's procedure
  // The message reached RecordingProc through CallWindowProcW, so it is the last one logged.
  EXPECT_EQ(Log().back().message, WM_USER + 1u);
  // The superclass's name is matched ignoring case, like the base class's name.
  EXPECT_EQ(FindWindowW(u"atl:zeltestwindow", nullptr), w);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassW(u"ATL:ZelTestWindow", nullptr));
}

TEST_F(Windows, CreationAndDestructionFollowWindowsOrder) {
  HWND top = Make(u"top");
  HWND child = Make(u"child", WS_CHILD, top, 1);
  HWND grandchild = Make(u"grandchild", WS_CHILD, child, 2);
  HWND quiet = Make(u"quiet", WS_CHILD, top, 3, WS_EX_NOPARENTNOTIFY);
  // A popup whose parent is given as a child window is owned by that child's top-level window.
  // That is why both GetParent and GW_OWNER return top.
  HWND owned = Make(u"owned", WS_POPUP, child);  // owned by child's top-level window
  ASSERT_TRUE(top && child && grandchild && quiet && owned);
  EXPECT_EQ(GetParent(owned), top);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);

  using P = std::pair<HWND, UINT>;
  // Each window gets WM_NCCREATE then WM_CREATE, and only then does its parent hear
  // WM_PARENTNOTIFY. The grandchild's creation notifies child and then top, walking up the chain.
  // quiet has WS_EX_NOPARENTNOTIFY, so top is not told of it. The popup owned has no parent to
  // notify.
  EXPECT_EQ(Only({WM_NCCREATE, WM_CREATE, WM_PARENTNOTIFY}),
            (std::vector<P>{{top, WM_NCCREATE}, {top, WM_CREATE},
                            {child, WM_NCCREATE}, {child, WM_CREATE}, {top, WM_PARENTNOTIFY},
                            {grandchild, WM_NCCREATE}, {grandchild, WM_CREATE}, {child, WM_PARENTNOTIFY},
                            {top, WM_PARENTNOTIFY},
                            {quiet, WM_NCCREATE}, {quiet, WM_CREATE},
                            {owned, WM_NCCREATE}, {owned, WM_CREATE}}));
  // The first notification is top hearing of child. wParam packs WM_CREATE in the low word and the
  // child's id 1 in the high word, and lParam is the child's handle.
  auto notify = std::find_if(Log().begin(), Log().end(), [](auto& r) { return r.message == WM_PARENTNOTIFY; });
  EXPECT_EQ(notify->wParam, MAKEWPARAM(WM_CREATE, 1));
  EXPECT_EQ(notify->lParam, reinterpret_cast<LPARAM>(child));

  Log().clear();
  ASSERT_TRUE(DestroyWindow(top));
  // Owned windows are destroyed first, with both of their messages. WM_DESTROY then runs top-down
  // through the tree (parent before children, siblings in creation order). WM_NCDESTROY runs
  // bottom-up, ending with top.
  EXPECT_EQ(Only({WM_DESTROY, WM_NCDESTROY}),
            (std::vector<P>{{owned, WM_DESTROY}, {owned, WM_NCDESTROY},
                            {top, WM_DESTROY}, {child, WM_DESTROY}, {grandchild, WM_DESTROY}, {quiet, WM_DESTROY},
                            {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {quiet, WM_NCDESTROY},
                            {top, WM_NCDESTROY}}));
  for (HWND w : {top, child, grandchild, quiet, owned}) EXPECT_FALSE(IsWindow(w));
  // A destroyed handle gives thread id 0 and leaves ERROR_INVALID_WINDOW_HANDLE.
  EXPECT_EQ(GetWindowThreadProcessId(child, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // A child destroyed on its own tells its parent.
  HWND parent = Make(u"parent");
  HWND leaf = Make(u"leaf", WS_CHILD, parent, 9);
  Log().clear();
  DestroyWindow(leaf);
  // A child destroyed alone notifies its parent before it receives its own WM_DESTROY.
  EXPECT_EQ(Only({WM_PARENTNOTIFY, WM_DESTROY}),
            (std::vector<P>{{parent, WM_PARENTNOTIFY}, {leaf, WM_DESTROY}}));
}

// Logs every message first, then decides from the title in the CREATESTRUCTW. Returning FALSE to
// WM_NCCREATE or -1 to WM_CREATE makes CreateWindowExW fail. The cast of lParam is only
// dereferenced for those two messages.
LRESULT CALLBACK RefusingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back({hwnd, message, wParam, lParam});
  auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
  if (message == WM_NCCREATE && std::u16string(cs->lpszName) == u"no-nc") return FALSE;
  if (message == WM_CREATE && std::u16string(cs->lpszName) == u"no-create") return -1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Windows, RefusedCreationLeavesNoWindow) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = u"Refusing";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  for (const char16_t* title : {u"no-nc", u"no-create"}) {
    Log().clear();
    EXPECT_EQ(CreateWindowExW(0, u"Refusing", title, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    ASSERT_FALSE(Log().empty());
    // The first logged message carries the handle the window had while it briefly existed.
    HWND gone = Log().front().hwnd;
    EXPECT_FALSE(IsWindow(gone));
    // A refused window still gets WM_NCDESTROY as its last message, whichever step refused it.
    EXPECT_EQ(Log().back().message, static_cast<UINT>(WM_NCDESTROY));
  }
  // Unregistering would fail with ERROR_CLASS_HAS_WINDOWS if either refused window had survived.
  EXPECT_TRUE(UnregisterClassW(u"Refusing", nullptr));  // no window of it is left
}

TEST_F(Windows, OnlyTheCreatingThreadDestroys) {
  HWND w = Make(u"mine");
  // Starts TRUE, so a FALSE can only have come from the call on the other thread.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  // The last error is per thread, so it is read inside the worker, right after the failed
  // DestroyWindow.
  std::thread([&] {
    destroyed = DestroyWindow(w);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(w));
}

// Two subclass procedures stacked on the class procedure, each passing on what it does not
// handle and putting back its predecessor.
WNDPROC gBelowA = nullptr, gBelowB = nullptr;
// Adds 100 to whatever the procedure below answers for WM_USER, and passes everything else
// straight down.
LRESULT CALLBACK SubclassA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return 100 + CallWindowProcW(gBelowA, hwnd, message, wParam, lParam);
  return CallWindowProcW(gBelowA, hwnd, message, wParam, lParam);
}
// Answers WM_USER + 1 itself without calling down. For WM_USER it adds 10 to the answer from
// below.
LRESULT CALLBACK SubclassB(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) return 2;  // consumed here
  if (message == WM_USER) return 10 + CallWindowProcW(gBelowB, hwnd, message, wParam, lParam);
  return CallWindowProcW(gBelowB, hwnd, message, wParam, lParam);
}

TEST_F(Windows, SubclassChainsPassOnAndRestore) {
  HWND w = Make(u"sub");
  // SetWindowLongPtrW returns the procedure it replaces, and each subclass keeps that to call on.
  // Because A is installed first, B's predecessor is A and A's is the class procedure.
  gBelowA = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassA)));
  gBelowB = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassB)));
  EXPECT_EQ(gBelowA, &RecordingProc);
  EXPECT_EQ(gBelowB, &SubclassA);

  Log().clear();
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 110);  // through B and A to the class procedure
  EXPECT_EQ(SendMessageW(w, WM_USER + 1, 0, 0), 2);
  // Only the WM_USER message reached RecordingProc and was logged.
  EXPECT_EQ(Log().size(), 1u);  // WM_USER + 1 never reached it

  // Putting back B's predecessor unlinks B, and the value returned is B, the procedure being
  // replaced.
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gBelowB)),
            reinterpret_cast<LONG_PTR>(SubclassB));
  // Only A is left: 100 + 0.
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 100);
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gBelowA));
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(RecordingProc));
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
}

TEST_F(Windows, WindowDataByIndex) {
  HWND top = Make(u"top");
  HWND w = Make(u"data", WS_CHILD, top, 42);
  // The id passed to Make for a child is stored as GWLP_ID, which GetDlgCtrlID and GetDlgItem also
  // read.
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_ID), 42);
  EXPECT_EQ(GetDlgCtrlID(w), 42);
  EXPECT_EQ(GetDlgItem(top, 42), w);
  EXPECT_EQ(GetDlgItem(top, 43), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  // Setting GWLP_ID returns the old id 42, and from then on GetDlgItem finds the window under 43.
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_ID, 43), 42);
  EXPECT_EQ(GetDlgItem(top, 43), w);

  // User data starts at 0. The value needs more than 32 bits, so this also checks that the full
  // LONG_PTR width is kept.
  EXPECT_EQ(SetWindowLongPtrW(w, GWLP_USERDATA, 0x1234567890), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), 0x1234567890);
  // For a child, GWLP_HWNDPARENT reads back its parent.
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));

  // The class's 16 window bytes: 8-byte and 4-byte views of the same memory.
  EXPECT_EQ(SetWindowLongPtrW(w, 8, -2), 0);
  EXPECT_EQ(GetWindowLongPtrW(w, 8), -2);
  // The test expects the upper four bytes of the 8-byte -2 to be all ones, so the 4-byte read at
  // offset 12 gives -1.
  EXPECT_EQ(GetWindowLongW(w, 12), -1);
  // SetWindowLongW returns the previous 4-byte value at that offset, the -1 just read.
  EXPECT_EQ(SetWindowLongW(w, 12, 5), -1);
  // An 8-byte read at 9 would end past byte 16, and 16 and 100 start at or beyond the end. Each
  // call returns 0 and sets ERROR_INVALID_INDEX. Clearing the error first proves the call set it.
  for (int outside : {9, 16, 100}) {
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(w, outside), 0) << outside;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << outside;
  }
  SetLastError(0);
  // The procedure slot cannot be read through the 4-byte GetWindowLongW, which answers 0 with
  // ERROR_INVALID_INDEX.
  EXPECT_EQ(GetWindowLongW(w, GWLP_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

  Log().clear();
  LONG style = GetWindowLongW(w, GWL_STYLE);
  // Setting GWL_STYLE returns the old style and sends WM_STYLECHANGING, then WM_STYLECHANGED, to
  // the window.
  EXPECT_EQ(SetWindowLongW(w, GWL_STYLE, style | WS_TABSTOP), style);
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE), style | WS_TABSTOP);
  EXPECT_EQ(Only({WM_STYLECHANGING, WM_STYLECHANGED}),
            (std::vector<std::pair<HWND, UINT>>{{w, WM_STYLECHANGING}, {w, WM_STYLECHANGED}}));
}

TEST_F(Windows, GeometryMapsBetweenParentAndScreen) {
  HWND top = Make(u"top");
  ASSERT_TRUE(MoveWindow(top, 100, 50, 400, 300, TRUE));
  HWND child = Make(u"child", WS_CHILD, top);
  Log().clear();
  // The position is relative to top's client area. The move sends the position-changing pair first
  // and then WM_MOVE and WM_SIZE.
  ASSERT_TRUE(MoveWindow(child, 10, 20, 50, 60, TRUE));
  EXPECT_EQ(Only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            (std::vector<std::pair<HWND, UINT>>{
                {child, WM_WINDOWPOSCHANGING}, {child, WM_WINDOWPOSCHANGED}, {child, WM_MOVE}, {child, WM_SIZE}}));
  // WM_SIZE is last, and it packs the new client width 50 and height 60 into lParam.
  EXPECT_EQ(Log().back().lParam, MAKELPARAM(50, 60));

  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The expected values take top's client origin to be its window corner, with no frame: (100 +
  // 10, 50 + 20) = (110, 70), and adding 50 by 60 gives (160, 130).
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{110, 70, 160, 130}));
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 50, 60}));
  POINT p{1, 2};
  // Client (1, 2) of child is screen (110 + 1, 70 + 2) = (111, 72).
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 111);
  EXPECT_EQ(p.y, 72);
  // Screen (111, 72) less top's origin (100, 50) gives (11, 22) in top's client area.
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  POINT pts[2] = {{0, 0}, {5, 5}};
  // The return packs the offset applied: dx 10 in the low word and dy 20 in the high word. So (5,
  // 5) becomes (15, 25).
  EXPECT_EQ(MapWindowPoints(child, top, pts, 2), MAKELONG(10, 20));
  EXPECT_EQ(pts[1].x, 15);
  EXPECT_EQ(pts[1].y, 25);

  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // The screen size defaults to 1024 by 768. The values from machine.ini show up on the very next
  // call, so GetSystemMetrics sees the file's current contents each time.
  zel::testing::WriteFile(hostPath("machine.ini"), "[Machine]\nScreenWidth=1280\nScreenHeight=1024\n");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
}

TEST_F(Windows, TextGoesThroughTheProcedure) {
  HWND w = Make(u"first");
  WCHAR text[8];
  // The count is the number of characters copied, without the terminator.
  EXPECT_EQ(GetWindowTextW(w, text, 8), 5);
  EXPECT_EQ(std::u16string(text), u"first");
  Log().clear();
  ASSERT_TRUE(SetWindowTextW(w, u"a longer title"));
  // SetWindowTextW sends WM_SETTEXT, so the new title passes through the window's procedure before
  // it is stored.
  EXPECT_EQ(Log().front().message, static_cast<UINT>(WM_SETTEXT));
  EXPECT_EQ(GetWindowTextLengthW(w), 14);
  // A buffer of 8 holds 7 characters and the terminator, so the result is 7, not the full length
  // 14.
  EXPECT_EQ(GetWindowTextW(w, text, 8), 7);  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(text), u"a longe");
  // A zero-sized buffer receives nothing, and the call returns 0.
  EXPECT_EQ(GetWindowTextW(w, text, 0), 0);
}

TEST_F(Windows, VisibilityEnablingAndFocus) {
  HWND top = Make(u"top");
  HWND child = Make(u"child", WS_CHILD | WS_VISIBLE, top);
  // WS_VISIBLE on the child alone is not enough: IsWindowVisible also needs every ancestor to be
  // visible.
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(GetForegroundWindow(), top);
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));

  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // succeeded.
  EXPECT_FALSE(EnableWindow(child, FALSE));  // was enabled
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));  // was disabled
  EXPECT_TRUE(IsWindowEnabled(child));

  Log().clear();
  // Nothing had focus, so the first SetFocus returns null. The move to child then returns top and
  // sends top WM_KILLFOCUS before child gets WM_SETFOCUS.
  EXPECT_EQ(SetFocus(top), nullptr);
  EXPECT_EQ(SetFocus(child), top);
  EXPECT_EQ(GetFocus(), child);
  using P = std::pair<HWND, UINT>;
  EXPECT_EQ(Only({WM_SETFOCUS, WM_KILLFOCUS}),
            (std::vector<P>{{top, WM_SETFOCUS}, {top, WM_KILLFOCUS}, {child, WM_SETFOCUS}}));
  // Starts non-null, so the null must come from GetFocus on a thread that has no focus window.
  HWND focusElsewhere = reinterpret_cast<HWND>(1);
  std::thread([&] { focusElsewhere = GetFocus(); }).join();
  EXPECT_EQ(focusElsewhere, nullptr);  // focus belongs to the thread
  DestroyWindow(child);
  // Destroying the focused window leaves no focus on this thread.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Windows, SearchAndEnumerationFollowTheTree) {
  HWND top = Make(u"Main");
  HWND a = Make(u"A", WS_CHILD, top, 1);
  HWND a1 = Make(u"A1", WS_CHILD, a, 2);
  HWND b = Make(u"B", WS_CHILD, top, 3);
  HWND b1 = Make(u"A", WS_CHILD, b, 4);

  std::vector<HWND> seen;
  auto collect = [](HWND w, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
  };
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen));
  // The walk is depth-first: each child, then all of its descendants, then the next sibling.
  // Siblings come in creation order.
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b, b1}));

  // Class and title both match ignoring case.
  EXPECT_EQ(FindWindowW(u"zeltestwindow", u"main"), top);
  EXPECT_EQ(FindWindowW(nullptr, u"A"), nullptr);  // only top-level windows
  // FindWindowExW looks only at direct children of top, starting after the given child. After a
  // comes b, skipping a1 and b1, and after b there is nothing.
  EXPECT_EQ(FindWindowExW(top, nullptr, kClass, u"a"), a);
  EXPECT_EQ(FindWindowExW(top, a, kClass, nullptr), b);
  EXPECT_EQ(FindWindowExW(top, b, kClass, nullptr), nullptr);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  // GW_HWNDNEXT follows Z order, which still matches creation order here.
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetAncestor(b1, GA_ROOT), top);
  EXPECT_TRUE(IsChild(top, b1));
  // IsChild covers every descendant, but never a window in a sibling's subtree.
  EXPECT_FALSE(IsChild(a, b1));

  // Moving b to the top of the Z order changes the order of enumeration.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  seen.clear();
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{b, b1, a, a1}));

  // A callback that answers FALSE stops the enumeration.
  int calls = 0;
  // The callback counts its calls and answers FALSE on the second one (2 < 2), so exactly two
  // windows are visited.
  EnumChildWindows(top, [](HWND, LPARAM p) -> BOOL { return ++*reinterpret_cast<int*>(p) < 2; },
                   reinterpret_cast<LPARAM>(&calls));
  EXPECT_EQ(calls, 2);
}


TEST_F(Windows, SetParentMovesAWindowInTheTree) {
  HWND a = Make(u"a");
  HWND b = Make(u"b");
  HWND child = Make(u"child", WS_CHILD, a, 1);
  HWND grandchild = Make(u"grandchild", WS_CHILD, child, 2);

  // SetParent returns the old parent, and the grandchild moves along with child.
  EXPECT_EQ(SetParent(child, b), a);
  EXPECT_EQ(GetParent(child), b);
  EXPECT_TRUE(IsChild(b, grandchild));
  EXPECT_FALSE(IsChild(a, child));
  // a has no children left once child has moved.
  EXPECT_EQ(GetWindow(a, GW_CHILD), nullptr);
  // GetDlgItem finds child by its id under its new parent.
  EXPECT_EQ(GetDlgItem(b, 1), child);

  // A top-level window under another and back: the old parent of a top-level window is the
  // desktop window.
  EXPECT_EQ(SetParent(a, b), GetDesktopWindow());
  EXPECT_EQ(GetAncestor(a, GA_PARENT), nullptr);  // no WS_CHILD: still its own root
  // Passing nullptr puts a back under the desktop and returns b, the parent it had.
  EXPECT_EQ(SetParent(a, nullptr), b);
  // Setting the desktop again when it is already the parent returns the desktop.
  EXPECT_EQ(SetParent(a, GetDesktopWindow()), GetDesktopWindow());

  // Never under itself or a descendant; unknown windows fail.
  for (HWND bad : {child, grandchild}) {
    EXPECT_EQ(SetParent(child, bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(SetParent(child, reinterpret_cast<HWND>(0x12340001)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(GetParent(child), b);

  // Destroying the new parent takes the moved child along.
  DestroyWindow(b);
  // child, which moved under b, is destroyed with b together with its grandchild; a is untouched.
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
  EXPECT_TRUE(IsWindow(a));
}


TEST_F(Windows, ForegroundChangesTellBothWindows) {
  HWND a = Make(u"a");
  HWND b = Make(u"b");
  HWND child = Make(u"child", WS_CHILD, b, 1);
  // Keeps only the WM_ACTIVATE and WM_ACTIVATEAPP records, with their parameters, for comparison.
  auto activation = [] {
    std::vector<Received> seen;
    for (const Received& r : Log())
      if (r.message == WM_ACTIVATE || r.message == WM_ACTIVATEAPP) seen.push_back(r);
    return seen;
  };
  ASSERT_TRUE(SetForegroundWindow(a));
  Log().clear();
  // Activation goes to b, the child's top-level window. a hears WA_INACTIVE with b in lParam, and
  // b hears WA_ACTIVE with a. There is no WM_ACTIVATEAPP, because both windows belong to this
  // thread.
  ASSERT_TRUE(SetForegroundWindow(child));  // its top-level window comes to the front
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(activation(), (std::vector<Received>{{a, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(b)},
                                                 {b, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(a)}}));
  Log().clear();
  SetForegroundWindow(b);
  EXPECT_TRUE(activation().empty());  // already in front

  // To another thread: both threads' windows hear that their program lost or gained it.
  std::atomic<HWND> theirs = nullptr;
  DWORD workerTid = 0;
  std::thread worker([&] {
    workerTid = GetCurrentThreadId();
    // Made on the worker thread, so the window belongs to it. The worker dispatches messages until
    // WM_QUIT.
    theirs = CreateWindowExW(0, kClass, u"theirs", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  });
  while (!theirs) std::this_thread::yield();
  Log().clear();
  ASSERT_TRUE(SetForegroundWindow(theirs));
  SendMessageW(theirs, WM_NULL, 0, 0);  // after the notifications, which it runs first
  PostMessageW(theirs, WM_QUIT, 0, 0);
  // Joining ensures the worker has handled everything, including the activation messages, before
  // the log is read.
  worker.join();
  DWORD me = GetCurrentThreadId();
  // b is deactivated first, with theirs in lParam. Then each of this thread's top-level windows, b
  // and then a, hears WM_ACTIVATEAPP FALSE with the worker's thread id. theirs then hears
  // WM_ACTIVATEAPP TRUE with this thread's id, and finally WM_ACTIVATE.
  EXPECT_EQ(activation(), (std::vector<Received>{{b, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(HWND(theirs))},
                                                 {b, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(workerTid)},
                                                 {a, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(workerTid)},
                                                 {theirs, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(me)},
                                                 {theirs, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(b)}}));
}

}  // namespace
