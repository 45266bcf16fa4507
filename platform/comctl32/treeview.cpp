// "SysTreeView32": items under items. The items that show (roots, and the children of
// expanded items) are laid out one per row, each level indented; the caret item is the
// selected one. Changing it asks the parent (TVN_SELCHANGINGW, which may refuse) and tells
// it (TVN_SELCHANGEDW), saying whether a person's click (TVC_BYMOUSE) or a program
// (TVC_UNKNOWN) made the change.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "user32/classes.h"
#include "user32/controls.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"
#include "zel/text.h"

namespace zel::desktop {
namespace {

// Keeps every item in a map keyed by a handle number, with each item holding its parent and its
// ordered children, and the root level in its own list. Layout is never stored: Lines flattens the
// items that show into rows, and hit tests, rectangles and keyboard moves are all worked out from
// a row's index and depth. Select and Expand notify the parent and look the item up again
// afterwards, since the parent may delete it while it answers. TreeProc routes messages to these
// helpers, and WriteTreeState turns the tree into JSON. Each row is a fixed 18 pixels high.
constexpr int kRowHeight = 18;
constexpr int kDefaultIndent = 19;
constexpr int kCharWidth = 7;  // an average character of the default font, for label widths
// A label is as wide as its text at kCharWidth per character, plus this padding on each side: a
// 5-character label is 5*7 + 2*4 = 43 pixels.
constexpr int kLabelPadding = 4;

using Handle = uintptr_t;

// One node of the tree; the order of `kids` is the order in which the children show.
struct Item {
  std::u16string text;
  bool askParent = false;  // LPSTR_TEXTCALLBACKW
  UINT state = 0;
  LPARAM lParam = 0;
  int image = 0, selectedImage = 0;
  // Read only when childrenGiven is set; otherwise HasChildren and GetItem go by whether `kids` is
  // empty.
  int children = 0;
  bool childrenGiven = false;  // cChildren given (TVIF_CHILDREN) rather than counted
  // 0 for a root-level item, whose siblings are then TreeState::roots.
  Handle parent = 0;
  std::vector<Handle> kids;
};

// Handles come from `next`, which starts at 1 and only grows, so a deleted item's handle is never
// given out again and 0 can mean "no item" (as for caret).
struct TreeState {
  std::unordered_map<Handle, std::unique_ptr<Item>> items;
  std::vector<Handle> roots;
  Handle caret = 0;
  Handle next = 1;
  int indent = kDefaultIndent;
};

// Created on first use and never destroyed.
ControlTable<TreeState>& Trees() {
  static auto* table = new ControlTable<TreeState>;
  return *table;
}

// An HTREEITEM here is just the handle number, so the special values TVI_ROOT, TVI_FIRST and the
// rest arrive as plain numbers and have to be compared before they are looked up.
HTREEITEM ToTree(Handle h) { return reinterpret_cast<HTREEITEM>(h); }
Handle FromTree(HTREEITEM h) { return reinterpret_cast<Handle>(h); }

// Null for 0 or for a handle already deleted; code that has sent a notification calls it again
// rather than keeping an old pointer.
Item* Find(TreeState& s, Handle h) {
  auto it = s.items.find(h);
  return it == s.items.end() ? nullptr : it->second.get();
}

// Expects `parent` to be 0 or an item that exists; the callers check this first.
std::vector<Handle>& SiblingsOf(TreeState& s, Handle parent) { return parent ? s.items[parent]->kids : s.roots; }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// A callback item is never cached: the parent is asked again with TVN_GETDISPINFOW each time, so
// the text and the label width may change from one call to the next.
std::u16string TextOf(HWND hwnd, TreeState& s, Handle h) {
  Item* item = Find(s, h);
  if (!item) return {};
  if (!item->askParent) return item->text;
  NMTVDISPINFOW info{};
  info.item.hItem = ToTree(h);
  info.item.lParam = item->lParam;
  return TextFromParent(hwnd, info, TVN_GETDISPINFOW);
}

// ---- layout -----------------------------------------------------------------------------

struct Line {
  Handle item;
  int depth;
};

// Depth-first and in order, so a child comes right after its parent and before the parent's next
// sibling; the children of a collapsed item are skipped, however deep they go.
void AddLines(TreeState& s, const std::vector<Handle>& level, int depth, std::vector<Line>& out) {
  for (Handle h : level) {
    out.push_back({h, depth});
    Item* item = Find(s, h);
    if (item->state & TVIS_EXPANDED) AddLines(s, item->kids, depth + 1, out);
  }
}

// The items that show, top to bottom.
std::vector<Line> Lines(TreeState& s) {
  std::vector<Line> lines;
  AddLines(s, s.roots, 0, lines);
  return lines;
}

// With TVS_LINESATROOT even roots are indented one level. Example: depth 1, that style, indent 19
// gives (1 + 1) * 19 + 3 = 41.
int LabelLeft(HWND hwnd, const TreeState& s, int depth) {
  int levels = depth + ((StyleOf(hwnd) & TVS_LINESATROOT) ? 1 : 0);
  return levels * s.indent + 3;
}

// Row 0 always starts at the top of the client area; row 2 spans y 36 to 54 across the whole
// width.
RECT LineRect(HWND hwnd, int row) {
  RECT client;
  GetClientRect(hwnd, &client);
  return {0, row * kRowHeight, client.right, (row + 1) * kRowHeight};
}

RECT LabelRect(HWND hwnd, TreeState& s, const Line& line, int row) {
  RECT r = LineRect(hwnd, row);
  r.left = LabelLeft(hwnd, s, line.depth);
  r.right = r.left + static_cast<LONG>(TextOf(hwnd, s, line.item).size()) * kCharWidth + 2 * kLabelPadding;
  return r;
}

// -1 when the item is not among the lines, for instance when it sits under a collapsed ancestor.
int RowOf(const std::vector<Line>& lines, Handle h) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].item == h) return static_cast<int>(i);
  return -1;
}

// A given cChildren wins over the real children, so an item set to 1 gets a button before any
// child is inserted, and one set to 0 gets none even if it has children.
bool HasChildren(const Item& item) { return item.childrenGiven ? item.children != 0 : !item.kids.empty(); }

// What lies under a point: the item and where on its line (TVHT_*).
std::pair<Handle, UINT> HitTest(HWND hwnd, TreeState& s, POINT p) {
  // The checks run in order: above, left, right, then by row. A point with a negative x and a
  // negative y counts as TVHT_ABOVE.
  RECT client;
  GetClientRect(hwnd, &client);
  if (p.y < 0) return {0, TVHT_ABOVE};
  if (p.x < 0) return {0, TVHT_TOLEFT};
  if (p.x >= client.right) return {0, TVHT_TORIGHT};
  auto lines = Lines(s);
  // Example: y = 40 is row 2. Past the last line, a point still inside the client area is
  // TVHT_NOWHERE, and one at or below the bottom is TVHT_BELOW.
  int row = p.y / kRowHeight;
  if (row >= static_cast<int>(lines.size())) return {0, p.y >= client.bottom ? TVHT_BELOW : TVHT_NOWHERE};
  RECT label = LabelRect(hwnd, s, lines[row], row);
  Handle h = lines[row].item;
  if (p.x >= label.left && p.x < label.right) return {h, TVHT_ONITEMLABEL};
  if (p.x >= label.right) return {h, TVHT_ONITEMRIGHT};
  // The button zone is the one indent-wide strip just left of the label, and it counts only for an
  // item that has children and a toolbar with TVS_HASBUTTONS; anything further left is indent.
  if (p.x >= label.left - s.indent && (StyleOf(hwnd) & TVS_HASBUTTONS) && HasChildren(*Find(s, h)))
    return {h, TVHT_ONITEMBUTTON};
  return {h, TVHT_ONITEMINDENT};
}

// ---- changes ----------------------------------------------------------------------------

TVITEMW Describe(TreeState& s, Handle h) {
  // An unknown handle, or 0, gives an all-zero TVITEMW, so a notification about "no item" carries
  // a null hItem.
  TVITEMW out{};
  if (Item* item = Find(s, h)) {
    out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    out.hItem = ToTree(h);
    out.state = item->state;
    out.stateMask = ~0u;
    out.lParam = item->lParam;
  }
  return out;
}

// Declared ahead because Expand and Select call each other.
bool Select(HWND hwnd, TreeState& s, Handle h, UINT action);

// Expands or collapses (TVE_*); a person's click always tells the parent, TVM_EXPAND only
// the first time an item expands, as Windows does.
bool Expand(HWND hwnd, TreeState& s, Handle h, UINT how, bool byPerson) {
  Item* item = Find(s, h);
  if (!item) return false;
  // TVE_TOGGLE is TVE_EXPAND | TVE_COLLAPSE, so this keeps just the action bits, and 3 toggles.
  how &= TVE_TOGGLE;
  bool expanded = item->state & TVIS_EXPANDED;
  bool expand = how == TVE_TOGGLE ? !expanded : how == TVE_EXPAND;
  if (!how) return false;
  // Already in the state asked for: success, and nothing is sent.
  if (expand == expanded) return true;
  if (!HasChildren(*item)) return false;
  // TVIS_EXPANDEDONCE is set on the first expansion and not cleared here, so later expansions by a
  // program stay silent.
  bool tell = byPerson || (expand && !(item->state & TVIS_EXPANDEDONCE));
  UINT action = expand ? TVE_EXPAND : TVE_COLLAPSE;
  if (tell) {
    NMTREEVIEWW nm{};
    nm.action = action;
    nm.itemNew = Describe(s, h);
    // A nonzero answer to TVN_ITEMEXPANDINGW vetoes the change.
    if (NotifyParent(hwnd, nm.hdr, TVN_ITEMEXPANDINGW)) return false;
    if (!(item = Find(s, h))) return false;
  }
  item->state = expand ? (item->state | TVIS_EXPANDED | TVIS_EXPANDEDONCE) : (item->state & ~TVIS_EXPANDED);
  if (tell) {
    NMTREEVIEWW nm{};
    nm.action = action;
    // Taken after the change, so the parent sees the new TVIS_EXPANDED state.
    nm.itemNew = Describe(s, h);
    NotifyParent(hwnd, nm.hdr, TVN_ITEMEXPANDEDW);
  }
  // The caret does not stay out of sight: it comes up to the item that closed over it.
  if (!expand && Find(s, h)) {
    // Only strict descendants of the collapsed item move the caret, since the test is on
    // `up->parent`; a caret on the item itself stays put.
    for (Item* up = Find(s, s.caret); up && up->parent; up = Find(s, up->parent))
      if (up->parent == h) return Select(hwnd, s, h, TVC_UNKNOWN), true;
  }
  return true;
}

// Moves the caret to an item (0: none), opening its ancestors so that it shows.
bool Select(HWND hwnd, TreeState& s, Handle h, UINT action) {
  // Handle 0 is allowed and clears the caret.
  if (h && !Find(s, h)) return false;
  // Moving to the current caret sends nothing.
  if (h == s.caret) return true;
  NMTREEVIEWW nm{};
  nm.action = action;
  nm.itemOld = Describe(s, s.caret);
  nm.itemNew = Describe(s, h);
  // A nonzero answer to TVN_SELCHANGINGW keeps the old caret; the new item is then checked again,
  // since the parent may have deleted it.
  if (NotifyParent(hwnd, nm.hdr, TVN_SELCHANGINGW)) return false;
  if (h && !Find(s, h)) return false;
  // Ancestors are opened through Expand without byPerson, so the parent hears only of the first
  // expansion of each.
  for (Handle up = h ? Find(s, h)->parent : 0; up; up = Find(s, up)->parent) Expand(hwnd, s, up, TVE_EXPAND, false);
  Handle old = s.caret;
  // TVIS_SELECTED lives only on the caret item; Insert and SetItem strip it from what callers
  // pass.
  if (Item* was = Find(s, old)) was->state &= ~TVIS_SELECTED;
  if (Item* now = Find(s, h)) now->state |= TVIS_SELECTED;
  s.caret = h;
  // Cleared so that nothing from the TVN_SELCHANGINGW exchange carries into TVN_SELCHANGEDW.
  nm = {};
  nm.action = action;
  nm.itemOld = Describe(s, old);
  nm.itemNew = Describe(s, h);
  NotifyParent(hwnd, nm.hdr, TVN_SELCHANGEDW);
  return true;
}

// Compares character by character after UpperCase, and a prefix sorts first: "ab" comes before
// "Abc", and "ABC" versus "abc" is not "before" either way.
bool Before(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperCase(a[i]), y = UpperCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

HTREEITEM Insert(HWND hwnd, TreeState& s, const TVINSERTSTRUCTW* in) {
  if (!in) return nullptr;
  // A null hParent gives handle 0 too, so it also inserts at the root.
  Handle parent = in->hParent == TVI_ROOT ? 0 : FromTree(in->hParent);
  if (parent && !Find(s, parent)) return nullptr;
  auto item = std::make_unique<Item>();
  const TVITEMW& given = in->item;
  if (given.mask & TVIF_TEXT) {
    item->askParent = given.pszText == LPSTR_TEXTCALLBACKW;
    if (given.pszText && !item->askParent) item->text = given.pszText;
  }
  if (given.mask & TVIF_PARAM) item->lParam = given.lParam;
  if (given.mask & TVIF_STATE) item->state = given.state & given.stateMask & ~TVIS_SELECTED;
  if (given.mask & TVIF_IMAGE) item->image = given.iImage;
  if (given.mask & TVIF_SELECTEDIMAGE) item->selectedImage = given.iSelectedImage;
  if (given.mask & TVIF_CHILDREN) {
    item->children = given.cChildren;
    item->childrenGiven = true;
  }
  item->parent = parent;
  auto& siblings = SiblingsOf(s, parent);
  auto at = siblings.end();
  if (in->hInsertAfter == TVI_FIRST) {
    at = siblings.begin();
  } else if (in->hInsertAfter == TVI_SORT) {
    // The new item goes before the first sibling whose text sorts after it, so equal texts keep
    // their insertion order. Stored text is used, so callback items compare as empty text.
    at = std::find_if(siblings.begin(), siblings.end(),
                      [&](Handle h) { return Before(item->text, Find(s, h)->text); });
  } else if (in->hInsertAfter != TVI_LAST && in->hInsertAfter) {
    at = std::find(siblings.begin(), siblings.end(), FromTree(in->hInsertAfter));
    // An hInsertAfter that is not among the siblings fails before a handle is taken, so `next`
    // does not advance.
    if (at == siblings.end()) return nullptr;
    ++at;
  }
  Handle h = s.next++;
  siblings.insert(at, h);
  s.items.emplace(h, std::move(item));
  return ToTree(h);
}

// Deletes an item and everything under it, telling the parent of each (TVN_DELETEITEMW).
void Delete(HWND hwnd, TreeState& s, Handle h) {
  // Children go first, last to first, each notified before its parent. The item is looked up again
  // after each notification, since the parent may already have deleted it.
  Item* item = Find(s, h);
  if (!item) return;
  while (!item->kids.empty()) {
    Delete(hwnd, s, item->kids.back());
    if (!(item = Find(s, h))) return;
  }
  NMTREEVIEWW nm{};
  nm.itemOld = Describe(s, h);
  NotifyParent(hwnd, nm.hdr, TVN_DELETEITEMW);
  if (!(item = Find(s, h))) return;
  auto& siblings = SiblingsOf(s, item->parent);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  // The caret is cleared without TVN_SELCHANGEDW.
  if (s.caret == h) s.caret = 0;
  s.items.erase(h);
}

HTREEITEM Next(TreeState& s, UINT which, Handle h) {
  Item* item = Find(s, h);
  // Step through the item's own sibling list: step -1 from the first sibling gives index -1 and so
  // 0.
  auto sibling = [&](int step) -> Handle {
    if (!item) return 0;
    auto& siblings = SiblingsOf(s, item->parent);
    auto at = std::find(siblings.begin(), siblings.end(), h) - siblings.begin() + step;
    return at >= 0 && at < static_cast<long>(siblings.size()) ? siblings[at] : 0;
  };
  auto visible = [&](int step) -> Handle {
    auto lines = Lines(s);
    int row = RowOf(lines, h);
    if (row < 0) return 0;
    row += step;
    return row >= 0 && row < static_cast<int>(lines.size()) ? lines[row].item : 0;
  };
  switch (which) {
    case TVGN_ROOT:
    // Rows always start at the first root, so the first visible item is the first root.
    case TVGN_FIRSTVISIBLE:
      return ToTree(s.roots.empty() ? 0 : s.roots.front());
    case TVGN_CHILD:
      // A null handle or TVI_ROOT asks for the children of the root, which are the roots.
      if (!h || h == FromTree(TVI_ROOT)) return ToTree(s.roots.empty() ? 0 : s.roots.front());
      return ToTree(item && !item->kids.empty() ? item->kids.front() : 0);
    case TVGN_NEXT:
      return ToTree(sibling(1));
    case TVGN_PREVIOUS:
      return ToTree(sibling(-1));
    case TVGN_PARENT:
      return ToTree(item ? item->parent : 0);
    case TVGN_CARET:
      return ToTree(s.caret);
    case TVGN_NEXTVISIBLE:
      return ToTree(visible(1));
    case TVGN_PREVIOUSVISIBLE:
      return ToTree(visible(-1));
    case TVGN_LASTVISIBLE: {
      auto lines = Lines(s);
      return ToTree(lines.empty() ? 0 : lines.back().item);
    }
  }
  // Any other TVGN code gives null.
  return nullptr;
}

bool GetItem(HWND hwnd, TreeState& s, TVITEMW* out) {
  if (!out) return false;
  Handle h = FromTree(out->hItem);
  Item* item = Find(s, h);
  if (!item) return false;
  // Only the bits the caller names in stateMask are reported.
  if (out->mask & TVIF_STATE) out->state = item->state & out->stateMask;
  if (out->mask & TVIF_PARAM) out->lParam = item->lParam;
  if (out->mask & TVIF_IMAGE) out->iImage = item->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selectedImage;
  // Without a given cChildren, 1 or 0 is reported depending on whether there are real children.
  if (out->mask & TVIF_CHILDREN) out->cChildren = item->childrenGiven ? item->children : !item->kids.empty();
  if (out->mask & TVIF_TEXT) CopyTextOut(TextOf(hwnd, s, h), out->pszText, out->cchTextMax);
  return true;
}

bool SetItem(HWND hwnd, TreeState& s, const TVITEMW* in) {
  if (!in) return false;
  Handle h = FromTree(in->hItem);
  Item* item = Find(s, h);
  if (!item) return false;
  if (in->mask & TVIF_TEXT) {
    item->askParent = in->pszText == LPSTR_TEXTCALLBACKW;
    // Setting LPSTR_TEXTCALLBACKW or a null pszText clears the stored text.
    item->text = in->pszText && !item->askParent ? std::u16string(in->pszText) : std::u16string();
  }
  if (in->mask & TVIF_PARAM) item->lParam = in->lParam;
  if (in->mask & TVIF_IMAGE) item->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) item->selectedImage = in->iSelectedImage;
  if (in->mask & TVIF_CHILDREN) {
    item->children = in->cChildren;
    item->childrenGiven = true;
  }
  if (in->mask & TVIF_STATE) {
    // The selection is the caret's; it moves with TVM_SELECTITEM.
    UINT mask = in->stateMask & ~TVIS_SELECTED;
    item->state = (item->state & ~mask) | (in->state & mask);
  }
  return true;
}

void Clicked(HWND hwnd, TreeState& s, POINT p) {
  // Focus moves even when the click misses every item.
  SetFocus(hwnd);
  auto [h, where] = HitTest(hwnd, s, p);
  if (!h) return;
  if (where == TVHT_ONITEMBUTTON) {
    Expand(hwnd, s, h, TVE_TOGGLE, true);
    return;
  }
  // With TVS_FULLROWSELECT a click anywhere on the row selects, except on the button, which is
  // handled above; without it only the label selects.
  if (where == TVHT_ONITEMLABEL || (StyleOf(hwnd) & TVS_FULLROWSELECT)) Select(hwnd, s, h, TVC_BYMOUSE);
}

// Up and Down move the caret along the items that show; Left collapses the caret item, or
// moves to its parent; Right expands it, or moves to its first child.
void KeyDown(HWND hwnd, TreeState& s, WPARAM key) {
  Item* caret = Find(s, s.caret);
  Handle to = 0;
  switch (key) {
    case VK_UP:
      // Up does nothing without a caret, while Down then starts at the first root.
      to = caret ? FromTree(Next(s, TVGN_PREVIOUSVISIBLE, s.caret)) : 0;
      break;
    case VK_DOWN:
      to = caret ? FromTree(Next(s, TVGN_NEXTVISIBLE, s.caret)) : (s.roots.empty() ? 0 : s.roots.front());
      break;
    case VK_HOME:
      to = s.roots.empty() ? 0 : s.roots.front();
      break;
    case VK_END:
      to = FromTree(Next(s, TVGN_LASTVISIBLE, 0));
      break;
    case VK_LEFT:
      if (!caret) return;
      // Left and Right pass byPerson, so the parent always hears of the expansion or collapse.
      // Left on a collapsed root gets parent 0 and does not move.
      if (caret->state & TVIS_EXPANDED) Expand(hwnd, s, s.caret, TVE_COLLAPSE, true);
      else to = caret->parent;
      break;
    case VK_RIGHT:
      if (!caret || !HasChildren(*caret)) return;
      if (!(caret->state & TVIS_EXPANDED)) Expand(hwnd, s, s.caret, TVE_EXPAND, true);
      else if (!caret->kids.empty()) to = caret->kids.front();
      break;
  }
  if (to) Select(hwnd, s, to, TVC_BYKEYBOARD);
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto state = Trees().Track(hwnd, message);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  TreeState& s = *state;
  // Most TVM messages carry the item handle in lParam; TVM_GETITEMSTATE carries it in wParam
  // instead.
  Handle target = static_cast<Handle>(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      Clicked(hwnd, s, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, s, wParam);
      return 0;
    case TVM_INSERTITEMW:
      return reinterpret_cast<LRESULT>(Insert(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM:
      // TVI_ROOT or null empties the tree, last root first; a parent deleting items in answer
      // cannot stall the loop, since it stops when roots is empty.
      if (target == FromTree(TVI_ROOT) || !target) {
        while (!s.roots.empty()) Delete(hwnd, s, s.roots.back());
        return TRUE;
      }
      if (!Find(s, target)) return FALSE;
      Delete(hwnd, s, target);
      return TRUE;
    case TVM_GETCOUNT:
      // Counts every item, shown or not.
      return static_cast<LRESULT>(s.items.size());
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(Next(s, static_cast<UINT>(wParam), target));
    case TVM_SELECTITEM:
      // Other TVGN targets, such as the drop highlight, change nothing and only report whether the
      // target is 0 or an item that exists.
      if ((wParam & 0xFF) != TVGN_CARET) return target == 0 || Find(s, target) != nullptr;
      return Select(hwnd, s, target, TVC_UNKNOWN);
    case TVM_EXPAND:
      return Expand(hwnd, s, target, static_cast<UINT>(wParam), false);
    case TVM_ENSUREVISIBLE: {
      Item* item = Find(s, target);
      if (!item) return FALSE;
      // Opening the ancestors is enough, since the rows begin at the top of the client area.
      for (Handle up = item->parent; up; up = Find(s, up)->parent) Expand(hwnd, s, up, TVE_EXPAND, false);
      return TRUE;
    }
    case TVM_GETITEMW:
      return GetItem(hwnd, s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW:
      return SetItem(hwnd, s, reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_GETITEMSTATE: {
      Item* item = Find(s, static_cast<Handle>(wParam));
      return item ? item->state & static_cast<UINT>(lParam) : 0;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      HTREEITEM asked;
      // On input the RECT holds the item's handle in its first bytes. A nonzero wParam asks for
      // the label only, otherwise the whole line.
      std::memcpy(&asked, r, sizeof asked);
      auto lines = Lines(s);
      int row = RowOf(lines, FromTree(asked));
      if (row < 0) return FALSE;
      *r = wParam ? LabelRect(hwnd, s, lines[row], row) : LineRect(hwnd, row);
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      auto [h, where] = HitTest(hwnd, s, info->pt);
      info->hItem = ToTree(h);
      info->flags = where;
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_GETVISIBLECOUNT: {
      RECT client;
      GetClientRect(hwnd, &client);
      // Counts only whole rows: a client area 100 pixels high holds 5.
      return client.bottom / kRowHeight;
    }
    case TVM_GETINDENT:
      return s.indent;
    case TVM_SETINDENT:
      // A negative indent becomes 0.
      s.indent = std::max(static_cast<int>(wParam), 0);
      return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Writes one level as a JSON array and recurses into each item's children. `lines` is worked out
// once by the caller, so every rect shows the layout as it was when writing began.
void WriteItems(HWND hwnd, TreeState& s, const std::vector<Handle>& level, const std::vector<Line>& lines,
                std::string& json) {
  json += '[';
  bool first = true;
  for (size_t i = 0; i < level.size(); ++i) {
    Item* item = Find(s, level[i]);
    if (!item) continue;
    if (!first) json += ',';
    first = false;
    json += "{\"text\":";
    AppendJsonText(json, TextOf(hwnd, s, level[i]));
    // Asking for callback text may let the parent delete the item.
    if (!(item = Find(s, level[i]))) break;  // the parent changed the tree while it answered
    json += std::string(",\"selected\":") + (level[i] == s.caret ? "true" : "false");
    json += std::string(",\"expanded\":") + ((item->state & TVIS_EXPANDED) ? "true" : "false");
    json += ",\"rect\":";
    int row = RowOf(lines, level[i]);
    // Items under a collapsed ancestor have no row and get a null rect.
    if (row < 0) json += "null";
    else AppendJsonRect(json, LabelRect(hwnd, s, lines[row], row));
    json += ",\"children\":";
    // Copied because writing the children may call the parent, which may change `kids`.
    std::vector<Handle> kids = item->kids;
    WriteItems(hwnd, s, kids, lines, json);
    json += '}';
  }
  json += ']';
}

bool WriteTreeState(HWND hwnd, std::string& json) {
  auto state = Trees().Find(hwnd);
  if (!state) return false;
  TreeState& s = *state;
  AppendJsonKey(json, "kind");
  json += "\"treeview\"";
  AppendJsonKey(json, "items");
  // Copied for the same reason, so the loop in WriteItems never runs over a vector that changes
  // under it.
  std::vector<Handle> roots = s.roots;
  WriteItems(hwnd, s, roots, Lines(s), json);
  AppendJsonKey(json, "caret");
  if (Find(s, s.caret)) AppendJsonText(json, TextOf(hwnd, s, s.caret));
  else json += "null";
  return true;
}

void RegisterTreeView() {
  RegisterControlClass(WC_TREEVIEWW, TreeProc, CS_DBLCLKS);
  RegisterStateWriter(WriteTreeState);
}

// A static object that hands RegisterTreeView to SystemClassRegistrar.
SystemClassRegistrar registrar(&RegisterTreeView);

}  // namespace
}  // namespace zel::desktop
