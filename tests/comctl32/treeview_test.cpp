// The tree view: items under items in the order asked for, and the caret moved by a
// person's click or by the program, with the notifications Windows sends the parent.
#include <cstring>

#include "../user32/desktop_fixture.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"
#include "zel/desktop.h"

namespace {

using namespace zel::user32test;

struct Heard {
  UINT code;
  UINT action;
  HTREEITEM oldItem, newItem;
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> gHeard;
bool gRefuse = false;  // the parent refuses selection changes

LRESULT CALLBACK TreeParent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
    gHeard.push_back({nm->hdr.code, nm->action, nm->itemOld.hItem, nm->itemNew.hItem});
    return nm->hdr.code == TVN_SELCHANGINGW && gRefuse;
  }
  return RecordingProc(hwnd, message, wParam, lParam);
}

class TreeView : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    HWND parent = Make(u"folders", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    MoveWindow(parent, 0, 0, 400, 300, FALSE);
    SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TreeParent));
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0,
                            200, 250, parent, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    ASSERT_NE(tree_, nullptr);
    gHeard.clear();
    gRefuse = false;
  }
  HTREEITEM Add(HTREEITEM parent, HTREEITEM after, const char16_t* text, LPARAM param = 0) {
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<LPWSTR>(text);
    in.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  }
  // A thin wrapper over TVM_GETNEXTITEM; for TVGN_ROOT and TVGN_CARET the item argument is left
  // null.
  HTREEITEM Get(UINT which, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(item)));
  }
  std::u16string Text(HTREEITEM item) {
    char16_t text[64] = {};
    // The aggregate fills mask, hItem, state, stateMask, pszText and cchTextMax in that order, so
    // at most 63 characters plus the terminator come back.
    TVITEMW get{TVIF_TEXT, item, 0, 0, text, 64};
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    return text;
  }
  // The texts of an item's children (null: the roots), in order.
  std::vector<std::u16string> Children(HTREEITEM item) {
    std::vector<std::u16string> out;
    // TVGN_CHILD with a null item yields the first root, which is how Children(nullptr) lists the
    // top level.
    for (HTREEITEM c = Get(TVGN_CHILD, item); c; c = Get(TVGN_NEXT, c)) out.push_back(Text(c));
    return out;
  }
  // Clicks the middle of an item's label as a person would.
  void ClickOn(HTREEITEM item) {
    RECT r;
    // TVM_GETITEMRECT takes the item handle in the first bytes of the RECT on input; wParam TRUE
    // asks for the label's rectangle only.
    std::memcpy(&r, &item, sizeof item);
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    // The click goes through desktop input, and the loop below dispatches what it posted, so the
    // caret and notifications are settled when this returns.
    ASSERT_EQ(zel::desktop::Click(tree_, {(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                  zel::desktop::Button::kLeft, 0),
              zel::desktop::InputResult::kDone);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  HWND tree_ = nullptr;
};

TEST_F(TreeView, ItemsGoWhereTheyAreInserted) {
  HTREEITEM inbox = Add(TVI_ROOT, TVI_LAST, u"Inbox", 1);
  HTREEITEM outbox = Add(TVI_ROOT, TVI_LAST, u"Outbox");
  HTREEITEM deleted = Add(TVI_ROOT, TVI_FIRST, u"Deleted");
  // Each TVI_SORT insert is placed by its text, so after these four the order is Alpha, Beta,
  // news, work whatever order they were added in.
  for (const char16_t* name : {u"work", u"Alpha", u"news", u"Beta"}) Add(inbox, TVI_SORT, name);
  // The third child in sorted order is news.
  HTREEITEM news = Get(TVGN_NEXT, Get(TVGN_NEXT, Get(TVGN_CHILD, inbox)));
  // Inserting after a sibling handle puts the item right behind it, between news and work.
  Add(inbox, news, u"after news");
  // Outbox is not a child of inbox, so it cannot serve as the insert-after sibling and the insert
  // fails.
  EXPECT_EQ(Add(inbox, outbox, u"not a sibling"), nullptr);
  // An arbitrary value that is no item in this tree, used as a parent.
  EXPECT_EQ(Add(reinterpret_cast<HTREEITEM>(0x7777), TVI_LAST, u"no parent"), nullptr);

  EXPECT_EQ(Children(nullptr), (std::vector<std::u16string>{u"Deleted", u"Inbox", u"Outbox"}));
  EXPECT_EQ(Children(inbox),
            (std::vector<std::u16string>{u"Alpha", u"Beta", u"news", u"after news", u"work"}));
  EXPECT_EQ(Get(TVGN_ROOT), deleted);
  EXPECT_EQ(Get(TVGN_PREVIOUS, outbox), inbox);
  EXPECT_EQ(Get(TVGN_PARENT, news), inbox);
  EXPECT_EQ(Get(TVGN_PARENT, inbox), nullptr);
  EXPECT_EQ(Get(TVGN_CARET), nullptr);
  // Three roots, four sorted children and "after news" make 8.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 8);

  // The initializer sets mask, hItem, a zero state and a stateMask of TVIS_EXPANDED.
  TVITEMW get{TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE, inbox, 0, TVIS_EXPANDED};
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(get.lParam, 1);
  // cChildren reports 1 for an item with children, not their number, which is five here.
  EXPECT_EQ(get.cChildren, 1);
  EXPECT_EQ(get.state, 0u);

  // Deleting an item takes what is under it, and the parent hears of each.
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(inbox)));
  // Removing inbox and its five children leaves 8 − 6 = 2: Deleted and Outbox.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 2);
  // Six deletions are reported: the five children and inbox. Inbox itself comes last, after what
  // was under it.
  EXPECT_EQ(gHeard.size(), 6u);
  EXPECT_EQ(gHeard.back(), (Heard{TVN_DELETEITEMW, 0, inbox, nullptr}));
  // news went with its parent, so its old handle no longer reads.
  TVITEMW gone{TVIF_TEXT, news};
  EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&gone)));
}

TEST_F(TreeView, CaretMovesByClickAndByProgram) {
  HTREEITEM inbox = Add(TVI_ROOT, TVI_LAST, u"Inbox");
  HTREEITEM work = Add(inbox, TVI_LAST, u"work");
  HTREEITEM outbox = Add(TVI_ROOT, TVI_LAST, u"Outbox");

  // Nothing was selected before, so both notifications carry a null old item.
  ClickOn(outbox);
  EXPECT_EQ(Get(TVGN_CARET), outbox);
  EXPECT_EQ(GetFocus(), tree_);
  EXPECT_EQ(gHeard, (std::vector<Heard>{{TVN_SELCHANGINGW, TVC_BYMOUSE, nullptr, outbox},
                                        {TVN_SELCHANGEDW, TVC_BYMOUSE, nullptr, outbox}}));

  // Selecting a hidden item opens its parent first (the first expansion is told).
  gHeard.clear();
  // Selecting by message reports TVC_UNKNOWN, and the expansion of work's parent is told between
  // the changing and changed notifications.
  EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(work)));
  EXPECT_EQ(gHeard, (std::vector<Heard>{{TVN_SELCHANGINGW, TVC_UNKNOWN, outbox, work},
                                        {TVN_ITEMEXPANDINGW, TVE_EXPAND, nullptr, inbox},
                                        {TVN_ITEMEXPANDEDW, TVE_EXPAND, nullptr, inbox},
                                        {TVN_SELCHANGEDW, TVC_UNKNOWN, outbox, work}}));
  EXPECT_EQ(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(work), TVIS_SELECTED), TVIS_SELECTED);
  EXPECT_EQ(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(outbox), TVIS_SELECTED), 0);

  std::string json;
  ASSERT_TRUE(zel::desktop::WriteControlState(tree_, json));
  // Rows are 18 pixels tall: Inbox spans 0–18, work 18–36 and Outbox 36–54. The child's label
  // starts further right, at 41 against 22.
  EXPECT_EQ(json, R"("kind":"treeview","items":[)"
                  R"({"text":"Inbox","selected":false,"expanded":true,"rect":[22,0,65,18],"children":[)"
                  R"({"text":"work","selected":true,"expanded":false,"rect":[41,18,77,36],"children":[]}]},)"
                  R"({"text":"Outbox","selected":false,"expanded":false,"rect":[22,36,72,54],"children":[]}],)"
                  R"("caret":"work")");

  // A parent that refuses keeps the caret where it is, by click or by program.
  gRefuse = true;
  // Refusing TVN_SELCHANGINGW cancels the mouse selection too, while ClickOn still asserts that
  // the input itself went through.
  ClickOn(inbox);
  // TVM_SELECTITEM answers FALSE when the parent cancels.
  EXPECT_FALSE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(outbox)));
  EXPECT_EQ(Get(TVGN_CARET), work);
  gRefuse = false;

  // Collapsed again, the child has no place on the screen and the caret comes up to its
  // parent.
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(inbox)));
  RECT r;
  std::memcpy(&r, &work, sizeof work);
  EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(Get(TVGN_NEXTVISIBLE, inbox), outbox);
  EXPECT_EQ(Get(TVGN_CARET), inbox);

  // The keys a person moves the caret with.
  struct Press {
    UINT key;
    HTREEITEM caret;
  };
  // Traced from the caret on a collapsed inbox: Down goes to outbox; Left on a childless root
  // stays; Up goes back to inbox; Right expands inbox without moving; Right again enters work;
  // Left on a leaf goes to its parent; Left on the expanded inbox collapses it and stays.
  for (const Press& p : {Press{VK_DOWN, outbox}, Press{VK_LEFT, outbox}, Press{VK_UP, inbox}, Press{VK_RIGHT, inbox},
                         Press{VK_RIGHT, work}, Press{VK_LEFT, inbox}, Press{VK_LEFT, inbox}}) {
    gHeard.clear();
    zel::desktop::Key(tree_, p.key, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(Get(TVGN_CARET), p.caret) << "key " << p.key;
    // Every selection change made by a key must report TVC_BYKEYBOARD, whichever key caused it.
    for (const Heard& h : gHeard)
      if (h.code == TVN_SELCHANGEDW) EXPECT_EQ(h.action, static_cast<UINT>(TVC_BYKEYBOARD));
  }
  EXPECT_EQ(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(inbox), TVIS_EXPANDED), 0);
}

}  // namespace
