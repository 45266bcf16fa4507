// The add-in's menu opened from its menu-bar entry, as a person opens it: a click on the
// entry followed by the host's question about the pressed button, or the host's keyboard
// code asking the bar for the entry's index; answered by choosing, by Escape, or by a
// click outside the menu.
#include "menubar_host.h"
#include "OEMessageStore.h"

namespace zel::menubartest {
namespace {

using namespace zel::desktop;
using MenubarMenu = MenubarTest;

const std::vector<uint32_t> kItems = {50002, 50003, 50004, 50006, 0, 50008};
const std::vector<std::u16string> kTexts = {u"Mark as &Not Spam",        u"Mark as &Spam",
                                            u"Add Sender to &Friends",   u"Junkwarden &Settings...",
                                            u"",                         u"Junkwarden &Help"};

void Dismiss(const ModalView&) { EXPECT_EQ(Choose(0, true), InputResult::kDone); }

// The host asks the bar about the entry, as its menu-bar code does for a pressed button;
// true when the add-in's menu opened (a watchdog dismisses it).
bool AskingOpensTheMenu(HWND menubar) {
  Watchdog watchdog;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_COMMAND | TBIF_LPARAM;
  EXPECT_EQ(SendMessageW(menubar, TB_GETBUTTONINFOW, kEntry, reinterpret_cast<LPARAM>(&info)), 6);
  bool opened = watchdog.opened;
  // Passed on, the toolbar itself describes its button.
  EXPECT_EQ(info.idCommand, opened ? 0 : kEntry);
  return opened;
}

// A click on the entry, then the host's question: the menu opens below the entry, owned by
// the menu bar, once; a later question without a click is the toolbar's own.
TEST_F(MenubarMenu, ClickOnTheEntryOpensTheMenuOnce) {
  MakeHost();
  HookOEMenuBar();
  ForgetHeard();
  {
    Person person([&] { EXPECT_EQ(Click(menubar_, Centre(6), Button::kLeft, 0), InputResult::kDone); }, Dismiss);
    PumpUntil([&] { return person.done(); });
    ASSERT_TRUE(person.seen);
    EXPECT_EQ(person.seen->owner, menubar_);
    EXPECT_EQ(person.seen->point.x, BelowEntry().x);
    EXPECT_EQ(person.seen->point.y, BelowEntry().y);
    EXPECT_EQ(Commands(*person.seen), kItems);
    for (size_t i = 0; i < kTexts.size(); ++i) {
      EXPECT_EQ(person.seen->items[i].text, kTexts[i]);
      EXPECT_TRUE(person.seen->items[i].enabled);
      EXPECT_FALSE(person.seen->items[i].checked);
    }
  }
  EXPECT_EQ(HeardOf(WM_PARENTNOTIFY).size(), 1u);  // passed on
  EXPECT_EQ(HeardOf(WM_INITMENUPOPUP).size(), 1u);
  // The owner is woken once the menu has gone; no WM_COMMAND reaches it.
  auto woken = HeardOf(WM_NULL);
  ASSERT_EQ(woken.size(), 1u);
  EXPECT_EQ(woken[0].hwnd, menubar_);
  EXPECT_TRUE(HeardOf(WM_COMMAND).empty());
  EXPECT_FALSE(AskingOpensTheMenu(menubar_));
}

// The flag lives from a press on the entry to the next question: a press elsewhere on the
// bar, outside it, or another kind of parent notice clears it.
TEST_F(MenubarMenu, OnlyAPressOnTheEntryMakesTheQuestionOpenTheMenu) {
  MakeHost();
  HookOEMenuBar();
  RECT entry{};
  SendMessageW(menubar_, TB_GETITEMRECT, 6, reinterpret_cast<LPARAM>(&entry));
  struct Case {
    const char* what;
    WPARAM event;
    POINT at;
    bool opens;
  } cases[] = {{"press on the entry", WM_LBUTTONDOWN, {entry.left, entry.top}, true},
               {"press on its last pixel", WM_LBUTTONDOWN, {entry.right - 1, entry.bottom - 1}, true},
               {"press right of it", WM_LBUTTONDOWN, {entry.right, entry.top}, false},
               {"press on File", WM_LBUTTONDOWN, Centre(0), false},
               {"right press on the entry", WM_RBUTTONDOWN, {entry.left, entry.top}, false},
               {"a child made", WM_CREATE, {entry.left, entry.top}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A press on the entry first, so that each case shows what clears the flag too.
    SendMessageW(main_, WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(entry.left + 1, entry.top + 1));
    SendMessageW(main_, WM_PARENTNOTIFY, MAKEWPARAM(c.event, 0), MAKELPARAM(c.at.x, c.at.y));
    EXPECT_EQ(AskingOpensTheMenu(menubar_), c.opens);
    EXPECT_FALSE(AskingOpensTheMenu(menubar_));
  }
}

// The keyboard: the host's menu-bar code asks the bar for the entry's index when its
// choice moves there; the bar answers 6 and the menu opens afterwards, owned by the parent.
TEST_F(MenubarMenu, IndexRequestOpensTheMenuAfterTheAnswer) {
  MakeHost();
  HookOEMenuBar();
  HookOEMenuBar();  // the second application opens one menu all the same
  EXPECT_EQ(SendMessageW(menubar_, TB_COMMANDTOINDEX, 40703, 0), 3);
  EXPECT_EQ(SendMessageW(menubar_, TB_COMMANDTOINDEX, kEntry, 0), 6);
  EXPECT_TRUE(Look().modals.empty());
  Person person(nullptr, [&](const ModalView&) { EXPECT_EQ(Key(main_, VK_ESCAPE, 0), InputResult::kDone); });
  PumpUntil([&] { return person.done(); });
  ASSERT_TRUE(person.seen);
  EXPECT_EQ(person.seen->owner, main_);
  EXPECT_EQ(person.seen->point.x, BelowEntry().x);
  EXPECT_EQ(person.seen->point.y, BelowEntry().y);
  EXPECT_EQ(Commands(*person.seen), kItems);
  EXPECT_EQ(HeardOf(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ(HeardOf(kShowMenu).size(), 1u);  // passed on
  auto woken = HeardOf(WM_NULL);
  ASSERT_EQ(woken.size(), 1u);
  EXPECT_EQ(woken[0].hwnd, main_);
  EXPECT_TRUE(HeardOf(WM_COMMAND).empty());
}

// Each item chosen in the entry's menu runs its command on the message selected in the
// host's list; choosing nothing runs none.
TEST_F(MenubarMenu, EachChoiceRunsItsCommandAndNothingChosenRunsNone) {
  SetSpamLocation(true);
  STOREFOLDERID inbox = InboxId();
  std::string text = zel::storetest::Message("m1");
  Put(inbox, text);
  MakeHost();
  COEMessageStore* store = StartStore();
  STOREFOLDERID junk = store->GetJunkwardenId();
  host_->Select({host_->AddRow(text)});
  SelectFolder(u"Inbox");
  HookOEMenuBar();
  auto choose = [&](uint32_t command) {
    Person person([&] { EXPECT_EQ(Click(menubar_, Centre(6), Button::kLeft, 0), InputResult::kDone); },
                  [command](const ModalView&) { EXPECT_EQ(Choose(command, command == 0), InputResult::kDone); });
    PumpUntil([&] { return person.done(); });
    EXPECT_TRUE(person.seen);
  };

  choose(0);
  EXPECT_EQ(Ids(inbox).size(), 1u);
  EXPECT_TRUE(Friends().empty());
  EXPECT_TRUE(host_->copies().empty());  // the selection was not even read

  choose(50004);
  EXPECT_EQ(Friends(), std::vector<std::string>{"a@example.org"});
  choose(50003);
  EXPECT_TRUE(Ids(inbox).empty());
  EXPECT_EQ(Ids(junk).size(), 1u);
  SelectFolder(u"Junkwarden");
  choose(50002);
  EXPECT_EQ(Ids(inbox).size(), 1u);
  EXPECT_TRUE(Ids(junk).empty());
  EXPECT_TRUE(RecordsWith("ShellExecuteEx(shCvShellInfo) failed").empty());
  choose(50006);  // the suite's shell program is not installed
  EXPECT_EQ(RecordsWith("ShellExecuteEx(shCvShellInfo) failed").size(), 1u);
}

}  // namespace
}  // namespace zel::menubartest
