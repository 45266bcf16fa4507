// The finders of the host's windows: each process finds its own main window; the message
// list view three direct steps down; the toolbar, menu bar and folder tree anywhere below
// the main window, by class (whole), control identifier and button count; and what each
// logs when it finds nothing.
#include <gtest/gtest.h>

#include <functional>

#include "OEWindows.h"
#include "ZelLog.h"
#include "host_fixture.h"
#include "services_fixture.h"
#include "win/commctrl.h"

namespace {

using zel::testing::Child;

constexpr const char16_t* kMainClass = u"Outlook Express Browser Class";

HWND MakeMain() {
  zel::plugintest::RegisterHostClass(kMainClass);
  return CreateWindowExW(0, kMainClass, u"Outlook Express", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                         nullptr, nullptr);
}

HWND Make(const char16_t* cls, HWND parent, int id = 0) {
  return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// The first top-level window of the host's class, whoever owns it.
HWND FirstMainOfAnyProcess() {
  HWND first = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM found) {
        WCHAR cls[100];
        GetClassNameW(hwnd, cls, 100);
        if (std::u16string(cls) != kMainClass) return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&first));
  return first;
}

class Finders : public zel::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    setConfig(true, u"Severity", 1);  // warnings are below the default level
    gpCvLog = CreateDetailedLog();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    for (const char16_t* cls : {u"Outlook Express Message View", u"Outlook Express Message List",
                                u"ToolbarWindow32Ex"})
      zel::plugintest::RegisterHostClass(cls);
    zel::plugintest::RegisterListViewClass(u"ATL:SysListView32");
  }
  void TearDown() override {
    gpCvLog = nullptr;
    ServicesTest::TearDown();
  }
  size_t Logged(const std::string& severity, const std::string& text) {
    size_t n = 0;
    for (const std::string& record : RecordsWith(text)) n += record.find("(" + severity + ")$") != std::string::npos;
    return n;
  }
};

// Each process has a main window of the host's class; the other's is in front of it when
// it asks, so only the process check tells them apart.
TEST_F(Finders, TwoProcessesEachFindTheirOwnMainWindow) {
  HWND first = MakeMain();
  Child other = Child::Start([](int in, int out) {
    HWND own = MakeMain();
    Child::Write(out, own);
    Child::Read(in);  // until the test has made a window in front of this one
    Child::Write(out, FirstMainOfAnyProcess() != own);
    Child::Write(out, GetOEMainWindow());
    DestroyWindow(own);
    return 0;
  });
  HWND others = nullptr;
  ASSERT_TRUE(Child::Read(other.fromChild, others));
  EXPECT_EQ(FirstMainOfAnyProcess(), others);
  EXPECT_EQ(GetOEMainWindow(), first);

  HWND second = MakeMain();
  Child::Write(other.toChild, 'g');
  bool behindOurs = false;
  HWND found = nullptr;
  ASSERT_TRUE(Child::Read(other.fromChild, behindOurs));
  ASSERT_TRUE(Child::Read(other.fromChild, found));
  EXPECT_TRUE(behindOurs);
  EXPECT_EQ(found, others);
  EXPECT_EQ(other.Join(), 0);
  DestroyWindow(second);
  DestroyWindow(first);
  EXPECT_EQ(Logged("Error", "Error finding Outlook Express Main Window"), 0u);
}

// The message list view: three steps, each among the direct children of the step before.
TEST_F(Finders, MessageListViewIsThreeDirectStepsDown) {
  struct Case {
    const char* what;
    // Builds the tree under the main window and returns the list view it should yield.
    std::function<HWND(HWND)> build;
    const char* warning;  // logged when nothing is found
  } cases[] = {
      {"the host's list view before the common one",
       [](HWND main) {
         HWND list = Make(u"Outlook Express Message List", Make(u"Outlook Express Message View", main));
         Make(WC_LISTVIEWW, list);
         return Make(u"ATL:SysListView32", list);
       },
       nullptr},
      {"the common list view when the host's is missing",
       [](HWND main) {
         return Make(WC_LISTVIEWW, Make(u"Outlook Express Message List", Make(u"Outlook Express Message View", main)));
       },
       nullptr},
      {"a message view below a pane, not a child",
       [](HWND main) {
         Make(u"ATL:SysListView32",
              Make(u"Outlook Express Message List", Make(u"Outlook Express Message View", Make(u"Static", main))));
         return HWND{};
       },
       "Message View Window not found"},
      {"a message list below a pane",
       [](HWND main) {
         Make(u"Outlook Express Message List", Make(u"Static", Make(u"Outlook Express Message View", main)));
         return HWND{};
       },
       "Message List Window not found"},
      {"a list view below a pane",
       [](HWND main) {
         Make(u"ATL:SysListView32",
              Make(u"Static", Make(u"Outlook Express Message List", Make(u"Outlook Express Message View", main))));
         return HWND{};
       },
       "Message ListView Window not found"},
  };
  bool byHandle = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND main = MakeMain();
    HWND expected = c.build(main);
    byHandle = !byHandle;  // given the main window, or finding it
    EXPECT_EQ(GetOEMsgListViewWindow(byHandle ? main : nullptr), expected);
    if (c.warning) {
      EXPECT_EQ(Logged("Warning", c.warning), 1u);
    }
    DestroyWindow(main);
  }
  EXPECT_EQ(RecordsWith("(Warning)$").size(), 3u);
}

HWND MakeBar(HWND parent, const char16_t* cls, int id, int buttons) {
  HWND bar = Make(cls, parent, id);
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  for (int i = 0; i < buttons; ++i) {
    TBBUTTON button{};
    button.iBitmap = I_IMAGENONE;
    button.idCommand = 40700 + i;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_BUTTON;
    SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
  }
  return bar;
}

// The bars and the tree are found at any depth, by the whole class name with the
// toolbar's identifier or the menu bar's six buttons.
TEST_F(Finders, ToolbarMenuBarAndTreeAreFoundBelowTheMainWindow) {
  HWND main = MakeMain();
  HWND rebar = Make(u"Static", main);
  HWND menuBar = MakeBar(rebar, TOOLBARCLASSNAMEW, 2100, 6);
  HWND toolbar = MakeBar(rebar, TOOLBARCLASSNAMEW, 2101, 8);
  HWND tree = Make(WC_TREEVIEWW, Make(u"Static", Make(u"Static", main)));
  EXPECT_EQ(GetOEToolbarWindow(main), toolbar);
  EXPECT_EQ(GetOEMenubarWindow(main), menuBar);
  EXPECT_EQ(GetOETreeViewWindow(main), tree);
  EXPECT_EQ(GetOEToolbarWindow(nullptr), toolbar);
  EXPECT_EQ(GetOEMenubarWindow(nullptr), menuBar);
  EXPECT_EQ(GetOETreeViewWindow(nullptr), tree);
  EXPECT_TRUE(RecordsWith("$").empty());
  DestroyWindow(main);
}

TEST_F(Finders, BarsOfAnotherShapeAreNotTheHosts) {
  HWND main = MakeMain();
  HWND rebar = Make(u"Static", main);
  MakeBar(rebar, TOOLBARCLASSNAMEW, 2102, 6 + 1);  // another identifier; the menu bar with one more button
  Make(u"ToolbarWindow32Ex", rebar, 2101);         // a longer class name
  EXPECT_EQ(GetOEToolbarWindow(main), nullptr);
  EXPECT_EQ(GetOEMenubarWindow(main), nullptr);
  EXPECT_EQ(GetOETreeViewWindow(main), nullptr);
  EXPECT_EQ(Logged("Error", "Error finding Toolbar Window. classname - ToolbarWindow32\r"), 1u);
  EXPECT_EQ(Logged("Warning", "Finding Menubar Window failed"), 1u);
  EXPECT_EQ(Logged("Warning", "Outlook Express Tree View Window not found"), 1u);

  // Without the extra button it is the menu bar again.
  HWND menuBar = FindWindowExW(rebar, nullptr, TOOLBARCLASSNAMEW, nullptr);
  SendMessageW(menuBar, TB_DELETEBUTTON, 6, 0);
  EXPECT_EQ(GetOEMenubarWindow(main), menuBar);
  DestroyWindow(main);
}

// Without a main window of its own the finders give null; only the main window's finder
// logs.
TEST_F(Finders, WithoutAMainWindowOnlyItsFinderLogs) {
  Child other = Child::Start([](int in, int out) {
    MakeMain();
    Child::Write(out, 'm');
    Child::Read(in);
    return 0;
  });
  ASSERT_EQ(Child::Read(other.fromChild), 'm');
  EXPECT_EQ(GetOEMainWindow(), nullptr);  // the other process's is not ours
  EXPECT_EQ(GetOEMsgListViewWindow(nullptr), nullptr);
  EXPECT_EQ(GetOEToolbarWindow(nullptr), nullptr);
  EXPECT_EQ(GetOEMenubarWindow(nullptr), nullptr);
  EXPECT_EQ(GetOETreeViewWindow(nullptr), nullptr);
  Child::Write(other.toChild, 'q');
  EXPECT_EQ(other.Join(), 0);
  EXPECT_EQ(Logged("Error", "Error finding Outlook Express Main Window. classname - Outlook Express Browser Class"),
            5u);
  EXPECT_EQ(RecordsWith("$").size(), 5u);
}

}  // namespace
