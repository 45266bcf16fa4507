// The list view: rows with texts and states, and selection by a person's clicks (through
// the input queue, with Ctrl and Shift) with the notifications Windows sends the parent.
#include <set>

#include "../user32/desktop_fixture.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"
#include "zel/desktop.h"

namespace {

using namespace zel::user32test;
using zel::desktop::Button;
using zel::desktop::Click;

struct Change {
  UINT code;
  int item;
  UINT oldState, newState;
  bool operator==(const Change&) const = default;
};

std::vector<Change> gChanges;
int gRefused = -1;  // the row whose changes the parent refuses

LRESULT CALLBACK ListParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
    gChanges.push_back({nm->hdr.code, nm->iItem, nm->uOldState, nm->uNewState});
    return nm->hdr.code == LVN_ITEMCHANGING && nm->iItem == gRefused;
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

class ListView : public DesktopTest {
 protected:
  HWND MakeList(DWORD style, int rows) {
    parent_ = Make(u"mail", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    MoveWindow(parent_, 0, 0, 400, 300, FALSE);
    SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListParent));
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT | style, 0, 0, 300, 200,
                                parent_, reinterpret_cast<HMENU>(5), nullptr, nullptr);
    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 150, const_cast<LPWSTR>(u"Subject")};
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = const_cast<LPWSTR>(u"From");
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < rows; ++i) {
      std::u16string text = u"message " + std::u16string(1, static_cast<char16_t>(u'0' + i));
      LVITEMW item{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, text.data()};
      item.lParam = 100 + i;
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    gChanges.clear();
    gRefused = -1;
    return list;
  }
  // Clicks the middle of a row (or below the last one) as a person would.
  static void ClickRow(HWND list, int row, uint32_t modifiers = 0) {
    RECT r{LVIR_BOUNDS};
    if (!SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r))) FAIL();
    int height = r.bottom - r.top;
    ASSERT_EQ(Click(list, {20, r.top + row * height + height / 2}, Button::kLeft, modifiers),
              zel::desktop::InputResult::kDone);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  static std::set<int> Selected(HWND list) {
    std::set<int> out;
    for (int i = -1; (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) != -1;) out.insert(i);
    EXPECT_EQ(static_cast<size_t>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0)), out.size());
    return out;
  }
  static int Focused(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED)); }
  HWND parent_ = nullptr;
};

TEST_F(ListView, ClicksSelectAsInWindows) {
  HWND list = MakeList(0, 5);
  struct Step {
    int row;  // 7: below the rows
    uint32_t modifiers;
    std::set<int> selected;
    int focused;
  };
  using zel::desktop::kControl, zel::desktop::kShift;
  const Step steps[] = {
      {1, 0, {1}, 1},
      {3, kControl, {1, 3}, 3},
      {4, kShift, {3, 4}, 4},  // the run from the last plain or Ctrl click
      {3, kControl, {4}, 3},
      {0, kControl | kShift, {0, 1, 2, 3, 4}, 0},
      {7, 0, {}, 0},  // empty space clears the selection; the focus stays
      {2, 0, {2}, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "row " << s.row << " modifiers " << s.modifiers);
    ClickRow(list, s.row, s.modifiers);
    EXPECT_EQ(Selected(list), s.selected);
    EXPECT_EQ(Focused(list), s.focused);
  }
  EXPECT_EQ(GetFocus(), list);

  // What the parent hears of a plain click moving the selection from row 2 to row 4, in
  // Windows' order: the old row loses its selection, then its focus, then the new row
  // gains both, each change asked before it is made.
  gChanges.clear();
  ClickRow(list, 4);
  const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
  EXPECT_EQ(gChanges, (std::vector<Change>{{LVN_ITEMCHANGING, 2, both, LVIS_FOCUSED},
                                           {LVN_ITEMCHANGED, 2, both, LVIS_FOCUSED},
                                           {LVN_ITEMCHANGING, 2, LVIS_FOCUSED, 0},
                                           {LVN_ITEMCHANGED, 2, LVIS_FOCUSED, 0},
                                           {LVN_ITEMCHANGING, 4, 0, both},
                                           {LVN_ITEMCHANGED, 4, 0, both}}));

  // A parent that refuses the change keeps the row as it was.
  gRefused = 1;
  ClickRow(list, 1);
  EXPECT_EQ(Selected(list), std::set<int>{});
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED), 0);
  LVITEMW select{0, 0, 0, LVIS_SELECTED, LVIS_SELECTED};
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select)));
}

TEST_F(ListView, SingleSelectionKeepsOneRow) {
  HWND list = MakeList(LVS_SINGLESEL, 4);
  ClickRow(list, 0);
  ClickRow(list, 2, zel::desktop::kControl);
  EXPECT_EQ(Selected(list), std::set<int>{2});
  ClickRow(list, 3, zel::desktop::kShift);
  EXPECT_EQ(Selected(list), std::set<int>{3});
  LVITEMW select{0, 0, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED};
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select)));
  EXPECT_EQ(Selected(list), std::set<int>{1});
  EXPECT_EQ(Focused(list), 1);
  // Every row at once: the selection cannot be given to all, but it can be taken from all.
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&select)));
  EXPECT_EQ(Selected(list), std::set<int>{1});
  select.state = 0;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&select));
  EXPECT_EQ(Selected(list), std::set<int>{});
  EXPECT_EQ(Focused(list), -1);

  // The keys a person moves the selection with.
  for (auto [key, row] : {std::pair{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 3}, {VK_UP, 2}, {VK_HOME, 0}}) {
    zel::desktop::Key(list, key, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(Selected(list), std::set<int>{row}) << "key " << key;
    EXPECT_EQ(Focused(list), row);
  }
}

TEST_F(ListView, RowsKeepTheirTextsStatesAndPlaces) {
  HWND list = MakeList(0, 3);
  auto send = [&](UINT m, WPARAM w, const void* l) { return SendMessageW(list, m, w, reinterpret_cast<LPARAM>(l)); };
  EXPECT_EQ(send(LVM_GETITEMCOUNT, 0, nullptr), 3);
  LVITEMW sub{0, 0, 1, 0, 0, const_cast<LPWSTR>(u"alice@example.com")};
  EXPECT_TRUE(send(LVM_SETITEMTEXTW, 1, &sub));
  char16_t text[8];
  LVITEMW get{0, 0, 1, 0, 0, text, 8};
  EXPECT_EQ(send(LVM_GETITEMTEXTW, 1, &get), 7);  // cut to the buffer
  EXPECT_EQ(std::u16string(text), u"alice@e");
  get.iSubItem = 0;
  EXPECT_EQ(send(LVM_GETITEMTEXTW, 2, &get), 7);
  EXPECT_EQ(std::u16string(text), u"message");

  // Every row at once: each changed row is told; then the next-item walk by state.
  LVITEMW selectAll{0, 0, 0, LVIS_SELECTED, LVIS_SELECTED};
  EXPECT_TRUE(send(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), &selectAll));
  EXPECT_EQ(std::count_if(gChanges.begin(), gChanges.end(), [](auto& c) { return c.code == LVN_ITEMCHANGED; }), 3);
  EXPECT_EQ(Selected(list), (std::set<int>{0, 1, 2}));
  EXPECT_EQ(send(LVM_GETITEMSTATE, 1, reinterpret_cast<void*>(LVIS_SELECTED | LVIS_FOCUSED)), LVIS_SELECTED);
  EXPECT_EQ(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), reinterpret_cast<void*>(LVNI_ALL)), 0);
  EXPECT_EQ(send(LVM_GETNEXTITEM, 2, reinterpret_cast<void*>(LVNI_ALL)), -1);
  EXPECT_EQ(send(LVM_GETNEXTITEM, 2, reinterpret_cast<void*>(LVNI_SELECTED | LVNI_ABOVE)), 1);

  RECT first{LVIR_BOUNDS}, second{LVIR_BOUNDS}, label{LVIR_LABEL};
  ASSERT_TRUE(send(LVM_GETITEMRECT, 0, &first));
  ASSERT_TRUE(send(LVM_GETITEMRECT, 1, &second));
  ASSERT_TRUE(send(LVM_GETITEMRECT, 1, &label));
  EXPECT_EQ(second.top, first.bottom);
  EXPECT_EQ(first.right, 300);  // both columns
  EXPECT_EQ(label.right, 150);  // the first column
  RECT none{LVIR_BOUNDS};
  EXPECT_FALSE(send(LVM_GETITEMRECT, 3, &none));

  // A row inserted before the others moves them down, states and all.
  LVITEMW first_{LVIF_TEXT | LVIF_PARAM, 0, 0, 0, 0, const_cast<LPWSTR>(u"new")};
  first_.lParam = 7;
  EXPECT_EQ(send(LVM_INSERTITEMW, 0, &first_), 0);
  EXPECT_EQ(Selected(list), (std::set<int>{1, 2, 3}));
  LVITEMW param{LVIF_PARAM, 2};
  ASSERT_TRUE(send(LVM_GETITEMW, 0, &param));
  EXPECT_EQ(param.lParam, 101);

  gChanges.clear();
  EXPECT_TRUE(send(LVM_DELETEITEM, 0, nullptr));
  EXPECT_EQ(gChanges, (std::vector<Change>{{LVN_DELETEITEM, 0, 0, 0}}));
  std::string json;
  ASSERT_TRUE(zel::desktop::WriteControlState(list, json));
  EXPECT_EQ(json,
            R"("kind":"listview","columns":["Subject","From"],"rows":[)"
            R"({"texts":["message 0",""],"state":2,"rect":[0,24,300,43]},)"
            R"({"texts":["message 1","alice@example.com"],"state":2,"rect":[0,43,300,62]},)"
            R"({"texts":["message 2",""],"state":2,"rect":[0,62,300,81]}],"focused":-1)");
  gChanges.clear();
  EXPECT_TRUE(send(LVM_DELETEALLITEMS, 0, nullptr));
  EXPECT_EQ(send(LVM_GETITEMCOUNT, 0, nullptr), 0);
  EXPECT_EQ(gChanges.size(), 4u);  // LVN_DELETEALLITEMS, then each row
  EXPECT_EQ(gChanges.front().code, LVN_DELETEALLITEMS);
}

}  // namespace
