// The add-in's entry on the host's menu bar: put there once however often the add-in is
// applied, described to the host as always usable, taken away with the subclassing when
// the host destroys its menu bar, and left out (with a log record) when the host's windows
// are not found.
#include <filesystem>

#include "menubar_host.h"
#include "OEMessageStore.h"
#include "ZelResources.h"

namespace zel::menubartest {
namespace {

using MenubarEntry = MenubarTest;

const std::vector<int> kHostButtons = {40700, 40701, 40702, 40703, 40704, 40705};
const std::vector<int> kWithEntry = {40700, 40701, 40702, 40703, 40704, 40705, kEntry};

TEST_F(MenubarEntry, TwoApplicationsLeaveOneEntryAtIndexSix) {
  MakeHost();
  for (int application = 1; application <= 2; ++application) {
    SCOPED_TRACE(application);
    HookOEMenuBar();
    EXPECT_EQ(Buttons(), kWithEntry);
    EXPECT_EQ(ghOEMenubarWnd, menubar_);
    EXPECT_EQ(ghOEMainWnd, main_);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(menubar_, GWLP_WNDPROC)), ZEL_OEMenubarProc);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main_, GWLP_WNDPROC)), ZEL_OEMenubarParentProc);
  }
  TBBUTTON entry{};
  ASSERT_TRUE(SendMessageW(menubar_, TB_GETBUTTON, 6, reinterpret_cast<LPARAM>(&entry)));
  EXPECT_EQ(entry.iBitmap, 0);
  EXPECT_EQ(entry.fsState, TBSTATE_ENABLED);
  EXPECT_EQ(entry.fsStyle, BTNS_DROPDOWN);
  EXPECT_EQ(entry.dwData, 0u);
  WCHAR title[64] = {};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = title;
  info.cchText = 64;
  EXPECT_EQ(SendMessageW(menubar_, TB_GETBUTTONINFOW, kEntry, reinterpret_cast<LPARAM>(&info)), 6);
  EXPECT_EQ(std::u16string(title), u"Junk&warden");
}

// The host's menu-bar code skips a menu whose state is not enabled; the entry answers 0
// and keeps its real state whatever the host sets.
TEST_F(MenubarEntry, StateOfTheEntryIsZeroWhileTheHostsButtonsReportTheirs) {
  MakeHost();
  HookOEMenuBar();
  SendMessageW(menubar_, TB_SETSTATE, 40702, MAKELPARAM(TBSTATE_HIDDEN, 0));
  SendMessageW(menubar_, TB_SETSTATE, kEntry, MAKELPARAM(TBSTATE_HIDDEN, 0));
  struct Case {
    WPARAM asked;
    LRESULT state;
  } cases[] = {{40700, TBSTATE_ENABLED}, {40702, TBSTATE_HIDDEN}, {kEntry, 0}, {MAKEWPARAM(kEntry, 1), 0}};
  for (const Case& c : cases) EXPECT_EQ(SendMessageW(menubar_, TB_GETSTATE, c.asked, 0), c.state) << c.asked;
  TBBUTTON entry{};
  ASSERT_TRUE(SendMessageW(menubar_, TB_GETBUTTON, 6, reinterpret_cast<LPARAM>(&entry)));
  EXPECT_EQ(entry.fsState, TBSTATE_ENABLED);
}

// The customise dialog asks the bar's parent about the bar's buttons; the add-in describes
// its entry, in the caller's buffer as far as it goes.
TEST_F(MenubarEntry, ParentDescribesTheEntryForTheMenuBarOnly) {
  MakeHost();
  HookOEMenuBar();
  struct Case {
    int cch;
    std::u16string text;
  } cases[] = {{64, u"Junk&warden"}, {5, u"Junk"}};
  for (const Case& c : cases) {
    WCHAR text[80];
    std::fill(std::begin(text), std::end(text), u'#');
    NMTOOLBARW nm{};
    nm.hdr = {menubar_, 2100, TBN_GETBUTTONINFOW};
    nm.iItem = 3;
    nm.pszText = text;
    nm.cchText = c.cch;
    EXPECT_EQ(SendMessageW(main_, WM_NOTIFY, 2100, reinterpret_cast<LPARAM>(&nm)), 0);
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_EQ(text[c.cch], u'#');  // nothing written beyond the buffer
    EXPECT_EQ(nm.cchText, 12);
    EXPECT_EQ(nm.tbButton.idCommand, kEntry);
    EXPECT_EQ(nm.tbButton.iBitmap, 0);
    EXPECT_EQ(nm.tbButton.fsState, TBSTATE_ENABLED);
    EXPECT_EQ(nm.tbButton.fsStyle, 0);
    EXPECT_EQ(nm.tbButton.dwData, 0u);
  }
  for (const Case& c : cases) {
    char ansi[80];
    std::fill(std::begin(ansi), std::end(ansi), '#');
    NMTOOLBARA nma{};
    nma.hdr = {menubar_, 2100, TBN_GETBUTTONINFOA};
    nma.pszText = ansi;
    nma.cchText = c.cch;
    EXPECT_EQ(SendMessageW(main_, WM_NOTIFY, 2100, reinterpret_cast<LPARAM>(&nma)), 0);
    EXPECT_EQ(std::string(ansi), std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ansi[c.cch], '#');
    EXPECT_EQ(nma.cchText, 12);
    EXPECT_EQ(nma.tbButton.idCommand, kEntry);
  }
  EXPECT_TRUE(HeardOf(WM_NOTIFY).empty());

  // Another window's question is the host's.
  NMTOOLBARW other{};
  other.hdr = {main_, 2101, TBN_GETBUTTONINFOW};
  SendMessageW(main_, WM_NOTIFY, 2101, reinterpret_cast<LPARAM>(&other));
  EXPECT_EQ(HeardOf(WM_NOTIFY).size(), 1u);
  EXPECT_EQ(other.tbButton.idCommand, 0);
}

// The host destroys its menu bar (when it closes): the parent has the host's procedure
// again, the menu is gone, and the bar's own destruction still reached the host.
TEST_F(MenubarEntry, DestroyedMenuBarLeavesTheHostsProceduresAndNoMenu) {
  MakeHost();
  HookOEMenuBar();
  HookOEMenuBar();
  // The menu is built when it first opens.
  {
    Person person(nullptr, [](const zel::desktop::ModalView&) { zel::desktop::Choose(0, true); });
    EXPECT_EQ(SendMessageW(menubar_, TB_COMMANDTOINDEX, kEntry, 0), 6);
    PumpUntil([&] { return person.done(); });
  }
  auto shown = HeardOf(WM_INITMENUPOPUP);
  ASSERT_EQ(shown.size(), 1u);
  HMENU menu = reinterpret_cast<HMENU>(shown[0].wParam);
  EXPECT_EQ(GetMenuItemCount(menu), 6);

  ForgetHeard();
  DestroyWindow(menubar_);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main_, GWLP_WNDPROC)), hostMainProc_);
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_EQ(ghOEMenubarWnd, nullptr);
  EXPECT_EQ(HeardOf(WM_DESTROY).size(), 1u);
  // The main window's messages are the host's alone now.
  SendMessageW(main_, kShowMenu, 0, 0);
  EXPECT_EQ(HeardOf(kShowMenu).size(), 1u);
  EXPECT_TRUE(zel::desktop::Look().modals.empty());
}

TEST_F(MenubarEntry, HostWindowsNotFoundAreLoggedAndLeaveTheBarAlone) {
  struct Case {
    const char* what;
    bool main, fullBar;
    const char* record;
  } cases[] = {{"no main window", false, false, "GetOutlookExpressMainWindow failed"},
               {"no six-button bar", true, false, "GetMenubarWindow failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.main) {
      MakeHost();
      SendMessageW(menubar_, TB_DELETEBUTTON, 5, 0);
    }
    HookOEMenuBar();
    EXPECT_EQ(RecordsWith(c.record).size(), 1u);
    EXPECT_EQ(ghOEMenubarWnd, nullptr);
    if (c.main) {
      EXPECT_EQ(Buttons(), std::vector<int>(kHostButtons.begin(), kHostButtons.end() - 1));
      EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main_, GWLP_WNDPROC)), hostMainProc_);
    }
  }
}

// Without the add-in's texts there is no entry, and applying again takes none of the
// host's buttons away.
TEST_F(MenubarEntry, MissingTextsLeaveNoEntry) {
  std::filesystem::remove(HostPath(u"C:\\Program Files\\Corvane\\ZEL\\zelres.dll"));
  ZelUnloadResources();
  ASSERT_EQ(ZelGetResourceLibrary(), nullptr);
  MakeHost();
  for (int application = 1; application <= 2; ++application) {
    HookOEMenuBar();
    EXPECT_EQ(Buttons(), kHostButtons);
    EXPECT_EQ(ghOEMenubarWnd, nullptr);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main_, GWLP_WNDPROC)), hostMainProc_);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(menubar_, GWLP_WNDPROC)), hostBarProc_);
  }
  EXPECT_EQ(BuildZelMenu(), nullptr);
}

// A new message in the spam folder: the store tells the menu bar, registered for the
// folder, and the add-in records it in the folder's table; without a store the host has it.
TEST_F(MenubarEntry, NewSpamFolderMessageReachesTheStoreThroughTheMenuBar) {
  MakeHost();
  SendMessageW(menubar_, WM_OE_NEWMESSAGE, 7, 0);
  EXPECT_EQ(HeardOf(WM_OE_NEWMESSAGE).size(), 1u);

  SetSpamLocation(true);
  COEMessageStore* store = StartStore();
  ASSERT_NE(store->GetJunkwardenFolder(), nullptr);
  HookOEMenuBar();
  ForgetHeard();
  IStoreFolder* junk = store->GetJunkwardenFolder();
  IStream* stream = nullptr;
  MESSAGEID id = MESSAGEID_INVALID;
  ASSERT_EQ(junk->CreateStream(nullptr, 0, &stream, &id), S_OK);
  std::string text = zel::storetest::Message("fresh");
  ULONG written = 0;
  stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
  ASSERT_EQ(junk->CommitStream(nullptr, 0, MSG_UNREAD | MSG_RECEIVED, stream, id, nullptr), S_OK);
  stream->Release();
  Pump();
  CMessageFolder* table = store->FindFolderById(store->GetJunkwardenId());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->FindMessageId("fresh"), id);
  EXPECT_TRUE(HeardOf(WM_OE_NEWMESSAGE).empty());
}

}  // namespace
}  // namespace zel::menubartest
