// The add-in's button on the host's toolbar: added with the picture that fits the toolbar's
// icon size, the picture at one index in both image lists, repaired when the host gives
// the toolbar new lists, kept enabled, and the toolbar's parent answering for it.
#include <gtest/gtest.h>

#include <cstring>

#include "OEToolbar.h"
#include "ZelResources.h"
#include "comctl32/imagelist.h"
#include "toolbar_fixture.h"
#include "zeloeplg.h"

namespace zel::plugintest {
namespace {

constexpr int kButton = 803;

// The picture a bitmap of the resource library gives in a list of cx x cy: its pixels from
// the top-left, magenta and whatever the bitmap does not cover see-through.
std::vector<uint32_t> Expected(UINT bitmapId, int cx, int cy) {
  std::vector<uint32_t> out(static_cast<size_t>(cx) * cy, 0);
  HBITMAP bitmap = ZelLoadBitmap(bitmapId);
  EXPECT_NE(bitmap, nullptr) << bitmapId;
  if (!bitmap) return out;
  int width = 0, height = 0;
  std::vector<DWORD> pixels = zel::testing::BitmapPixels(bitmap, &width, &height);
  DeleteObject(bitmap);
  for (int y = 0; y < cy && y < height; ++y)
    for (int x = 0; x < cx && x < width; ++x) {
      uint32_t rgb = pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
      out[static_cast<size_t>(y) * cx + x] = rgb == 0xFF00FF ? 0 : 0xFF000000 | rgb;
    }
  return out;
}

// The image at an index of a list, empty when there is none.
std::vector<uint32_t> Image(HIMAGELIST list, int index) {
  auto snapshot = zel::comctl::SnapshotImageList(list);
  if (!snapshot || index < 0 || static_cast<size_t>(index) >= snapshot->images.size()) return {};
  return snapshot->images[index];
}

HIMAGELIST DefaultList(HWND toolbar) {
  return reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
}
HIMAGELIST HotList(HWND toolbar) {
  return reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETHOTIMAGELIST, 0, 0));
}
WNDPROC ProcOf(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)); }

using ToolbarButtonTest = ToolbarHostTest;

TEST_F(ToolbarButtonTest, TheIconSizeChoosesThePictureAndAnUnlistedSizeGetsNoButton) {
  struct Case {
    int cx, cy;
    UINT bitmap;  // 0: no picture for this size
  };
  const Case kCases[] = {{16, 16, 132}, {22, 20, 133}, {24, 24, 134}, {16, 24, 132}, {24, 16, 0}, {20, 20, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
    MakeHost(c.cx, c.cy);
    WNDPROC toolbarProc = ProcOf(toolbar_), mainProc = ProcOf(main_);
    HookOEToolbar();
    if (c.bitmap) {
      EXPECT_EQ(Commands(toolbar_), (std::vector<int>{40200, 40201, 40202, kButton}));
      TBBUTTON b = ButtonOf(toolbar_, kButton);
      EXPECT_EQ(b.iBitmap, 9);
      EXPECT_EQ(b.fsState, TBSTATE_ENABLED);
      EXPECT_EQ(b.fsStyle, BTNS_WHOLEDROPDOWN);
      EXPECT_EQ(b.dwData, 0u);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b.iString)), u"Junkwarden");
      EXPECT_EQ(Image(DefaultList(toolbar_), 9), Expected(c.bitmap, c.cx, c.cy));
      EXPECT_EQ(Image(HotList(toolbar_), 9), Expected(c.bitmap, c.cx, c.cy));
      EXPECT_EQ(ProcOf(toolbar_), &ZEL_OEToolbarProc);
      EXPECT_EQ(ProcOf(main_), &ZEL_OEToolbarParentProc);
      // The parent hears that its toolbar changed.
      EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NOTIFY, TBN_TOOLBARCHANGE, -1}, {WM_NOTIFY, TBN_ENDADJUST, -1}}));
      // Hooking again adds nothing.
      HookOEToolbar();
      EXPECT_EQ(Commands(toolbar_).size(), 4u);
      EXPECT_EQ(ImageList_GetImageCount(DefaultList(toolbar_)), 10);
    } else {
      std::string size = std::to_string(c.cx) + "," + std::to_string(c.cy);
      EXPECT_EQ(Commands(toolbar_), (std::vector<int>{40200, 40201, 40202}));
      EXPECT_EQ(ImageList_GetImageCount(DefaultList(toolbar_)), 9);
      EXPECT_EQ(Records("AddImages: Images not found. ImageDim (w,h)- " + size).size(), 1u);
      EXPECT_EQ(ProcOf(toolbar_), toolbarProc);
      EXPECT_EQ(ProcOf(main_), mainProc);
      EXPECT_TRUE(heard_.empty());
    }
    DestroyWindow(main_);
    ghOEMainWnd = nullptr;  // the main window's own hook forgets it as the window goes
  }
  EXPECT_EQ(Records("HookOEToolbar: Adding buttons to OE toolbar failed").size(), 2u);
}

TEST_F(ToolbarButtonTest, ThePictureGetsOneIndexInBothListsOfDifferentLengths) {
  struct Case {
    int defaultCount, hotCount;  // -1: no hot list
    int index;
    const char* record;
  };
  const Case kCases[] = {
      {10, 12, 12, "MakeImageCountEqual: Growing DefImageList to 12, Result - 1"},
      {12, 10, 12, "MakeImageCountEqual: Growing HotImageList to 12, Result - 1"},
      {11, 11, 11, "MakeImageCountEqual: ImageCount is same - 11."},
      {10, -1, 10, "MakeImageCountEqual: One of the image list is NULL"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.record);
    MakeHost(16, 16, c.defaultCount, c.hotCount);
    HookOEToolbar();
    EXPECT_EQ(ButtonOf(toolbar_, kButton).iBitmap, c.index);
    EXPECT_EQ(ImageList_GetImageCount(DefaultList(toolbar_)), c.index + 1);
    EXPECT_EQ(Image(DefaultList(toolbar_), c.index), Expected(132, 16, 16));
    if (c.hotCount >= 0) {
      EXPECT_EQ(ImageList_GetImageCount(HotList(toolbar_)), c.index + 1);
      EXPECT_EQ(Image(HotList(toolbar_), c.index), Expected(132, 16, 16));
    }
    EXPECT_EQ(Records(c.record).size(), 1u);
    DestroyWindow(main_);
  }
}

TEST_F(ToolbarButtonTest, ANewHotListAddsThePictureOnlyWhenTheDefaultListChanged) {
  MakeHost(16, 16, 9, 9);
  HookOEToolbar();
  const std::string kAlready = "AddButtonImages: ZEL button bitmaps already added";
  EXPECT_TRUE(Records(kAlready).empty());

  // The same lists again: nothing to add.
  SendMessageW(toolbar_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(HotList(toolbar_)));
  EXPECT_EQ(Records(kAlready).size(), 1u);
  EXPECT_EQ(ImageList_GetImageCount(DefaultList(toolbar_)), 10);
  EXPECT_EQ(ImageList_GetImageCount(HotList(toolbar_)), 10);

  // Lists of another size: the picture of that size goes into both.
  SetLists(24, 24, 9, 9);
  EXPECT_EQ(Image(DefaultList(toolbar_), 9), Expected(134, 24, 24));
  EXPECT_EQ(Image(HotList(toolbar_), 9), Expected(134, 24, 24));
  EXPECT_EQ(ImageList_GetImageCount(DefaultList(toolbar_)), 10);

  // The host added pictures to its default list: its count tells that the picture may be
  // gone, and it is added once more, after the longer list's images.
  ImageList_SetImageCount(DefaultList(toolbar_), 11);
  HIMAGELIST hot = List(24, 24, 12);
  lists_.push_back(hot);
  SendMessageW(toolbar_, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hot));
  EXPECT_EQ(ImageList_GetImageCount(DefaultList(toolbar_)), 13);
  EXPECT_EQ(Image(DefaultList(toolbar_), 12), Expected(134, 24, 24));
  EXPECT_EQ(Image(hot, 12), Expected(134, 24, 24));
  EXPECT_EQ(Records(kAlready).size(), 1u);

  // No hot list at all.
  SendMessageW(toolbar_, TB_SETHOTIMAGELIST, 0, 0);
  EXPECT_EQ(Records("OnSetHotImageList: HotImage List is NULL.").size(), 1u);
  // The button itself stays where it is, once.
  EXPECT_EQ(Commands(toolbar_), (std::vector<int>{40200, 40201, 40202, kButton}));
}

TEST_F(ToolbarButtonTest, SetStateCannotDisableTheButton) {
  MakeHost();
  HookOEToolbar();
  for (LPARAM state : {LPARAM{0}, LPARAM{TBSTATE_HIDDEN}, LPARAM{TBSTATE_ENABLED | TBSTATE_CHECKED}}) {
    EXPECT_TRUE(SendMessageW(toolbar_, TB_SETSTATE, kButton, MAKELONG(state, 0)));
    EXPECT_EQ(SendMessageW(toolbar_, TB_GETSTATE, kButton, 0), TBSTATE_ENABLED) << state;
  }
  // The host's own buttons take what they are given.
  EXPECT_TRUE(SendMessageW(toolbar_, TB_SETSTATE, 40201, 0));
  EXPECT_EQ(SendMessageW(toolbar_, TB_GETSTATE, 40201, 0), 0);
}

TEST_F(ToolbarButtonTest, TheParentAnswersTipsButtonInfoAndTheOldCommands) {
  MakeHost();
  HookOEToolbar();
  heard_.clear();
  auto notify = [&](NMHDR& hdr, UINT code) {
    hdr.hwndFrom = toolbar_;
    hdr.idFrom = 2101;
    hdr.code = code;
    return SendMessageW(main_, WM_NOTIFY, 2101, reinterpret_cast<LPARAM>(&hdr));
  };
  const std::u16string kTip =
      u"Mark the selected messages as spam or not spam, or add their senders to your friends";

  // Info tips for the button, in both character sets, cut to the caller's buffer.
  char16_t tip[INFOTIPSIZE] = u"old";
  NMTBGETINFOTIPW tipW{};
  tipW.pszText = tip;
  tipW.cchTextMax = INFOTIPSIZE;
  tipW.iItem = kButton;
  EXPECT_EQ(notify(tipW.hdr, TBN_GETINFOTIPW), 0);
  EXPECT_EQ(std::u16string(tip), kTip);
  tipW.cchTextMax = 5;
  notify(tipW.hdr, TBN_GETINFOTIPW);
  EXPECT_EQ(std::u16string(tip), u"Mark");
  char tipA[8] = "old";
  NMTBGETINFOTIPA tipAnsi{};
  tipAnsi.pszText = tipA;
  tipAnsi.cchTextMax = sizeof tipA;
  tipAnsi.iItem = kButton;
  EXPECT_EQ(notify(tipAnsi.hdr, TBN_GETINFOTIPA), 0);
  EXPECT_STREQ(tipA, "Mark th");
  tipAnsi.cchTextMax = 1;  // room for the end only
  notify(tipAnsi.hdr, TBN_GETINFOTIPA);
  EXPECT_STREQ(tipA, "");
  EXPECT_EQ(tipA[1], 'a');
  EXPECT_TRUE(heard_.empty());
  // Another button's tip is the host's to give.
  tipW.iItem = 40201;
  notify(tipW.hdr, TBN_GETINFOTIPW);
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NOTIFY, TBN_GETINFOTIPW, 40201}}));

  // The customisation's offers: the host's buttons first, then the add-in's, once.
  answer_ = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code != static_cast<UINT>(TBN_GETBUTTONINFOW) && hdr->code != static_cast<UINT>(TBN_GETBUTTONINFOA))
      return 0;
    auto* nm = reinterpret_cast<NMTOOLBARW*>(hdr);
    if (nm->iItem >= 2) return FALSE;
    nm->tbButton.idCommand = 40200 + nm->iItem;
    return TRUE;
  };
  heard_.clear();
  NMHDR begin{};
  notify(begin, TBN_BEGINADJUST);
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_NOTIFY, TBN_BEGINADJUST, -1}}));  // passed on
  std::vector<int> offered;
  char16_t text[8] = u"old";
  NMTOOLBARW infoW{};
  for (int i = 0; i < 4; ++i) {
    infoW = NMTOOLBARW{};
    infoW.iItem = i;
    infoW.pszText = text;
    infoW.cchText = 8;
    offered.push_back(notify(infoW.hdr, TBN_GETBUTTONINFOW) ? infoW.tbButton.idCommand : 0);
    if (i == 2) {
      EXPECT_EQ(infoW.tbButton.iBitmap, 9);
      EXPECT_EQ(infoW.tbButton.fsStyle, BTNS_WHOLEDROPDOWN);
      EXPECT_EQ(infoW.tbButton.fsState, TBSTATE_ENABLED);
      EXPECT_EQ(std::u16string(text), u"Junkwar");  // cut to the buffer
      EXPECT_EQ(infoW.cchText, 11);
    }
  }
  EXPECT_EQ(offered, (std::vector<int>{40200, 40201, kButton, 0}));
  std::vector<int> asked;
  for (const Heard& h : heard_)
    if (h.code == static_cast<UINT>(TBN_GETBUTTONINFOW)) asked.push_back(h.item);
  EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
  // The next customisation offers it again, here to an ANSI reader.
  notify(begin, TBN_BEGINADJUST);
  char textA[32] = "old";
  NMTOOLBARA infoA{};
  infoA.iItem = 2;
  infoA.pszText = textA;
  infoA.cchText = sizeof textA;
  EXPECT_EQ(notify(infoA.hdr, TBN_GETBUTTONINFOA), 1);
  EXPECT_EQ(infoA.tbButton.idCommand, kButton);
  EXPECT_STREQ(textA, "Junkwarden");
  EXPECT_EQ(infoA.cchText, 11);
  answer_ = nullptr;

  // The commands of the add-in's older buttons are the add-in's; others are the host's.
  heard_.clear();
  for (int command : {800, 801, 802, 40200})
    EXPECT_EQ(SendMessageW(main_, WM_COMMAND, command, reinterpret_cast<LPARAM>(toolbar_)), 0);
  SendMessageW(main_, WM_COMMAND, 800, 0);  // not from the toolbar
  EXPECT_EQ(heard_, (std::vector<Heard>{{WM_COMMAND, 0, 40200}, {WM_COMMAND, 0, 800}}));
}

}  // namespace
}  // namespace zel::plugintest
