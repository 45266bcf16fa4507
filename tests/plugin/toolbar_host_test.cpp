// What the host does to its toolbar, with the add-in's button on it: a person opens the
// add-in's menu from the button, customises the toolbar in the real Customize Toolbar
// dialog, and the host destroys and rebuilds the toolbar.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "OEToolbar.h"
#include "toolbar_fixture.h"
#include "zel/desktop.h"
#include "zel/text.h"
#include "zeloeplg.h"

namespace zel::plugintest {
namespace {

using zel::desktop::InputResult;
constexpr int kButton = 803;

bool WaitFor(const std::function<bool(const zel::desktop::DesktopView&)>& seen) {
  for (int i = 0; i < 1000; ++i) {
    if (seen(zel::desktop::Look())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

WNDPROC ProcOf(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)); }

using ToolbarHostSideTest = ToolbarHostTest;

TEST_F(ToolbarHostSideTest, TheButtonsArrowOpensTheMenuUnderTheButton) {
  MakeHost();
  HookOEToolbar();
  RECT r{};
  int index = static_cast<int>(SendMessageW(toolbar_, TB_COMMANDTOINDEX, kButton, 0));
  ASSERT_TRUE(SendMessageW(toolbar_, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
  POINT expected{r.left, r.bottom};
  ClientToScreen(toolbar_, &expected);

  zel::desktop::ModalView menu{};
  std::string failure;
  std::thread person([&] {
    if (!WaitFor([&](const zel::desktop::DesktopView& v) {
          if (v.modals.empty() || !v.modals.front().menu) return false;
          menu = v.modals.front();
          return true;
        })) {
      failure = "no menu";
      return;
    }
    if (zel::desktop::Choose(0, true) != InputResult::kDone) failure = "the menu would not go";
  });
  ASSERT_EQ(zel::desktop::Click(toolbar_, {r.left + 3, r.top + 3}, zel::desktop::Button::kLeft, 0), InputResult::kDone);
  Pump();
  person.join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(menu.point.x, expected.x);
  EXPECT_EQ(menu.point.y, expected.y);
  EXPECT_EQ(menu.owner, main_);
  std::vector<uint32_t> commands;
  for (const auto& item : menu.items) commands.push_back(item.command);
  EXPECT_EQ(commands, (std::vector<uint32_t>{50002, 50003, 50004, 50006, 0, 50008}));
  // The add-in answered the drop-down; the host never heard of it.
  for (const Heard& h : heard_) EXPECT_NE(h.code, static_cast<UINT>(TBN_DROPDOWN));
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETSTATE, kButton, 0), TBSTATE_ENABLED);  // no longer pressed
}

TEST_F(ToolbarHostSideTest, CustomizationThatMovedTheButtonPutsItBackAtTheEndWithTheNewPicture) {
  MakeHost(16, 16, 9, 9, 3);
  HookOEToolbar();
  ASSERT_EQ(Commands(toolbar_), (std::vector<int>{40200, 40201, 40202, kButton}));
  // The host offers its three buttons, and resets the toolbar's icons to 24 x 24 (new
  // lists while the dialog runs).
  answer_ = [&](NMHDR* hdr) -> LRESULT {
    switch (hdr->code) {
      case TBN_QUERYINSERT:
      case TBN_QUERYDELETE:
        return TRUE;
      case TBN_GETBUTTONINFOW: {
        auto* nm = reinterpret_cast<NMTOOLBARW*>(hdr);
        if (nm->iItem < 0 || nm->iItem >= 4) return FALSE;
        nm->tbButton = TBBUTTON{};
        nm->tbButton.idCommand = 40200 + nm->iItem;
        nm->tbButton.fsState = TBSTATE_ENABLED;
        nm->tbButton.iBitmap = nm->iItem;
        nm->tbButton.iString = -1;
        std::u16string name = u"Host " + zel::ToUtf16(std::to_string(nm->iItem));
        std::copy(name.begin(), name.end() + 1, nm->pszText);
        return TRUE;
      }
      case TBN_RESET:
        SetLists(24, 24, 9, 9);
        return 0;
    }
    return 0;
  };

  std::string failure;
  std::thread person([&] {
    auto fail = [&](const std::string& why) {
      failure = why;
      zel::desktop::Answer(IDCANCEL);
    };
    HWND dialog = nullptr;
    auto text = [](const zel::desktop::DesktopView& v) {
      return v.modals.empty() ? std::string() : zel::ToUtf8(v.modals.front().text);
    };
    if (!WaitFor([&](const zel::desktop::DesktopView& v) {
          for (const auto& w : v.windows)
            if (w.className == u"#32770" && w.text == u"Customize Toolbar") dialog = w.hwnd;
          return dialog && !v.modals.empty() && v.modals.front().caption == u"Customize Toolbar";
        }))
      return fail("no dialog");
    // Every button the host offers is there: its fourth, which is not on the toolbar, is
    // available.
    if (text(zel::desktop::Look()).find("Available toolbar buttons:\n> Separator\n  Host 3\nCurrent") ==
        std::string::npos)
      return fail("the host's button is not available: " + text(zel::desktop::Look()));
    // The add-in's button, the last one, moves up one place.
    for (auto [key, modifiers] : {std::pair{VK_END, 0u}, std::pair{VK_UP, 0u},
                                  std::pair{VK_UP, static_cast<uint32_t>(zel::desktop::kControl)}})
      if (zel::desktop::Key(dialog, key, modifiers) != InputResult::kDone) return fail("key refused");
    if (!WaitFor([&](const zel::desktop::DesktopView& v) {
          return text(v).find("Junkwarden\n  Host 2\n  (end)") != std::string::npos;
        }))
      return fail("the move did not show: " + text(zel::desktop::Look()));
    if (zel::desktop::Answer(201) != InputResult::kDone) return fail("reset refused");  // the icons change
    // The dialog takes answers again once it has carried out the reset.
    if (!WaitFor([&](const zel::desktop::DesktopView& v) {
          return !v.modals.empty() && v.modals.front().caption == u"Customize Toolbar";
        }))
      return fail("the dialog did not come back after the reset");
    if (zel::desktop::Answer(IDCANCEL) != InputResult::kDone) fail("close refused");
  });
  SendMessageW(toolbar_, TB_CUSTOMIZE, 0, 0);
  person.join();
  ASSERT_EQ(failure, "");

  // The button was taken from where it was moved to, not from where it was, and appended
  // with the picture of the new size.
  EXPECT_EQ(Commands(toolbar_), (std::vector<int>{40200, 40201, 40202, kButton}));
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar_, TB_GETIMAGELIST, 0, 0));
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, 24);
  EXPECT_EQ(ImageList_GetImageCount(images), 10);  // the picture once: not while the dialog ran
  EXPECT_EQ(ButtonOf(toolbar_, kButton).iBitmap, 9);
  EXPECT_TRUE(Records("Delete Zel button icon failed").empty());
  // The host was asked for each of its buttons and one more (where the add-in offered its
  // own), and then once more. After the dialog the add-in said the toolbar changed.
  std::vector<int> asked;
  for (const Heard& h : heard_)
    if (h.code == static_cast<UINT>(TBN_GETBUTTONINFOW)) asked.push_back(h.item);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_GE(heard_.size(), 5u);
  std::vector<Heard> last(heard_.end() - 5, heard_.end());
  EXPECT_EQ(last, (std::vector<Heard>{{WM_NOTIFY, TBN_ENDADJUST, -1},
                                      {WM_NOTIFY, TBN_TOOLBARCHANGE, -1},
                                      {WM_NOTIFY, TBN_ENDADJUST, -1},
                                      {WM_NOTIFY, TBN_TOOLBARCHANGE, -1},
                                      {WM_NOTIFY, TBN_ENDADJUST, -1}}));
}

// A procedure that another module puts over the main window's after the add-in did.
WNDPROC gUnder = nullptr;
int gOverCalls = 0;
LRESULT CALLBACK OverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ++gOverCalls;
  return CallWindowProcW(gUnder, hwnd, message, wParam, lParam);
}

TEST_F(ToolbarHostSideTest, ADestroyedToolbarUnhooksAndTheRebuiltOneIsHooked) {
  MakeHost();
  WNDPROC hostProc = ProcOf(main_);
  HookOEToolbar();
  ASSERT_EQ(ghOEMainWnd, main_);
  DestroyWindow(toolbar_);
  EXPECT_EQ(ProcOf(main_), hostProc);
  EXPECT_EQ(ghOEMainWnd, nullptr);  // found afresh by the next hook

  // The host's rebuild, with another icon size; the next hook finds both anew.
  MakeToolbar(22, 20, 9, 9, 2);
  HookOEToolbar();
  EXPECT_EQ(ghOEMainWnd, main_);
  EXPECT_EQ(Commands(toolbar_), (std::vector<int>{40200, 40201, kButton}));
  EXPECT_EQ(ProcOf(toolbar_), &ZEL_OEToolbarProc);
  EXPECT_EQ(ProcOf(main_), &ZEL_OEToolbarParentProc);

  // Another procedure over the main window's: the add-in's cannot be taken out from under
  // it, so it stays and passes everything on; the next hook does not put it in twice.
  gUnder = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OverProc)));
  DestroyWindow(toolbar_);
  EXPECT_EQ(ProcOf(main_), &OverProc);
  heard_.clear();
  SendMessageW(main_, WM_COMMAND, 800, 0);
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_COMMAND, 0, 800}}));
  MakeToolbar(16, 16, 9, 9, 1);
  HookOEToolbar();
  EXPECT_EQ(Commands(toolbar_), (std::vector<int>{40200, kButton}));
  EXPECT_EQ(ProcOf(main_), &OverProc);
  heard_.clear();
  gOverCalls = 0;
  char16_t tip[64] = u"";
  NMTBGETINFOTIPW nm{};
  nm.hdr = {toolbar_, 2101, static_cast<UINT>(TBN_GETINFOTIPW)};
  nm.pszText = tip;
  nm.cchTextMax = 64;
  nm.iItem = kButton;
  SendMessageW(main_, WM_NOTIFY, 2101, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(std::u16string(tip).substr(0, 9), u"Mark the ");
  SendMessageW(main_, WM_COMMAND, 40200, 0);
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_COMMAND, 0, 40200}}));
  EXPECT_EQ(gOverCalls, 2);
}

}  // namespace
}  // namespace zel::plugintest
