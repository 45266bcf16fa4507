// The add-in's toolbar button in the mail client itself, brought in by the agent's hook, as a
// person meets it: on the toolbar with the picture of its icon size, still there with the
// right picture after another icon size, gone with a rebuilt toolbar until the client shows
// another folder, and opening the add-in's menu under it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "services_fixture.h"
#include "testing.h"
#include "win/commctrl.h"
#include "win/windows.h"
#include "zel/desktop.h"

extern char** environ;

namespace zel::plugintest {
namespace {

namespace fs = std::filesystem;
using zel::testing::BinPath;
using zel::testing::RunResult;

const std::u16string kProduct = u"C:\\Program Files\\Corvane\\ZEL";
const std::u16string kOutlookExpress = u"C:\\Program Files\\Outlook Express";

RunResult Desktop(const std::vector<std::string>& args) { return zel::testing::RunProgram(BinPath("zel-desktop"), args); }

class ToolbarClientTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    for (const char* dll : {"ZELSet.dll", "RptSpam.dll", "zelres.dll", "zeloeplg.dll"}) Install(dll, kProduct);
    Install("lumoplf.dll", u"C:\\Program Files\\Common Files\\Corvane\\Orvik");
    Install("ZelStore.dll", kOutlookExpress);
    std::string client = HostPath(kOutlookExpress) + "/msimn.exe";
    fs::copy_file(BuildDir() + "/bin/msimn.exe", client, fs::copy_options::overwrite_existing);
    ASSERT_EQ(zel::testing::RunProgram(BinPath("zel-store"), {"init"}).exitCode, 0);
    ASSERT_EQ(zel::testing::RunProgram(BinPath("zel-agent"), {"start"}).exitCode, 0);
    // The client, started as a shell starts it; it shows the Inbox when its list is there.
    std::string run = BinPath("zel-run");
    char* argv[] = {run.data(), const_cast<char*>("msimn"), nullptr};
    ASSERT_EQ(posix_spawn(&client_, run.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(Desktop({"wait", "ATL:SysListView32"}).exitCode, 0);
  }
  void TearDown() override {
    if (client_ > 0) {
      kill(client_, SIGKILL);
      waitpid(client_, nullptr, 0);
    }
    zel::testing::RunProgram(BinPath("zel-agent"), {"stop"});
    ServicesTest::TearDown();
  }
  // What the client's toolbar shows, as its thread tells it.
  static std::string Toolbar() {
    HWND main = FindWindowW(u"Outlook Express Browser Class", nullptr);
    for (HWND child = FindWindowExW(main, nullptr, TOOLBARCLASSNAMEW, nullptr); child;
         child = FindWindowExW(main, child, TOOLBARCLASSNAMEW, nullptr))
      if (GetDlgCtrlID(child) == 2101) return zel::desktop::ControlState(child).value_or("");
    return "";
  }
  static bool HasButton(const std::string& state, const std::string& image) {
    return state.find("\"command\":803,\"state\":4,\"style\":128,\"text\":\"Junkwarden\",\"image\":" + image) !=
           std::string::npos;
  }
  pid_t client_ = -1;
};

TEST_F(ToolbarClientTest, TheButtonOnTheClientsToolbarThroughIconSizesRebuildAndItsMenu) {
  // The client's nine pictures of 16 x 16, and the add-in's after them.
  std::string state = Toolbar();
  EXPECT_TRUE(HasButton(state, "9")) << state;
  EXPECT_NE(state.find("\"imagelist\":{\"cx\":16,\"cy\":16,\"count\":10,"), std::string::npos) << state;

  // View > Toolbar Icons 24 x 24: new lists, and the picture in them.
  ASSERT_EQ(Desktop({"press", "ToolbarWindow32#2100", "40702"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768"}).exitCode, 0);
  ASSERT_EQ(Desktop({"choose", "40503"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768", "--gone"}).exitCode, 0);
  state = Toolbar();
  EXPECT_TRUE(HasButton(state, "9")) << state;
  EXPECT_NE(state.find("\"imagelist\":{\"cx\":24,\"cy\":24,\"count\":10,"), std::string::npos) << state;
  EXPECT_NE(state.find("\"hotimagelist\":{\"cx\":24,\"cy\":24,\"count\":10,"), std::string::npos) << state;

  // View > Rebuild Toolbar: the new toolbar is the host's own until the next folder's view.
  ASSERT_EQ(Desktop({"press", "ToolbarWindow32#2100", "40702"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768"}).exitCode, 0);
  ASSERT_EQ(Desktop({"choose", "40510"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768", "--gone"}).exitCode, 0);
  state = Toolbar();
  EXPECT_EQ(state.find("\"command\":803"), std::string::npos) << state;
  ASSERT_EQ(Desktop({"select-item", "SysTreeView32", "Drafts"}).exitCode, 0);
  for (int i = 0; i < 100 && !HasButton(state, "9"); ++i) {
    Sleep(50);
    state = Toolbar();
  }
  EXPECT_TRUE(HasButton(state, "9")) << state;

  // The button's arrow: the add-in's menu under the button, owned by the main window.
  ASSERT_EQ(Desktop({"press", "ToolbarWindow32#2101", "803", "--arrow"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768"}).exitCode, 0);
  zel::desktop::DesktopView view = zel::desktop::Look();
  ASSERT_FALSE(view.modals.empty());
  const zel::desktop::ModalView& menu = view.modals.front();
  EXPECT_TRUE(menu.menu);
  EXPECT_EQ(menu.owner, FindWindowW(u"Outlook Express Browser Class", nullptr));
  std::vector<uint32_t> commands;
  for (const auto& item : menu.items) commands.push_back(item.command);
  EXPECT_EQ(commands, (std::vector<uint32_t>{50002, 50003, 50004, 50006, 0, 50008}));
  // Under the button: its bottom-left corner on the screen.
  size_t at = state.find("\"command\":803");
  size_t rect = state.find("\"rect\":[", at);
  ASSERT_NE(rect, std::string::npos);
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(state.c_str() + rect, "\"rect\":[%d,%d,%d,%d]", &left, &top, &right, &bottom), 4);
  HWND main = FindWindowW(u"Outlook Express Browser Class", nullptr);
  HWND toolbar = nullptr;
  for (HWND child = FindWindowExW(main, nullptr, TOOLBARCLASSNAMEW, nullptr); child;
       child = FindWindowExW(main, child, TOOLBARCLASSNAMEW, nullptr))
    if (GetDlgCtrlID(child) == 2101) toolbar = child;
  POINT corner{left, bottom};
  ClientToScreen(toolbar, &corner);
  EXPECT_EQ(menu.point.x, corner.x);
  EXPECT_EQ(menu.point.y, corner.y);
  ASSERT_EQ(Desktop({"choose", "--dismiss"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768", "--gone"}).exitCode, 0);
}

}  // namespace
}  // namespace zel::plugintest
