// The add-in's menu-bar entry in the real mail client, brought there by the agent's hook,
// used as a person uses it: a click on the entry or the keyboard on the menu bar opens the
// add-in's menu, and the command chosen in it acts on the selected message.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "services_fixture.h"
#include "testing.h"
#include "win/windows.h"
#include "zel/desktop.h"
#include "zel/json.h"

namespace zel::menubartest {
namespace {

namespace fs = std::filesystem;
using namespace zel::desktop;
using zel::testing::BinPath;
using zel::testing::RunResult;

const std::u16string kProduct = u"C:\\Program Files\\Corvane\\ZEL";
const std::u16string kOutlookExpress = u"C:\\Program Files\\Outlook Express";
constexpr uint32_t kMarkNotSpam = 50002, kMarkSpam = 50003;

bool Until(const std::function<bool()>& seen, int millis = 10000) {
  for (int i = 0; i < millis / 20; ++i) {
    if (seen()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return seen();
}

RunResult Tool(const std::string& name, const std::vector<std::string>& args) {
  return zel::testing::RunProgram(BinPath("zel-" + name), args);
}

bool Lists(const std::string& folder, const std::string& identity) {
  return Tool("store", {"list", folder}).out.find(" " + identity + "\n") != std::string::npos;
}

// The first window of a class (and id, unless 0) on the desktop, depth first.
const WindowView* FindIn(const std::vector<WindowView>& windows, std::u16string_view cls, uint64_t id) {
  for (const WindowView& w : windows) {
    if (w.className == cls && (!id || w.id == id)) return &w;
    if (const WindowView* found = FindIn(w.children, cls, id)) return found;
  }
  return nullptr;
}
HWND Handle(std::u16string_view cls, uint64_t id = 0) {
  DesktopView view = Look();
  const WindowView* w = FindIn(view.windows, cls, id);
  return w ? w->hwnd : nullptr;
}
size_t MenuBarButtons() {
  DesktopView view = Look(true);
  const WindowView* bar = FindIn(view.windows, u"ToolbarWindow32", 2100);
  if (!bar || !bar->state) return 0;
  auto state = zel::json::Parse("{" + *bar->state + "}");
  return state ? (*state)["buttons"].items.size() : 0;
}
// The open menu, once there is one.
std::optional<ModalView> OpenMenu() {
  std::optional<ModalView> open;
  Until([&] {
    for (ModalView& m : Look().modals)
      if (m.menu) open = m;
    return open.has_value();
  });
  return open;
}
bool NoMenu() {
  return Until([] { return Look().modals.empty(); });
}

class MenubarClientTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    for (const char* dll : {"ZELSet.dll", "RptSpam.dll", "zelres.dll", "zeloeplg.dll"}) Install(dll, kProduct);
    Install("lumoplf.dll", u"C:\\Program Files\\Common Files\\Corvane\\Orvik");
    Install("ZelStore.dll", kOutlookExpress);
    std::string client = HostPath(kOutlookExpress) + "/msimn.exe";
    fs::copy_file(BuildDir() + "/bin/msimn.exe", client, fs::copy_options::overwrite_existing);
    setConfig(true, u"Severity", 1);
    ASSERT_EQ(Tool("store", {"init"}).exitCode, 0);
    // No reports: the commands' own effects are what is looked at here.
    for (const char* name : {"UserAutoReportSpam", "UserAutoReportHamHeaders"})
      ASSERT_EQ(Tool("settings", {"set", name, "0", "--user", "--number"}).exitCode, 0);
  }
  void TearDown() override {
    if (client_ > 0) {
      kill(client_, SIGKILL);
      waitpid(client_, nullptr, 0);
    }
    Tool("agent", {"stop"});
    ServicesTest::TearDown();
  }

  std::string Mail(const std::string& identity) {
    std::string path = prefix_ + "/" + identity + ".eml";
    zel::testing::WriteFile(path, "Message-ID: <" + identity + "@example.org>\r\nFrom: a@example.org\r\nSubject: " +
                                      identity + "\r\n\r\nbody\r\n");
    return path;
  }

  // The client as a person starts it, its menu-bar trace in a file; waits until the add-in
  // has put its entry on the menu bar.
  void StartClient() {
    trace_ = prefix_ + "/client.err";
    client_ = fork();
    if (client_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int fd = open(trace_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      setenv("ZEL_CLIENT_TRACE", "1", 1);
      std::string run = BinPath("zel-run");
      execl(run.c_str(), run.c_str(), "msimn", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(Until([] { return MenuBarButtons() == 7; })) << "no entry on the menu bar";
    main_ = Handle(u"Outlook Express Browser Class");
    menuBar_ = Handle(u"ToolbarWindow32", 2100);
  }
  // Shows a folder and selects its first row.
  void SelectFirst(const char16_t* folder) {
    ASSERT_EQ(SelectItem(Handle(u"SysTreeView32"), folder), InputResult::kDone);
    // The folder's own list, filled: the client names the folder once it shows it.
    std::u16string title = std::u16string(folder) + u" - Outlook Express";
    ASSERT_TRUE(Until([&] {
      DesktopView view = Look(true);
      const WindowView* main = FindIn(view.windows, u"Outlook Express Browser Class", 0);
      const WindowView* list = FindIn(view.windows, u"ATL:SysListView32", 0);
      return main && main->text == title && list && list->state &&
             list->state->find("\"rows\":[{") != std::string::npos;
    }));
    ASSERT_EQ(Select(Handle(u"ATL:SysListView32"), {0}, false), InputResult::kDone);
  }
  std::string Trace() const { return zel::testing::ReadFile(trace_); }
  // Closes the client as a person does and waits for it to end.
  void CloseClient() {
    ASSERT_EQ(Key(main_, VK_F4, kAlt), InputResult::kDone);
    int status = -1;
    ASSERT_TRUE(Until([&] { return waitpid(client_, &status, WNOHANG) == client_; }));
    client_ = -1;
  }

  pid_t client_ = -1;
  std::string trace_;
  HWND main_ = nullptr, menuBar_ = nullptr;
};

TEST_F(MenubarClientTest, EntryOpensTheMenuByMouseAndKeyboardAndItsChoiceActs) {
  ASSERT_EQ(Tool("store", {"import", "Inbox", Mail("first"), Mail("second")}).exitCode, 0);
  ASSERT_EQ(Tool("agent", {"start"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_TRUE(Until([] { return Tool("store", {"folders"}).out.find("Inbox/Junkwarden") != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(SelectFirst(u"Inbox"));

  // A click on the entry, then nothing chosen: Escape, and a click outside the menu.
  for (int way = 0; way < 2; ++way) {
    ASSERT_EQ(Press(menuBar_, 50000, false), InputResult::kDone);
    auto open = OpenMenu();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->owner, menuBar_);
    EXPECT_EQ(open->items.size(), 6u);
    if (way == 0)
      ASSERT_EQ(Key(main_, VK_ESCAPE, 0), InputResult::kDone);
    else
      ASSERT_EQ(Click(Handle(u"SysTreeView32"), {5, 200}, Button::kLeft, 0), InputResult::kDone);
    ASSERT_TRUE(NoMenu());
  }
  EXPECT_TRUE(Lists("Inbox", "first"));
  EXPECT_FALSE(Lists("Inbox/Junkwarden", "first"));

  // A click on the entry, and "mark as spam" chosen.
  ASSERT_EQ(Press(menuBar_, 50000, false), InputResult::kDone);
  ASSERT_TRUE(OpenMenu());
  ASSERT_EQ(Choose(kMarkSpam, false), InputResult::kDone);
  EXPECT_TRUE(Until([] { return Lists("Inbox/Junkwarden", "first"); }));
  EXPECT_FALSE(Lists("Inbox", "first"));
  std::string trace = Trace();
  EXPECT_NE(trace.find("menubar TB_GETBUTTONINFOW 50000 -> 6"), std::string::npos) << trace;

  // The keyboard from the spam folder (which the client shows once started again): F10
  // and Left reach the entry, whose menu opens owned by the main window; Down and Return
  // choose its first item, "mark as not spam".
  ASSERT_NO_FATAL_FAILURE(CloseClient());
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(SelectFirst(u"Junkwarden"));
  for (UINT key : {0x79u /* F10 */, static_cast<UINT>(VK_LEFT)}) ASSERT_EQ(Key(main_, key, 0), InputResult::kDone);
  auto open = OpenMenu();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->owner, main_);
  EXPECT_EQ(open->items.front().command, kMarkNotSpam);
  trace = Trace();
  EXPECT_NE(trace.find("menubar TB_COMMANDTOINDEX 50000 -> 6"), std::string::npos) << trace;
  EXPECT_NE(trace.find("menubar TB_GETSTATE 50000 -> 0"), std::string::npos) << trace;
  for (UINT key : {VK_DOWN, VK_RETURN}) ASSERT_EQ(Key(main_, key, 0), InputResult::kDone);
  EXPECT_TRUE(Until([] { return Lists("Inbox", "first"); }));
  EXPECT_FALSE(Lists("Inbox/Junkwarden", "first"));
  ASSERT_EQ(Key(main_, VK_ESCAPE, 0), InputResult::kDone);  // the bar's keyboard mode ends

  // From the host's open File menu Left goes on to the entry, and the add-in's menu opens.
  auto first = [] {
    DesktopView view = Look();
    return view.modals.empty() || view.modals.front().items.empty() ? 0u : view.modals.front().items.front().command;
  };
  for (UINT key : {0x79u /* F10 */, static_cast<UINT>(VK_DOWN)}) ASSERT_EQ(Key(main_, key, 0), InputResult::kDone);
  ASSERT_TRUE(Until([&] { return first() == 40001u; })) << first();
  ASSERT_EQ(Key(main_, VK_LEFT, 0), InputResult::kDone);
  EXPECT_TRUE(Until([&] { return first() == kMarkNotSpam; })) << first();
  ASSERT_EQ(Key(main_, VK_ESCAPE, 0), InputResult::kDone);
  EXPECT_TRUE(NoMenu());
}

}  // namespace
}  // namespace zel::menubartest
