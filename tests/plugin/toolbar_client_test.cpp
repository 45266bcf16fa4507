// The add-in's toolbar button in the mail client itself, brought in by the agent's hook, as a
// person meets it: on the toolbar with the picture of its icon size, still there with the
// right picture after another icon size, gone with a rebuilt toolbar until the client shows
// another folder, and opening the add-in's menu under it.
#include <cstdio>
#include <string>

#include "client_fixture.h"
#include "testing.h"
#include "win/windows.h"
#include "zel/desktop.h"

namespace zel::plugintest {
namespace {

using zel::testing::RunResult;

RunResult Desktop(const std::vector<std::string>& args) { return Tool("desktop", args); }

class ToolbarClientTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(Tool("agent", {"start"}).exitCode, 0);
    // The client, started as a shell starts it; it shows the Inbox when its list is there.
    ASSERT_NO_FATAL_FAILURE(SpawnClient());
    ASSERT_EQ(Desktop({"wait", "ATL:SysListView32"}).exitCode, 0);
  }
  // What the client's toolbar shows, as its thread tells it.
  static std::string Toolbar() {
    HWND toolbar = Bar(2101);
    return toolbar ? zel::desktop::ControlState(toolbar).value_or("") : "";
  }
  static bool HasButton(const std::string& state, const std::string& image) {
    return state.find("\"command\":803,\"state\":4,\"style\":128,\"text\":\"Junkwarden\",\"image\":" + image) !=
           std::string::npos;
  }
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
  EXPECT_EQ(menu.owner, Main());
  std::vector<uint32_t> commands;
  for (const auto& item : menu.items) commands.push_back(item.command);
  EXPECT_EQ(commands, (std::vector<uint32_t>{50002, 50003, 50004, 50006, 0, 50008}));
  // Under the button: its bottom-left corner on the screen.
  size_t at = state.find("\"command\":803");
  size_t rect = state.find("\"rect\":[", at);
  ASSERT_NE(rect, std::string::npos);
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(state.c_str() + rect, "\"rect\":[%d,%d,%d,%d]", &left, &top, &right, &bottom), 4);
  HWND toolbar = Bar(2101);
  POINT corner{left, bottom};
  ClientToScreen(toolbar, &corner);
  EXPECT_EQ(menu.point.x, corner.x);
  EXPECT_EQ(menu.point.y, corner.y);
  ASSERT_EQ(Desktop({"choose", "--dismiss"}).exitCode, 0);
  ASSERT_EQ(Desktop({"wait", "#32768", "--gone"}).exitCode, 0);
}

}  // namespace
}  // namespace zel::plugintest
