// The mail client as a person meets it: started with zel-run on a prefix with mail in its
// store, looked at and driven through the desktop (clicks, keys, menus), and closed.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "testing.h"
#include "win/commctrl.h"
#include "win/windows.h"
#include "win/winver.h"
#include "zel/desktop.h"
#include "zel/json.h"

namespace {

using zel::desktop::DesktopView;
using zel::desktop::InputResult;
using zel::desktop::WindowView;

constexpr const char16_t* kMain = u"Outlook Express Browser Class";

class Client : public zel::testing::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    namespace fs = std::filesystem;
    fs::path files = prefix_ + "/drive_c/Program Files";
    fs::create_directories(files / "Outlook Express");
    fs::create_directories(files / "Windows Mail");
    fs::copy_file(ZEL_STORE_DLL, files / "Outlook Express" / "ZelStore.dll");
    fs::copy_file(std::string(ZEL_CLIENT_DIR) + "/msimn.exe", files / "Outlook Express" / "msimn.exe");
    fs::copy_file(std::string(ZEL_CLIENT_DIR) + "/WinMail.exe", files / "Windows Mail" / "WinMail.exe");
    ASSERT_EQ(Store({"init"}).exitCode, 0);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    PrefixTest::TearDown();
  }

  zel::testing::RunResult Store(const std::vector<std::string>& args) {
    return zel::testing::RunProgram(zel::testing::BinPath("zel-store"), args);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = prefix_ + "/" + name;
    zel::testing::WriteFile(path, bytes);
    return path;
  }

  // Starts the client as a person does (zel-run msimn), its standard error into a file
  // with the menu-bar trace on, and waits for its main window.
  void Start(const std::string& program = "msimn") {
    tracePath_ = prefix_ + "/client.err";
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // the client goes with the test, however it ends
      int fd = open(tracePath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      setenv("ZEL_CLIENT_TRACE", "1", 1);
      std::string run = zel::testing::BinPath("zel-run");
      execl(run.c_str(), run.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(Until([&] { return Main() != nullptr; })) << "no main window";
    main_ = Main()->hwnd;
    menuBar_ = Handle(u"ToolbarWindow32", 2100);
  }
  // The exit code of the client, -1 when it does not end within the time.
  int Ended(int seconds = 10) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  static bool Until(const std::function<bool()>& seen, int millis = 10000) {
    for (int i = 0; i < millis / 10; ++i) {
      if (seen()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The client's main window as the desktop lists it, with the controls' states.
  const WindowView* Main() {
    view_ = zel::desktop::Look(true);
    for (const WindowView& w : view_.windows)
      if (w.className == kMain && w.visible) return &w;
    return nullptr;
  }
  // The first window of a class (and id, unless 0) under the main window, depth first.
  const WindowView* Find(std::u16string_view cls, uint64_t id = 0) {
    const WindowView* main = Main();
    if (!main) return nullptr;
    std::function<const WindowView*(const WindowView&)> walk = [&](const WindowView& w) -> const WindowView* {
      for (const WindowView& c : w.children) {
        if (c.className == cls && (!id || c.id == id)) return &c;
        if (auto* found = walk(c)) return found;
      }
      return nullptr;
    };
    return walk(*main);
  }
  static zel::json::Value State(const WindowView* w) {
    if (!w || !w->state) return {};
    return zel::json::Parse("{" + *w->state + "}").value_or(zel::json::Value{});
  }
  size_t Rows() { return State(Find(u"ATL:SysListView32"))["rows"].items.size(); }
  size_t Buttons(uint64_t id) { return State(Find(u"ToolbarWindow32", id))["buttons"].items.size(); }
  HWND Handle(std::u16string_view cls, uint64_t id = 0) {
    const WindowView* w = Find(cls, id);
    return w ? w->hwnd : nullptr;
  }
  std::string Trace() { return zel::testing::ReadFile(tracePath_); }
  // Opens a menu of the menu bar with a click and chooses a command in it.
  void Choose(uint32_t menu, uint32_t command) {
    ASSERT_TRUE(Until([] { return zel::desktop::Look().modals.empty(); })) << "a menu stays open";
    ASSERT_EQ(zel::desktop::Press(menuBar_, menu, false), InputResult::kDone);
    ASSERT_TRUE(Until([] { return !zel::desktop::Look().modals.empty(); })) << "no menu opened";
    InputResult chosen = InputResult::kNoMenu;
    Until([&] { return (chosen = zel::desktop::Choose(command, false)) == InputResult::kDone; }, 2000);
    ASSERT_EQ(chosen, InputResult::kDone) << static_cast<int>(chosen) << " for " << command << " of " << menu;
  }

  pid_t pid_ = -1;
  std::string tracePath_;
  DesktopView view_;
  HWND main_ = nullptr, menuBar_ = nullptr;  // the client's main window
};

TEST_F(Client, WindowTreeFollowsTheStoreAndItsDeliveries) {
  ASSERT_EQ(Store({"import", "Inbox", File("a.eml", "From: a@example.com\r\nSubject: one\r\n\r\nx\r\n"),
                   File("b.eml", "From: b@example.com\r\nSubject: two\r\n\r\ny\r\n")})
                .exitCode,
            0);
  Start();
  ASSERT_NE(Main(), nullptr);
  const WindowView mainView = *Main();  // a copy: each look replaces the last
  const WindowView* main = &mainView;
  EXPECT_EQ(main->text, u"Inbox - Outlook Express");
  EXPECT_EQ(main->pid, static_cast<uint32_t>(pid_));  // zel-run runs the client in its own process

  // Two toolbars: the menu bar with six drop-down buttons, the toolbar #2101 with more.
  int menuBars = 0;
  for (const WindowView& c : main->children)
    if (c.className == u"ToolbarWindow32" && State(&c)["buttons"].items.size() == 6) ++menuBars;
  EXPECT_EQ(menuBars, 1);
  zel::json::Value menuBar = State(Find(u"ToolbarWindow32", 2100));
  for (const zel::json::Value& b : menuBar["buttons"].items)
    EXPECT_TRUE(b["style"].Int() & BTNS_DROPDOWN);
  EXPECT_EQ(Buttons(2101), 8u);
  zel::json::Value toolbar = State(Find(u"ToolbarWindow32", 2101));
  EXPECT_FALSE(toolbar["imagelist"].IsNull());
  EXPECT_FALSE(toolbar["hotimagelist"].IsNull());
  EXPECT_NE(Find(u"SysTreeView32"), nullptr);

  // View -> List -> list view, each a direct child of the one before.
  const WindowView* view = nullptr;
  for (const WindowView& c : main->children)
    if (c.className == u"Outlook Express Message View") view = &c;
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->children.size(), 1u);
  EXPECT_EQ(view->children[0].className, u"Outlook Express Message List");
  ASSERT_EQ(view->children[0].children.size(), 1u);
  EXPECT_EQ(view->children[0].children[0].className, u"ATL:SysListView32");
  EXPECT_EQ(Rows(), 2u);

  // Mail another process delivers shows up; mail into another folder does not.
  ASSERT_EQ(Store({"deliver", "Inbox", File("c.eml", "Subject: three\r\n\r\n")}).exitCode, 0);
  ASSERT_EQ(Store({"deliver", "Drafts", File("d.eml", "Subject: elsewhere\r\n\r\n")}).exitCode, 0);
  EXPECT_TRUE(Until([&] { return Rows() == 3; })) << Rows();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Rows(), 3u);

  // A folder another process makes shows below its parent, which opens; a message it
  // removes leaves the list.
  ASSERT_EQ(Store({"mkdir", "Inbox", "Later"}).exitCode, 0);
  ASSERT_EQ(Store({"rm", "1"}).exitCode, 0);
  auto later = [&] {
    zel::json::Value tree = State(Find(u"SysTreeView32"));
    for (const zel::json::Value& item : tree["items"].items)
      if (item["text"].text == "Inbox" && item["expanded"].boolean)
        for (const zel::json::Value& child : item["children"].items)
          if (child["text"].text == "Later") return true;
    return false;
  };
  EXPECT_TRUE(Until(later));
  EXPECT_TRUE(Until([&] { return Rows() == 2; })) << Rows();
  EXPECT_EQ(State(Find(u"ATL:SysListView32"))["rows"][size_t{0}]["texts"][size_t{1}].text, "two");
}

TEST_F(Client, ChoosingAFolderMakesANewMessageView) {
  ASSERT_EQ(Store({"import", "Drafts", File("a.eml", "Subject: draft\r\n\r\n")}).exitCode, 0);
  Start();
  HWND first = Handle(u"Outlook Express Message View");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Rows(), 0u);
  ASSERT_EQ(zel::desktop::SelectItem(Handle(u"SysTreeView32"), u"Drafts"), InputResult::kDone);
  ASSERT_TRUE(Until([&] { return Main() && Main()->text == u"Drafts - Outlook Express"; }));
  HWND second = Handle(u"Outlook Express Message View");
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(Rows(), 1u);
  // The new list hears of its own folder's mail.
  ASSERT_EQ(Store({"deliver", "Drafts", File("b.eml", "Subject: second draft\r\n\r\n")}).exitCode, 0);
  EXPECT_TRUE(Until([&] { return Rows() == 2; }));
}

TEST_F(Client, CopyCommandPutsTheStoredBytesOnTheClipboard) {
  const std::string text("From: a@example.com\r\nSubject: bin\r\n\r\nnul\0byte\r\n\xff\r\n", 51);
  ASSERT_EQ(Store({"import", "Inbox", File("x.eml", "Subject: first\r\n\r\n"), File("y.eml", text)}).exitCode, 0);
  Start();
  ASSERT_EQ(zel::desktop::Select(Handle(u"ATL:SysListView32"), {1}, false), InputResult::kDone);
  ASSERT_TRUE(zel::desktop::InputTaken(main_, 5000));
  UINT format = RegisterClipboardFormatW(u"Internet Message (rfc822/rfc1522)");
  ASSERT_NE(format, 0u);
  SendMessageW(main_, WM_COMMAND, MAKEWPARAM(40124, 1), 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(format);
  ASSERT_NE(data, nullptr);
  std::string copied(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(copied, text);
}

TEST_F(Client, MenuBarAsksForThePressedButtonAndViewChangesTheToolbar) {
  Start();
  HWND toolbar = Handle(u"ToolbarWindow32", 2101);
  // A press on View: the client asks the bar about View's button and opens its menu.
  ASSERT_EQ(zel::desktop::Press(Handle(u"ToolbarWindow32", 2100), 40702, false), InputResult::kDone);
  ASSERT_TRUE(Until([] { return !zel::desktop::Look().modals.empty(); }));
  DesktopView shown = zel::desktop::Look();
  ASSERT_TRUE(shown.modals.front().menu);
  EXPECT_EQ(shown.modals.front().items.front().command, 40501u);
  EXPECT_NE(Trace().find("menubar TB_GETBUTTONINFOW 40702"), std::string::npos) << Trace();

  // Each icon size gives the toolbar new lists of that size.
  const std::pair<int, int> sizes[] = {{22, 20}, {24, 24}, {16, 24}, {16, 16}};
  for (int i = 0; i < 4; ++i) {
    if (i) {
      ASSERT_NO_FATAL_FAILURE(Choose(40702, 40501 + (i + 1) % 4));
    } else {
      ASSERT_EQ(zel::desktop::Choose(40502, false), InputResult::kDone);
    }
    auto [cx, cy] = sizes[i];
    EXPECT_TRUE(Until([&] {
      zel::json::Value s = State(Find(u"ToolbarWindow32", 2101));
      return s["imagelist"]["cx"].Int() == cx && s["imagelist"]["cy"].Int() == cy &&
             s["hotimagelist"]["cx"].Int() == cx && s["hotimagelist"]["cy"].Int() == cy;
    })) << cx << "x" << cy;
  }
  EXPECT_EQ(Handle(u"ToolbarWindow32", 2101), toolbar);

  // Rebuild: another window, the same buttons.
  ASSERT_NO_FATAL_FAILURE(Choose(40702, 40510));
  EXPECT_TRUE(Until([&] { return Handle(u"ToolbarWindow32", 2101) != toolbar; }));
  EXPECT_FALSE(IsWindow(toolbar));
  EXPECT_EQ(Buttons(2101), 8u);

  // Customize: the dialog offers every button; an addition shows, Reset undoes it.
  ASSERT_NO_FATAL_FAILURE(Choose(40702, 40511));
  ASSERT_TRUE(Until([] {
    DesktopView v = zel::desktop::Look();
    return !v.modals.empty() && v.modals.front().caption == u"Customize Toolbar";
  }));
  ASSERT_EQ(zel::desktop::Answer(202), InputResult::kDone);  // Add ->
  EXPECT_TRUE(Until([&] { return Buttons(2101) == 9; })) << Buttons(2101);
  ASSERT_EQ(zel::desktop::Answer(201), InputResult::kDone);  // Reset
  EXPECT_TRUE(Until([&] { return Buttons(2101) == 8; })) << Buttons(2101);
  ASSERT_EQ(zel::desktop::Answer(IDCANCEL), InputResult::kDone);
  EXPECT_TRUE(Until([] {
    DesktopView v = zel::desktop::Look();
    for (const WindowView& w : v.windows)
      if (w.className == u"#32770") return false;
    return v.modals.empty();
  }));

  // The keyboard: F10, Right to Edit (asking the bar for its index and state), Down opens it.
  for (UINT key : {0x79u /* F10 */, static_cast<UINT>(VK_RIGHT), static_cast<UINT>(VK_DOWN)})
    ASSERT_EQ(zel::desktop::Key(main_, key, 0), InputResult::kDone);
  ASSERT_TRUE(Until([] { return !zel::desktop::Look().modals.empty(); }));
  EXPECT_EQ(zel::desktop::Look().modals.front().items.front().command, 40124u);
  std::string trace = Trace();
  EXPECT_NE(trace.find("menubar TB_COMMANDTOINDEX 40701 -> 1"), std::string::npos) << trace;
  EXPECT_NE(trace.find("menubar TB_GETSTATE 40701 -> 4"), std::string::npos) << trace;
  EXPECT_NE(trace.find("menubar TB_GETBUTTONINFOW 40701"), std::string::npos) << trace;
  ASSERT_EQ(zel::desktop::Choose(0, true), InputResult::kDone);
}

// Left and Right in an open menu go on to the neighbour's menu, as on a menu bar; a menu
// that is not enabled is chosen but does not open, and the keyboard goes on from there.
TEST_F(Client, LeftAndRightInAnOpenMenuMoveAlongTheBar) {
  Start();
  auto openFirst = [] {
    DesktopView v = zel::desktop::Look();
    return v.modals.empty() || v.modals.front().items.empty() ? 0u : v.modals.front().items.front().command;
  };
  auto keys = [&](std::initializer_list<UINT> pressed) {
    for (UINT key : pressed) ASSERT_EQ(zel::desktop::Key(main_, key, 0), InputResult::kDone);
  };
  keys({0x79u /* F10 */, VK_DOWN});
  EXPECT_TRUE(Until([&] { return openFirst() == 40001u; })) << openFirst();
  keys({VK_RIGHT});
  EXPECT_TRUE(Until([&] { return openFirst() == 40124u; })) << openFirst();
  keys({VK_LEFT, VK_LEFT});
  EXPECT_TRUE(Until([&] { return openFirst() == 40601u; })) << openFirst();  // round to Help
  keys({VK_RIGHT});
  EXPECT_TRUE(Until([&] { return openFirst() == 40001u; })) << openFirst();

  // Edit not enabled: Right from File leaves no menu open; Right again and Down open View.
  SendMessageW(menuBar_, TB_SETSTATE, 40701, MAKELPARAM(0, 0));
  keys({VK_RIGHT});
  EXPECT_TRUE(Until([&] { return openFirst() == 0u; }));
  EXPECT_NE(Trace().find("menubar TB_GETSTATE 40701 -> 0"), std::string::npos) << Trace();
  keys({VK_RIGHT, VK_DOWN});
  EXPECT_TRUE(Until([&] { return openFirst() == 40501u; })) << openFirst();
  keys({VK_ESCAPE});
  EXPECT_TRUE(Until([&] { return openFirst() == 0u; }));
}

// The version records the add-in reads: each installed client, and the older copy.
TEST_F(Client, ProgramsCarryTheirVersions) {
  std::filesystem::copy_file(std::string(ZEL_CLIENT_DIR) + "/msimn-5.exe",
                             prefix_ + "/drive_c/Program Files/Outlook Express/msimn-5.exe");
  const std::pair<const char16_t*, std::pair<DWORD, DWORD>> cases[] = {
      {u"C:\\Program Files\\Outlook Express\\msimn.exe", {MAKELONG(0, 6), MAKELONG(5512, 2900)}},
      {u"C:\\Program Files\\Windows Mail\\WinMail.exe", {MAKELONG(0, 6), MAKELONG(16386, 6000)}},
      {u"C:\\Program Files\\Outlook Express\\msimn-5.exe", {MAKELONG(50, 5), MAKELONG(1700, 4807)}}};
  for (const auto& [path, version] : cases) {
    DWORD handle = 0, size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(std::make_pair(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version);
  }
}

// Each way of closing ends the process with 0, after its windows have gone.
TEST_F(Client, ClosingEndsTheProcess) {
  for (const char* how : {"alt+f4", "exit", "close"}) {
    SCOPED_TRACE(how);
    Start(std::string(how) == "close" ? "WinMail" : "msimn");
    if (std::string(how) == "alt+f4") {
      ASSERT_EQ(zel::desktop::Key(main_, VK_F4, zel::desktop::kAlt), InputResult::kDone);
    } else if (std::string(how) == "exit") {
      ASSERT_NO_FATAL_FAILURE(Choose(40700, 40001));
    } else {
      EXPECT_EQ(Main()->text, u"Inbox - Windows Mail");
      PostMessageW(main_, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Main(), nullptr);
  }
}

}  // namespace
