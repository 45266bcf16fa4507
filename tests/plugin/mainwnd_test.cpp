// The host main window's subclass: the store's and the agent's notifications, the close
// that takes the add-in down, and one message announced by both the store and the agent.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "MessageFolder.h"
#include "OEMessageStore.h"
#include "ZelLog.h"
#include "entry_fixture.h"
#include "testing.h"
#include "zeloeplg.h"

namespace zel::plugintest {
namespace {

using MainWindowTest = AppliedHostTest;
using zel::storetest::Message;

// What the host's own close handling finds of the add-in.
struct CloseSaw {
  bool storeGone = false, reporterGone = false, stillSubclassed = false;
};
CloseSaw closeSaw_;

// The host's own close handling: it keeps the window, so that the test can look at it
// after the close.
LRESULT CALLBACK KeepOpen(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg != WM_CLOSE) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  closeSaw_.storeGone = gpOEMessageStore == nullptr;
  closeSaw_.reporterGone = gpSpamReport == nullptr;
  closeSaw_.stillSubclassed = GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ZEL_OEMainWndProc);
  return 0;
}

TEST_F(MainWindowTest, NotificationsWithoutAStoreReachTheHost) {
  HWND main = host_->main();
  gpfnOEMainWndProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ZEL_OEMainWndProc)));
  for (UINT message : {WM_OE_NEWMESSAGE, WM_ZEL_INBOXNEWMAIL, WM_ZEL_SPAMNEWMAIL}) {
    reached_.clear();
    SendMessageW(main, message, 7, 0);
    ASSERT_EQ(reached_.size(), 1u) << message;
    EXPECT_EQ(reached_[0], std::make_pair(message, WPARAM{7})) << message;
  }
}

TEST_F(MainWindowTest, NotificationsReachTheStore) {
  SetSpamTag("[SPAM]");
  HWND main = host_->main();
  ASSERT_NE(MakeMessageView(), nullptr);
  ASSERT_NE(gpOEMessageStore, nullptr);
  STOREFOLDERID inbox = InboxId(), junk = gpOEMessageStore->GetJunkwardenId();

  // Id 0 still goes to the store, which finds no such message.
  EXPECT_EQ(SendMessageW(main, WM_ZEL_INBOXNEWMAIL, 0, 0), 0);
  EXPECT_FALSE(RecordsWith("MessageId = 0").empty());

  // Each message lands in its folder's table, or, tagged in the Inbox, moves to the spam
  // folder (whose table hears of it from the spam folder's own notification).
  struct Case {
    UINT message;
    STOREFOLDERID folder;
    std::string text;
    bool moves;
  } cases[] = {
      {WM_OE_NEWMESSAGE, inbox, Message("ham-store"), false},
      {WM_ZEL_INBOXNEWMAIL, inbox, Message("ham-agent"), false},
      {WM_ZEL_INBOXNEWMAIL, inbox, Tagged(Message("spam-agent")), true},
      {WM_OE_NEWMESSAGE, inbox, Tagged(Message("spam-store")), true},
      {WM_ZEL_SPAMNEWMAIL, junk, Tagged(Message("spam-folder")), false},
  };
  for (const Case& c : cases) {
    std::string identity = c.text.substr(c.text.find('<') + 1);
    identity = identity.substr(0, identity.find('@'));
    MESSAGEID id = Put(c.folder, c.text);
    EXPECT_EQ(SendMessageW(main, c.message, id, 0), 0) << identity;
    auto table = TableOf(c.folder);
    EXPECT_EQ(std::count(table.begin(), table.end(), identity), c.moves ? 0 : 1) << identity;
    if (c.moves) {
      EXPECT_EQ(Text(c.folder, id), "<none>") << identity;
      EXPECT_EQ(Text(junk, id), c.text) << identity;
    }
  }
  EXPECT_TRUE(reached_.empty());
}

TEST_F(MainWindowTest, CloseTakesTheAddinDown) {
  struct Case {
    const char* version;
    bool nt6;
  } cases[] = {{"5.1.2600", false}, {"6.0.6000", true}};
  for (const Case& c : cases) {
    SetWindowsVersion(c.version);
    HWND main = host_->main();
    hostProc_ = KeepOpen;
    Put(InboxId(), Message(std::string("kept-") + c.version));
    ASSERT_NE(MakeMessageView(), nullptr) << c.version;
    ASSERT_NE(gpOEMessageStore, nullptr) << c.version;
    ASSERT_NE(gpSpamReport, nullptr) << c.version;
    // On Windows Mail the add-in registers nothing; the host (here the test) may have.
    EXPECT_EQ(Registrations(main), c.nt6 ? 0 : 1) << c.version;
    if (c.nt6) {
      ASSERT_EQ(Open(InboxId())->RegisterNotification(0, main), S_OK);
    }

    // What the host's own close handling finds: the add-in's objects gone, its procedure
    // still in place.
    reached_.clear();
    closeSaw_ = {};
    SendMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(reached_.size(), 1u) << c.version;
    EXPECT_EQ(reached_[0].first, static_cast<UINT>(WM_CLOSE));
    EXPECT_TRUE(closeSaw_.storeGone && closeSaw_.reporterGone) << c.version;
    EXPECT_TRUE(closeSaw_.stillSubclassed) << c.version;
    EXPECT_EQ(gpOEMessageStore, nullptr);
    EXPECT_EQ(gpfnOEMainWndProc, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(main, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&HostProc)) << c.version;
    EXPECT_EQ(Registrations(main), c.nt6 ? 1 : 0) << c.version;
    if (!c.nt6) {  // Windows Mail's machine keeps the log files in another folder
      EXPECT_EQ(RecordsWith("Closing OE Main Window").size(), 1u);
    }
    // The Inbox's table went to its ids file.
    bool idsFile = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix_ + "/drive_c"))
      idsFile = idsFile || entry.path().filename() == "Inbox.ids";
    EXPECT_TRUE(idsFile) << c.version;

    // The next message view brings the add-in back.
    ASSERT_NE(MakeMessageView(), nullptr);
    EXPECT_NE(gpOEMessageStore, nullptr) << c.version;
    EXPECT_EQ(gpfnOEMainWndProc, &HostProc) << c.version;
    SendMessageW(main, WM_CLOSE, 0, 0);
    if (c.nt6) Open(InboxId())->UnregisterNotification(0, main);
  }
}

// A host that destroys its main window as it closes and later shows a new one: the add-in
// comes back on the new window.
TEST_F(MainWindowTest, ANewMainWindowAfterACloseGetsTheAddin) {
  ASSERT_NE(MakeMessageView(), nullptr);
  HWND first = host_->main();
  SendMessageW(first, WM_CLOSE, 0, 0);  // the host's own handling destroys the window
  ASSERT_FALSE(IsWindow(first));
  EXPECT_EQ(ghOEMainWnd, nullptr);

  host_ = std::make_unique<zel::storetest::HostWindows>();
  ASSERT_NE(MakeMessageView(), nullptr);
  EXPECT_EQ(ghOEMainWnd, host_->main());
  EXPECT_EQ(GetWindowLongPtrW(host_->main(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ZEL_OEMainWndProc));
  EXPECT_NE(gpOEMessageStore, nullptr);
}

// One message announced twice, by the store (2674 to the registered main window) and by the
// agent (2704), is one record of the Inbox's table, and marking it as spam moves it.
TEST_F(MainWindowTest, AMessageAnnouncedTwiceIsMarkedAndMovedOnce) {
  SetSpamTag("[SPAM]");
  HWND main = host_->main();
  ASSERT_NE(MakeMessageView(), nullptr);
  ASSERT_NE(gpOEMessageStore, nullptr);
  STOREFOLDERID inbox = InboxId(), junk = gpOEMessageStore->GetJunkwardenId();

  std::string file = prefix_ + "/new.eml";
  zel::testing::WriteFile(file, Message("twice"));
  auto delivered = zel::testing::RunProgram(zel::testing::BinPath("zel-agent"), {"deliver", file});
  ASSERT_EQ(delivered.exitCode, 0) << delivered.err;
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, main, WM_OE_NEWMESSAGE, WM_OE_NEWMESSAGE, PM_NOREMOVE)) << "the store's notice";
  EXPECT_TRUE(PeekMessageW(&msg, main, WM_ZEL_INBOXNEWMAIL, WM_ZEL_INBOXNEWMAIL, PM_NOREMOVE)) << "the agent's notice";
  PumpUntil([&] { return !PeekMessageW(&msg, main, 0, 0, PM_NOREMOVE); });
  EXPECT_EQ(TableOf(inbox), std::vector<std::string>{"twice"});

  LPCSTR ids[] = {"twice"};
  EXPECT_TRUE(gpOEMessageStore->MarkAsSpam(ids, 1));
  EXPECT_TRUE(Ids(inbox).empty());
  ASSERT_EQ(Ids(junk).size(), 1u);
  EXPECT_EQ(Text(junk, Ids(junk)[0]), Tagged(Message("twice")));
  EXPECT_TRUE(TableOf(inbox).empty());
  EXPECT_TRUE(reached_.empty());
}

}  // namespace
}  // namespace zel::plugintest
