// "SysListView32": rows of texts in columns (every view is laid out as the report view:
// one row under another, a header above them unless LVS_NOCOLUMNHEADER), each row with its
// states. Every change of a row's state asks the parent first (LVN_ITEMCHANGING, which may
// refuse it) and tells it afterwards (LVN_ITEMCHANGED); only one row has the focus, and
// with LVS_SINGLESEL only one is selected. A click selects as Windows' lists do: alone, or
// with Ctrl toggled, or with Shift the run from the anchor.
#include <algorithm>
#include <utility>
#include <vector>

#include "user32/classes.h"
#include "user32/controls.h"
#include "win/commctrl.h"
#include "zel/controlstate.h"

namespace zel::desktop {
namespace {

// Every row is 19 pixels high and sits below a 24-pixel header unless the list has
// LVS_NOCOLUMNHEADER; a column inserted without LVCF_WIDTH is 100 wide.
constexpr int kHeaderHeight = 24;
constexpr int kRowHeight = 19;
constexpr int kDefaultColumnWidth = 100;

struct Column {
  std::u16string text;
  int width = kDefaultColumnWidth;
  int format = LVCFMT_LEFT;
};

// SetText keeps `texts` and `askParent` the same length, one entry per subitem; `state` holds the
// row's LVIS_ bits.
struct Row {
  std::vector<std::u16string> texts;    // by subitem
  std::vector<bool> askParent;          // LPSTR_TEXTCALLBACKW: the parent gives the text
  UINT state = 0;
  LPARAM lParam = 0;
  int image = 0;
  int indent = 0;
};

// A list window's columns and rows. The anchor is a row index, so it is shifted whenever rows are
// inserted or deleted before it.
struct ListState {
  std::vector<Column> columns;
  std::vector<Row> rows;
  int anchor = -1;  // the selection mark: where a Shift-click's run starts
  DWORD extendedStyle = 0;
};

ControlTable<ListState>& Lists() {
  static auto* table = new ControlTable<ListState>;
  return *table;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

bool Valid(const ListState& s, int item) { return item >= 0 && item < static_cast<int>(s.rows.size()); }

int TopOfRows(HWND hwnd) { return (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : kHeaderHeight; }

// The rows are as wide as all columns together, say 100 + 50 = 150; with no columns, or with every
// column 0 wide, they fill the client area's width.
int RowWidth(HWND hwnd, const ListState& s) {
  int width = 0;
  for (const Column& c : s.columns) width += c.width;
  if (width > 0) return width;
  RECT client;
  GetClientRect(hwnd, &client);
  return client.right;
}

RECT RowRect(HWND hwnd, const ListState& s, int item) {
  // With a header, row 2 spans y 24 + 2*19 = 62 to 81.
  int top = TopOfRows(hwnd) + item * kRowHeight;
  return {0, top, RowWidth(hwnd, s), top + kRowHeight};
}

// The row under a point of the client area, -1 for none.
int RowAt(HWND hwnd, const ListState& s, POINT p) {
  int top = TopOfRows(hwnd);
  if (p.y < top || p.x < 0 || p.x >= RowWidth(hwnd, s)) return -1;
  // With a header, y = 50 gives (50 - 24) / 19 = 1, the second row; a point below the last row
  // finds none.
  int item = (p.y - top) / kRowHeight;
  return Valid(s, item) ? item : -1;
}

// The text of a row's subitem: its own, or the parent's answer to LVN_GETDISPINFOW.
std::u16string TextOf(HWND hwnd, ListState& s, int item, int subItem) {
  if (!Valid(s, item) || subItem < 0) return {};
  Row& row = s.rows[item];
  size_t sub = static_cast<size_t>(subItem);
  if (sub >= row.texts.size()) return {};
  // A subitem set to LPSTR_TEXTCALLBACKW asks the parent on every call, so its text may differ
  // from one call to the next.
  if (!row.askParent[sub]) return row.texts[sub];
  NMLVDISPINFOW info{};
  info.item.iItem = item;
  info.item.iSubItem = subItem;
  info.item.lParam = row.lParam;
  return TextFromParent(hwnd, info, LVN_GETDISPINFOW);
}

void SetText(Row& row, int subItem, LPCWSTR text) {
  size_t sub = static_cast<size_t>(subItem);
  if (row.texts.size() <= sub) {
    row.texts.resize(sub + 1);
    row.askParent.resize(sub + 1);
  }
  // A null text stores an empty string. Setting subitem 3 of a row with one text grows both
  // vectors to 4, and the new entries are empty and not asked for.
  row.askParent[sub] = text == LPSTR_TEXTCALLBACKW;
  row.texts[sub] = text && !row.askParent[sub] ? std::u16string(text) : std::u16string();
}

// Changes the masked states of one row: LVN_ITEMCHANGING (which may refuse), the change,
// LVN_ITEMCHANGED. False when refused or when the row is gone meanwhile.
bool ChangeOne(HWND hwnd, ListState& s, int item, UINT mask, UINT state) {
  if (!Valid(s, item)) return false;
  UINT old = s.rows[item].state;
  // Only the masked bits change: focused and selected, with mask LVIS_SELECTED and state 0, leaves
  // only focused. An unchanged state sends no notification.
  UINT now = (old & ~mask) | (state & mask);
  if (now == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.uNewState = now;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = s.rows[item].lParam;
  // A non-zero answer refuses the change. The parent may delete rows while it answers, so the row
  // is checked again afterwards.
  if (NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGING)) return false;
  if (!Valid(s, item)) return false;
  s.rows[item].state = now;
  // The structure is filled again because the parent may have written to it while handling
  // LVN_ITEMCHANGING, and lParam is read afresh from the row.
  nm = {};
  nm.iItem = item;
  nm.uNewState = now;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = s.rows[item].lParam;
  NotifyParent(hwnd, nm.hdr, LVN_ITEMCHANGED);
  return true;
}

// Changes a row's states as LVM_SETITEMSTATE does: the focus leaves the row that had it,
// and in a single-selection list the selection leaves the others, before this row changes.
bool Change(HWND hwnd, ListState& s, int item, UINT mask, UINT state) {
  if (!Valid(s, item)) return false;
  // The other rows lose the state first, each with its own notifications, so the parent never sees
  // two focused rows, or two selected rows in a single-selection list. A refusal on another row
  // does not stop this row's change.
  if (mask & state & LVIS_SELECTED && (StyleOf(hwnd) & LVS_SINGLESEL)) {
    for (int i = 0; i < static_cast<int>(s.rows.size()); ++i)
      if (i != item && (s.rows[i].state & LVIS_SELECTED)) ChangeOne(hwnd, s, i, LVIS_SELECTED, 0);
  }
  if (mask & state & LVIS_FOCUSED) {
    for (int i = 0; i < static_cast<int>(s.rows.size()); ++i)
      if (i != item && (s.rows[i].state & LVIS_FOCUSED)) ChangeOne(hwnd, s, i, LVIS_FOCUSED, 0);
  }
  return ChangeOne(hwnd, s, item, mask, state);
}

void ChangeAll(HWND hwnd, ListState& s, UINT mask, UINT state) {
  // The focus, and a single-selection list's selection, can be given to one row only
  // (taking them from every row is fine).
  if (s.rows.size() > 1) {
    // With one row or none, every row may be given these states; with more, the masked-out bit is
    // left unchanged on every row.
    if (state & LVIS_FOCUSED) mask &= ~LVIS_FOCUSED;
    if ((state & LVIS_SELECTED) && (StyleOf(hwnd) & LVS_SINGLESEL)) mask &= ~LVIS_SELECTED;
  }
  for (int i = 0; i < static_cast<int>(s.rows.size()); ++i) ChangeOne(hwnd, s, i, mask, state);
}

// Clears the selection of every row but `keep` (and, for a run, those from `from` to `to`).
void DeselectOthers(HWND hwnd, ListState& s, int keep, int from = 0, int to = -1) {
  // With the default `to` of -1, no run is kept; a Shift-click passes its run so that the rows
  // from `from` to `to` stay selected.
  for (int i = 0; i < static_cast<int>(s.rows.size()); ++i)
    if (i != keep && (i < from || i > to) && (s.rows[i].state & LVIS_SELECTED)) ChangeOne(hwnd, s, i, LVIS_SELECTED, 0);
}

void Clicked(HWND hwnd, ListState& s, POINT p, WPARAM keys) {
  SetFocus(hwnd);
  int item = RowAt(hwnd, s, p);
  // In a single-selection list Shift is ignored, so a Shift-click acts as a plain click.
  bool single = StyleOf(hwnd) & LVS_SINGLESEL;
  bool control = keys & MK_CONTROL, shift = (keys & MK_SHIFT) && !single;
  if (item < 0) {
    // Empty space: the selection goes, the focus stays.
    if (!control && !shift) DeselectOthers(hwnd, s, -1);
    return;
  }
  // With anchor 2 and a Shift-click on row 5, rows 2 to 5 are selected and, without Ctrl, all
  // other rows are deselected. The anchor does not move, so a further Shift-click again runs from
  // row 2. With no valid anchor, Shift falls through to a plain or Ctrl click.
  if (shift && Valid(s, s.anchor)) {
    int from = std::min(s.anchor, item), to = std::max(s.anchor, item);
    if (!control) DeselectOthers(hwnd, s, item, from, to);
    for (int i = from; i <= to && i < static_cast<int>(s.rows.size()); ++i)
      if (i != item) ChangeOne(hwnd, s, i, LVIS_SELECTED, LVIS_SELECTED);
    Change(hwnd, s, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    return;
  }
  s.anchor = item;
  if (control) {
    // Ctrl toggles the clicked row's selection and gives it the focus either way; the other rows
    // keep their selection.
    UINT toggled = (s.rows[item].state & LVIS_SELECTED) ? 0 : LVIS_SELECTED;
    Change(hwnd, s, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | toggled);
    return;
  }
  DeselectOthers(hwnd, s, item);
  Change(hwnd, s, item, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

// Sends a plain NMLISTVIEW notification that names a row; lParam is filled in only when that row
// exists.
void Notify(HWND hwnd, ListState& s, UINT code, int item) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  if (Valid(s, item)) nm.lParam = s.rows[item].lParam;
  NotifyParent(hwnd, nm.hdr, code);
}

LRESULT InsertItem(HWND hwnd, ListState& s, const LVITEMW* in) {
  if (!in || in->iSubItem != 0 || in->iItem < 0) return -1;
  // An index past the end appends: inserting at 10 in a list of 3 rows puts the row at 3, and 3 is
  // returned.
  int at = std::min(in->iItem, static_cast<int>(s.rows.size()));
  Row row;
  SetText(row, 0, (in->mask & LVIF_TEXT) ? in->pszText : nullptr);
  if (in->mask & LVIF_STATE) row.state = in->state & in->stateMask;
  if (in->mask & LVIF_PARAM) row.lParam = in->lParam;
  if (in->mask & LVIF_IMAGE) row.image = in->iImage;
  if (in->mask & LVIF_INDENT) row.indent = in->iIndent;
  // A new row inserted with the focus takes it from the other rows without notifications, so only
  // one row stays focused.
  if (row.state & LVIS_FOCUSED)
    for (Row& r : s.rows) r.state &= ~LVIS_FOCUSED;
  s.rows.insert(s.rows.begin() + at, std::move(row));
  // Rows at or after the insertion point move down one place, and the anchor moves with them.
  if (s.anchor >= at) ++s.anchor;
  Notify(hwnd, s, LVN_INSERTITEM, at);
  return at;
}

bool DeleteItem(HWND hwnd, ListState& s, int item) {
  if (!Valid(s, item)) return false;
  // LVN_DELETEITEM is sent before the row is removed, so the parent can still read it; the index
  // is checked again because the parent may change the list while it answers.
  Notify(hwnd, s, LVN_DELETEITEM, item);
  if (!Valid(s, item)) return false;
  s.rows.erase(s.rows.begin() + item);
  // The anchor is cleared when its own row goes, and moves up one when a row above it goes.
  if (s.anchor == item) s.anchor = -1;
  else if (s.anchor > item) --s.anchor;
  return true;
}

bool GetItem(HWND hwnd, ListState& s, LVITEMW* out) {
  if (!out || !Valid(s, out->iItem)) return false;
  const Row& row = s.rows[out->iItem];
  if (out->mask & LVIF_STATE) out->state = row.state & out->stateMask;
  if (out->mask & LVIF_PARAM) out->lParam = row.lParam;
  if (out->mask & LVIF_IMAGE) out->iImage = row.image;
  if (out->mask & LVIF_INDENT) out->iIndent = row.indent;
  if (out->mask & LVIF_TEXT) CopyTextOut(TextOf(hwnd, s, out->iItem, out->iSubItem), out->pszText, out->cchTextMax);
  return true;
}

bool SetItem(HWND hwnd, ListState& s, const LVITEMW* in) {
  if (!in || !Valid(s, in->iItem) || in->iSubItem < 0) return false;
  Row& row = s.rows[in->iItem];
  if (in->mask & LVIF_TEXT) SetText(row, in->iSubItem, in->pszText);
  // Parameter, image, indent and state belong to the whole row, so they are taken only with
  // subitem 0; a state change goes through Change, and its result is returned.
  if (in->iSubItem == 0) {
    if (in->mask & LVIF_PARAM) row.lParam = in->lParam;
    if (in->mask & LVIF_IMAGE) row.image = in->iImage;
    if (in->mask & LVIF_INDENT) row.indent = in->iIndent;
    if (in->mask & LVIF_STATE) return Change(hwnd, s, in->iItem, in->stateMask, in->state);
  }
  return true;
}

int NextItem(const ListState& s, int start, UINT flags) {
  // A row matches when it has every wanted state bit. With none of these flags every row matches,
  // so the call returns the next row in the chosen direction.
  UINT wanted = (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0) | (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) |
                (flags & LVNI_CUT ? LVIS_CUT : 0) | (flags & LVNI_DROPHILITED ? LVIS_DROPHILITED : 0);
  int count = static_cast<int>(s.rows.size());
  bool up = flags & LVNI_ABOVE;
  // Start -1 searches from the first row, or from the last row with LVNI_ABOVE. Otherwise the
  // start row itself is skipped: start 3 without flags gives 4, or -1 if row 3 is the last.
  int i = start < 0 ? (up ? count - 1 : 0) : (up ? start - 1 : start + 1);
  for (; i >= 0 && i < count; i += up ? -1 : 1)
    if ((s.rows[i].state & wanted) == wanted) return i;
  return -1;
}

// Up, Down, Home and End move the focus and select the row it lands on alone.
void KeyDown(HWND hwnd, ListState& s, WPARAM key) {
  int count = static_cast<int>(s.rows.size());
  if (!count) return;
  int focus = NextItem(s, -1, LVNI_FOCUSED);
  int to;
  switch (key) {
    // With no focused row, focus is -1, so Up and Down both land on row 0.
    case VK_UP: to = std::max(focus - 1, 0); break;
    case VK_DOWN: to = focus < 0 ? 0 : std::min(focus + 1, count - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    default: return;
  }
  // The row landed on becomes the anchor, so a later Shift-click runs from it.
  s.anchor = to;
  DeselectOthers(hwnd, s, to);
  Change(hwnd, s, to, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

LRESULT InsertColumn(ListState& s, int at, const LVCOLUMNW* in) {
  if (!in || at < 0) return -1;
  // An index past the end appends the column; a negative width from the caller becomes 0.
  at = std::min(at, static_cast<int>(s.columns.size()));
  Column c;
  if (in->mask & LVCF_TEXT && in->pszText) c.text = in->pszText;
  if (in->mask & LVCF_WIDTH) c.width = std::max(in->cx, 0);
  if (in->mask & LVCF_FMT) c.format = in->fmt;
  s.columns.insert(s.columns.begin() + at, std::move(c));
  return at;
}

bool GetColumn(const ListState& s, int at, LVCOLUMNW* out) {
  if (!out || at < 0 || at >= static_cast<int>(s.columns.size())) return false;
  const Column& c = s.columns[at];
  if (out->mask & LVCF_TEXT) CopyTextOut(c.text, out->pszText, out->cchTextMax);
  if (out->mask & LVCF_WIDTH) out->cx = c.width;
  if (out->mask & LVCF_FMT) out->fmt = c.format;
  if (out->mask & LVCF_SUBITEM) out->iSubItem = at;
  return true;
}

LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto state = Lists().Track(hwnd, message);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  ListState& s = *state;
  int item = static_cast<int>(wParam);
  switch (message) {
    case WM_LBUTTONDOWN:
      Clicked(hwnd, s, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
      return 0;
    case WM_KEYDOWN:
      KeyDown(hwnd, s, wParam);
      return 0;
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(s.rows.size());
    case LVM_INSERTITEMW:
      return InsertItem(hwnd, s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM:
      return DeleteItem(hwnd, s, item);
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // A parent that answers non-zero wants no LVN_DELETEITEM for each row.
      bool quiet = NotifyParent(hwnd, nm.hdr, LVN_DELETEALLITEMS) != 0;
      // Rows are deleted from the last one up, so every remaining index stays valid. A quiet
      // delete sends nothing; otherwise each row gets LVN_DELETEITEM, and the loop stops if the
      // parent's answer has already removed that row.
      while (!s.rows.empty()) {
        if (quiet) s.rows.pop_back();
        else if (!DeleteItem(hwnd, s, static_cast<int>(s.rows.size()) - 1)) break;
      }
      s.anchor = -1;
      return TRUE;
    }
    case LVM_GETITEMW:
      return GetItem(hwnd, s, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW:
      return SetItem(hwnd, s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
      auto* out = reinterpret_cast<LVITEMW*>(lParam);
      if (!out || !Valid(s, item)) return 0;
      return CopyTextOut(TextOf(hwnd, s, item, out->iSubItem), out->pszText, out->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
      auto* in = reinterpret_cast<const LVITEMW*>(lParam);
      if (!in || !Valid(s, item) || in->iSubItem < 0) return FALSE;
      SetText(s.rows[item], in->iSubItem, in->pszText);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return Valid(s, item) ? s.rows[item].state & static_cast<UINT>(lParam) : 0;
    case LVM_SETITEMSTATE: {
      auto* in = reinterpret_cast<const LVITEMW*>(lParam);
      if (!in) return FALSE;
      // Item -1 applies the change to every row through ChangeAll and always answers TRUE.
      if (item == -1) {
        ChangeAll(hwnd, s, in->stateMask, in->state);
        return TRUE;
      }
      return Change(hwnd, s, item, in->stateMask, in->state);
    }
    case LVM_GETNEXTITEM:
      // Only the low word of lParam carries the LVNI_ flags.
      return NextItem(s, item, static_cast<UINT>(LOWORD(lParam)));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.rows.begin(), s.rows.end(), [](const Row& r) { return r.state & LVIS_SELECTED; });
    case LVM_GETSELECTIONMARK:
      return s.anchor;
    case LVM_SETSELECTIONMARK:
      // Returns the old mark; an index outside the rows clears the mark to -1.
      return std::exchange(s.anchor, Valid(s, static_cast<int>(lParam)) ? static_cast<int>(lParam) : -1);
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !Valid(s, item)) return FALSE;
      // The caller names the part it wants in `left`. LVIR_ICON gives an empty rectangle at the
      // row's left edge, LVIR_LABEL gives the first column's width, and any other value gives the
      // whole row.
      int which = r->left;
      *r = RowRect(hwnd, s, item);
      if (which == LVIR_ICON) r->right = r->left;
      else if (which == LVIR_LABEL && !s.columns.empty()) r->right = r->left + s.columns[0].width;
      return TRUE;
    }
    // Rows are laid out from the top with no scrolling, so any existing row counts as visible and
    // the top index is always 0.
    case LVM_ENSUREVISIBLE:
      return Valid(s, item);
    case LVM_GETTOPINDEX:
      return 0;
    case LVM_GETCOUNTPERPAGE: {
      RECT client;
      GetClientRect(hwnd, &client);
      // Counts whole rows below the header: a client area 200 high gives (200 - 24) / 19 = 9.
      return std::max(0, static_cast<int>(client.bottom - TopOfRows(hwnd)) / kRowHeight);
    }
    case LVM_INSERTCOLUMNW:
      return InsertColumn(s, item, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNW:
      return GetColumn(s, item, reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNW: {
      auto* in = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!in || item < 0 || item >= static_cast<int>(s.columns.size())) return FALSE;
      Column& c = s.columns[item];
      if (in->mask & LVCF_TEXT) c.text = in->pszText ? in->pszText : u"";
      if (in->mask & LVCF_WIDTH) c.width = std::max(in->cx, 0);
      if (in->mask & LVCF_FMT) c.format = in->fmt;
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (item < 0 || item >= static_cast<int>(s.columns.size())) return FALSE;
      s.columns.erase(s.columns.begin() + item);
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return item >= 0 && item < static_cast<int>(s.columns.size()) ? s.columns[item].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (item < 0 || item >= static_cast<int>(s.columns.size())) return FALSE;
      // The width is the signed low word of lParam; a negative width becomes 0.
      s.columns[item].width = std::max(static_cast<int>(static_cast<short>(LOWORD(lParam))), 0);
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      // A zero wParam changes every bit; otherwise only the bits in wParam take their values from
      // lParam. The old style is returned.
      DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~0u;
      DWORD old = s.extendedStyle;
      s.extendedStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s.extendedStyle;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool WriteListState(HWND hwnd, std::string& json) {
  auto state = Lists().Find(hwnd);
  if (!state) return false;
  ListState& s = *state;
  AppendJsonKey(json, "kind");
  json += "\"listview\",\"columns\":[";
  for (size_t c = 0; c < s.columns.size(); ++c) {
    if (c) json += ',';
    AppendJsonText(json, s.columns[c].text);
  }
  json += "],\"rows\":[";
  // Each row has at least one text, so a list with no columns still shows each row's main text.
  size_t texts = std::max<size_t>(s.columns.size(), 1);
  int focused = -1;
  for (int i = 0; i < static_cast<int>(s.rows.size()); ++i) {
    if (i) json += ',';
    json += "{\"texts\":[";
    for (size_t c = 0; c < texts; ++c) {
      if (c) json += ',';
      AppendJsonText(json, TextOf(hwnd, s, i, static_cast<int>(c)));
    }
    if (!Valid(s, i)) break;  // the parent changed the list while it answered
    json += "],\"state\":" + std::to_string(s.rows[i].state) + ",\"rect\":";
    AppendJsonRect(json, RowRect(hwnd, s, i));
    json += '}';
    // The last focused row found is reported, or -1 when no row has the focus.
    if (s.rows[i].state & LVIS_FOCUSED) focused = i;
  }
  json += "],\"focused\":" + std::to_string(focused);
  return true;
}

void RegisterListView() {
  RegisterControlClass(WC_LISTVIEWW, ListProc, CS_DBLCLKS);
  RegisterStateWriter(WriteListState);
}

// Hands RegisterListView to SystemClassRegistrar when this file's statics are initialised.
SystemClassRegistrar registrar(&RegisterListView);

}  // namespace
}  // namespace zel::desktop
