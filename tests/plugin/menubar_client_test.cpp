// The add-in's menu-bar entry in the real mail client, brought there by the agent's hook,
// used as a person uses it: a click on the entry or the keyboard on the menu bar opens the
// add-in's menu, and the command chosen in it acts on the selected message.
#include <string>

#include "client_fixture.h"
#include "testing.h"
#include "win/windows.h"
#include "zel/desktop.h"
#include "zel/json.h"

namespace zel::menubartest {
namespace {

using namespace zel::desktop;
using zel::plugintest::Lists;
using zel::plugintest::Tool;
using zel::testing::Eventually;

constexpr uint32_t kMarkNotSpam = 50002, kMarkSpam = 50003;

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
  Eventually([&] {
    for (ModalView& m : Look().modals)
      if (m.menu) open = m;
    return open.has_value();
  });
  return open;
}
bool NoMenu() {
  return Eventually([] { return Look().modals.empty(); });
}

class MenubarClientTest : public zel::plugintest::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    setConfig(true, u"Severity", 1);
    // No reports: the commands' own effects are what is looked at here.
    for (const char* name : {"UserAutoReportSpam", "UserAutoReportHamHeaders"})
      ASSERT_EQ(Tool("settings", {"set", name, "0", "--user", "--number"}).exitCode, 0);
  }

  // The client as a person starts it, its menu-bar trace in a file; waits until the add-in
  // has put its entry on the menu bar.
  void StartClient() {
    trace_ = prefix_ + "/client.err";
    ASSERT_NO_FATAL_FAILURE(SpawnClient("msimn", trace_, /*trace=*/true));
    ASSERT_TRUE(Eventually([] { return MenuBarButtons() == 7; })) << "no entry on the menu bar";
    main_ = Handle(u"Outlook Express Browser Class");
    menuBar_ = Handle(u"ToolbarWindow32", 2100);
  }
  // Shows a folder and selects its first row.
  void SelectFirst(const char16_t* folder) {
    ASSERT_EQ(SelectItem(Handle(u"SysTreeView32"), folder), InputResult::kDone);
    // The folder's own list, filled: the client names the folder once it shows it.
    std::u16string title = std::u16string(folder) + u" - Outlook Express";
    ASSERT_TRUE(Eventually([&] {
      DesktopView view = Look(true);
      const WindowView* main = FindIn(view.windows, u"Outlook Express Browser Class", 0);
      const WindowView* list = FindIn(view.windows, u"ATL:SysListView32", 0);
      return main && main->text == title && list && list->state &&
             list->state->find("\"rows\":[{") != std::string::npos;
    }));
    ASSERT_EQ(Select(Handle(u"ATL:SysListView32"), {0}, false), InputResult::kDone);
  }
  std::string Trace() const { return zel::testing::ReadFile(trace_); }
  std::string trace_;
  HWND main_ = nullptr, menuBar_ = nullptr;
};

TEST_F(MenubarClientTest, EntryOpensTheMenuByMouseAndKeyboardAndItsChoiceActs) {
  ASSERT_EQ(Tool("store", {"import", "Inbox", Mail("first"), Mail("second")}).exitCode, 0);
  ASSERT_EQ(Tool("agent", {"start"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_TRUE(Eventually([] { return Tool("store", {"folders"}).out.find("Inbox/Junkwarden") != std::string::npos; }));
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
  EXPECT_TRUE(Eventually([] { return Lists("Inbox/Junkwarden", "first"); }));
  EXPECT_FALSE(Lists("Inbox", "first"));
  std::string trace = Trace();
  EXPECT_NE(trace.find("menubar TB_GETBUTTONINFOW 50000 -> 6"), std::string::npos) << trace;

  // The keyboard from the spam folder (which the client shows once started again): F10
  // and Left reach the entry, whose menu opens owned by the main window; Down and Return
  // choose its first item, "mark as not spam".
  ASSERT_EQ(CloseClient(), 0);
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
  EXPECT_TRUE(Eventually([] { return Lists("Inbox", "first"); }));
  EXPECT_FALSE(Lists("Inbox/Junkwarden", "first"));
  ASSERT_EQ(Key(main_, VK_ESCAPE, 0), InputResult::kDone);  // the bar's keyboard mode ends

  // From the host's open File menu Left goes on to the entry, and the add-in's menu opens.
  auto first = [] {
    DesktopView view = Look();
    return view.modals.empty() || view.modals.front().items.empty() ? 0u : view.modals.front().items.front().command;
  };
  for (UINT key : {0x79u /* F10 */, static_cast<UINT>(VK_DOWN)}) ASSERT_EQ(Key(main_, key, 0), InputResult::kDone);
  ASSERT_TRUE(Eventually([&] { return first() == 40001u; })) << first();
  ASSERT_EQ(Key(main_, VK_LEFT, 0), InputResult::kDone);
  EXPECT_TRUE(Eventually([&] { return first() == kMarkNotSpam; })) << first();
  ASSERT_EQ(Key(main_, VK_ESCAPE, 0), InputResult::kDone);
  EXPECT_TRUE(NoMenu());
}

}  // namespace
}  // namespace zel::menubartest
