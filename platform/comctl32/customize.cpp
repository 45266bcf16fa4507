// The Customize Toolbar dialog (TB_CUSTOMIZE): a modal dialog with the buttons the parent
// offers ("Available toolbar buttons", a separator always first) and the toolbar's own
// ("Current toolbar buttons", ending in an empty place to add at the end). It is a real
// top-level window of class "#32770" that the desktop lists, owned (and disabled meanwhile)
// by the toolbar's top-level window, and it waits on the desktop as the message boxes do:
// its caption, a listing of both lists with the selections ("> ") and the active list
// ("*"), and its buttons are shown there.
//
// A person acts on it through the desktop's input:
// - answering with one of its buttons: Close (IDCANCEL), Reset (201), Add -> (202),
//   <- Remove (203), Move Up (204), Move Down (205); a button that cannot act now is grayed;
// - keys to any window of the toolbar's thread: Tab switches the active list, Up/Down/
//   Home/End move its selection; Ctrl+Up/Ctrl+Down move the selected current button;
//   Insert (or Return in the available list) adds the selected available button before
//   the selected current one; Delete removes the selected current button; Alt+A, Alt+R,
//   Alt+U, Alt+D, Alt+E are Add, Remove, Move Up, Move Down and Reset; Escape (or Return in
//   the current list) closes.
//
// Notifications, in the order Windows sends them:
//   TBN_BEGINADJUST; TBN_INITCUSTOMIZE (TBNRF_HIDEHELP: no Help button is shown anyway);
//   TBN_QUERYINSERT for each place 0..count and TBN_QUERYDELETE for each button, and no
//   dialog (straight to TBN_ENDADJUST) when no place accepts an insertion; TBN_GETBUTTONINFOW
//   (TBN_GETBUTTONINFOA for an ANSI parent) with iItem 0, 1, ... until the parent answers
//   FALSE; then for each of the person's changes: TBN_QUERYINSERT (iItem the place) before
//   an addition and TBN_QUERYDELETE before a removal (FALSE refuses the change), and
//   TBN_TOOLBARCHANGE after it (moves ask nothing, as the dialog's Move buttons do not);
//   Reset sends TBN_RESET (NMTBCUSTOMIZEDLG; the parent restores its buttons; answering
//   TBNRF_ENDCUSTOMIZE closes the dialog) and then TBN_TOOLBARCHANGE; TBN_ENDADJUST last.
#include <algorithm>
#include <map>
#include <mutex>
#include <memory>

#include "comctl32/toolbar.h"
#include "user32/controls.h"
#include "user32/desktop.h"
#include "user32/modal.h"
#include "zel/text.h"

namespace zel::comctl {
namespace {

using zel::desktop::ModalEntry;
using zel::desktop::ModalItem;

constexpr int kReset = 201, kAdd = 202, kRemove = 203, kMoveUp = 204, kMoveDown = 205;
constexpr int kMaxOffered = 1024;
constexpr int kTextMax = 260;
constexpr char16_t kDialogClass[] = u"#32770";

struct Entry {
  TBBUTTON button{};
  std::u16string text;
};

struct Session {
  HWND toolbar = nullptr;
  HWND dialog = nullptr;
  HWND owner = nullptr;
  std::vector<Entry> offered;    // the parent's TBN_GETBUTTONINFO answers, in order
  std::vector<Entry> available;  // [0]: the separator
  int availableSelection = 0;
  int currentSelection = 0;  // up to the count: the empty place at the end
  bool currentActive = true;
  bool control = false;  // Ctrl is held
};

// The open dialogs of this process by window (one per thread at most).
std::map<HWND, Session*>& Sessions() {
  static auto* sessions = new std::map<HWND, Session*>;
  return *sessions;
}
std::mutex gSessionsLock;

Entry SeparatorEntry() {
  Entry e;
  e.button.fsStyle = BTNS_SEP;
  e.button.iString = -1;
  e.text = u"Separator";
  return e;
}

std::u16string Shown(const Session& s, const Toolbar& tb, const ToolbarButton& b) {
  if (b.style & BTNS_SEP) return u"Separator";
  std::u16string text = TextOf(tb, b);
  if (!text.empty()) return text;
  for (const Entry& e : s.offered)
    if (e.button.idCommand == b.command && !e.text.empty()) return e.text;
  return u"Button " + ToUtf16(std::to_string(b.command));
}

// The available list: a separator, then what the parent offered that the toolbar lacks.
void Rebuild(Session& s, const Toolbar& tb) {
  s.available.assign(1, SeparatorEntry());
  for (const Entry& e : s.offered)
    if (!(e.button.fsStyle & BTNS_SEP) && IndexOfCommand(tb, e.button.idCommand) < 0) s.available.push_back(e);
  s.availableSelection = std::clamp(s.availableSelection, 0, static_cast<int>(s.available.size()) - 1);
  s.currentSelection = std::clamp(s.currentSelection, 0, static_cast<int>(tb.buttons.size()));
}

void Put(std::u16string_view text, char16_t* to, uint32_t& length, uint32_t max) {
  length = static_cast<uint32_t>(std::min<size_t>(text.size(), max));
  std::copy_n(text.data(), length, to);
}

ModalEntry Contents(const Session& s, const Toolbar& tb) {
  ModalEntry m{};
  m.kind = zel::desktop::kBoxModal;
  m.owner = zel::desktop::ToValue(s.owner);
  Put(u"Customize Toolbar", m.caption, m.captionLength, zel::desktop::kNameMax);
  std::u16string text = s.currentActive ? u"Available toolbar buttons:\n" : u"Available toolbar buttons: *\n";
  for (size_t i = 0; i < s.available.size(); ++i)
    text += (static_cast<int>(i) == s.availableSelection ? u"> " : u"  ") + s.available[i].text + u"\n";
  text += s.currentActive ? u"Current toolbar buttons: *\n" : u"Current toolbar buttons:\n";
  for (size_t i = 0; i <= tb.buttons.size(); ++i) {
    std::u16string name = i < tb.buttons.size() ? Shown(s, tb, tb.buttons[i]) : u"(end)";
    text += (static_cast<int>(i) == s.currentSelection ? u"> " : u"  ") + name + u"\n";
  }
  Put(text, m.text, m.textLength, zel::desktop::kModalTextMax);
  int count = static_cast<int>(tb.buttons.size());
  struct Shown {
    int id;
    std::u16string_view text;
    bool enabled;
  };
  const Shown buttons[] = {
      {IDCANCEL, u"Close", true},
      {kReset, u"Reset", true},
      {kAdd, u"Add ->", true},
      {kRemove, u"<- Remove", s.currentSelection < count},
      {kMoveUp, u"Move Up", s.currentSelection > 0 && s.currentSelection < count},
      {kMoveDown, u"Move Down", s.currentSelection + 1 < count},
  };
  for (const Shown& b : buttons) {
    ModalItem& item = m.items[m.itemCount++];
    item.command = static_cast<uint32_t>(b.id);
    item.flags = b.enabled ? 0 : MF_GRAYED;
    Put(b.text, item.text, item.textLength, zel::desktop::kItemTextMax);
  }
  return m;
}

// Asks the parent about the place or button `index` with TBN_QUERYINSERT/TBN_QUERYDELETE.
bool Query(HWND toolbar, UINT code, int index, const TBBUTTON& button) {
  auto tb = FindToolbar(toolbar);
  if (!tb) return false;
  NMTOOLBARW nm{};
  nm.iItem = index;
  nm.tbButton = button;
  return Notify(*tb, code, nm.hdr) != 0;
}

void Changed(HWND toolbar) {
  if (auto tb = FindToolbar(toolbar)) {
    NMHDR hdr{};
    Notify(*tb, TBN_TOOLBARCHANGE, hdr);
  }
}

// The parent's offer of button `index` (TBN_GETBUTTONINFOW, or TBN_GETBUTTONINFOA for an
// ANSI parent); false when it has no more.
template <class Info, class Ch>
bool Offered(Toolbar& tb, UINT code, int index, Entry& entry) {
  Ch text[kTextMax] = {};
  Info nm{};
  nm.iItem = index;
  nm.pszText = text;
  nm.cchText = kTextMax;
  if (!Notify(tb, code, nm.hdr)) return false;
  text[kTextMax - 1] = 0;
  entry.button = nm.tbButton;
  entry.text = WideText(text);
  return true;
}

bool Offered(HWND toolbar, int index, Entry& entry) {
  auto tb = FindToolbar(toolbar);
  if (!tb) return false;
  entry = Entry{};
  return tb->ansiParent ? Offered<NMTOOLBARA, char>(*tb, TBN_GETBUTTONINFOA, index, entry)
                        : Offered<NMTOOLBARW, char16_t>(*tb, TBN_GETBUTTONINFOW, index, entry);
}

void Add(Session& s) {
  auto tb = FindToolbar(s.toolbar);
  if (!tb || s.available.empty()) return;
  Entry entry = s.available[s.availableSelection];
  int place = std::min<int>(s.currentSelection, static_cast<int>(tb->buttons.size()));
  if (!Query(s.toolbar, TBN_QUERYINSERT, place, entry.button)) return;
  tb = FindToolbar(s.toolbar);
  if (!tb) return;
  TBBUTTON button = entry.button;
  // A button offered with text but no string of its own shows the offered text.
  if (button.iString == -1 && !entry.text.empty() && !(button.fsStyle & BTNS_SEP))
    button.iString = reinterpret_cast<INT_PTR>(entry.text.c_str());
  place = std::min<int>(place, static_cast<int>(tb->buttons.size()));
  if (!InsertButton(*tb, static_cast<size_t>(place), button)) return;
  s.currentSelection = place + 1;  // the next addition goes after this one
  Rebuild(s, *tb);
  Changed(s.toolbar);
}

void Remove(Session& s) {
  auto tb = FindToolbar(s.toolbar);
  if (!tb || s.currentSelection >= static_cast<int>(tb->buttons.size())) return;
  int index = s.currentSelection;
  TBBUTTON button = ToTbButton(tb->buttons[index]);
  bool offered = std::any_of(s.offered.begin(), s.offered.end(),
                             [&](const Entry& e) { return e.button.idCommand == button.idCommand; });
  std::u16string text = Shown(s, *tb, tb->buttons[index]);
  if (!Query(s.toolbar, TBN_QUERYDELETE, index, button)) return;
  tb = FindToolbar(s.toolbar);
  if (!tb || index >= static_cast<int>(tb->buttons.size()) || tb->buttons[index].command != button.idCommand) return;
  DeleteButton(*tb, static_cast<size_t>(index));
  // A removed button the parent did not offer stays available, as in Windows' dialog.
  if (!offered && !(button.fsStyle & BTNS_SEP)) s.offered.push_back({button, text});
  Rebuild(s, *tb);
  Changed(s.toolbar);
}

void Move(Session& s, int step) {
  auto tb = FindToolbar(s.toolbar);
  if (!tb) return;
  int from = s.currentSelection, to = from + step;
  int count = static_cast<int>(tb->buttons.size());
  if (from >= count || to < 0 || to >= count) return;
  MoveButton(*tb, static_cast<size_t>(from), static_cast<size_t>(to));
  s.currentSelection = to;
  Changed(s.toolbar);
}

// False when the parent asks to end the customisation.
bool Reset(Session& s) {
  auto tb = FindToolbar(s.toolbar);
  if (!tb) return false;
  NMTBCUSTOMIZEDLG nm{};
  nm.hDlg = s.dialog;
  LRESULT answer = Notify(*tb, TBN_RESET, nm.hdr);
  tb = FindToolbar(s.toolbar);
  if (!tb) return false;
  Rebuild(s, *tb);
  Changed(s.toolbar);
  return !(answer & TBNRF_ENDCUSTOMIZE);
}

// Carries out one of the dialog's buttons; false when the dialog closes.
bool Act(Session& s, int button) {
  switch (button) {
    case kAdd:
      Add(s);
      return true;
    case kRemove:
      Remove(s);
      return true;
    case kMoveUp:
      Move(s, -1);
      return true;
    case kMoveDown:
      Move(s, 1);
      return true;
    case kReset:
      return Reset(s);
  }
  return false;
}

// A key given to the dialog: true (with the button it stands for, or 0 for none) when it
// acts like one of the dialog's buttons.
int ButtonOfKey(Session& s, const MSG& msg) {
  auto tb = FindToolbar(s.toolbar);
  if (!tb) return IDCANCEL;
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  if (msg.wParam == VK_CONTROL) {
    s.control = down;
    return 0;
  }
  if (!down) return 0;
  if (msg.message == WM_SYSKEYDOWN) {
    switch (msg.wParam) {
      case 'A': return kAdd;
      case 'R': return kRemove;
      case 'U': return kMoveUp;
      case 'D': return kMoveDown;
      case 'E': return kReset;
      case 'C': return IDCANCEL;
    }
    return 0;
  }
  int last = s.currentActive ? static_cast<int>(tb->buttons.size()) : static_cast<int>(s.available.size()) - 1;
  int& selection = s.currentActive ? s.currentSelection : s.availableSelection;
  switch (msg.wParam) {
    case VK_TAB:
      s.currentActive = !s.currentActive;
      return 0;
    case VK_UP:
    case VK_DOWN:
      if (s.control && s.currentActive) return msg.wParam == VK_UP ? kMoveUp : kMoveDown;
      selection = std::clamp(selection + (msg.wParam == VK_UP ? -1 : 1), 0, last);
      return 0;
    case VK_HOME:
      selection = 0;
      return 0;
    case VK_END:
      selection = last;
      return 0;
    case VK_INSERT:
      return kAdd;
    case VK_DELETE:
      return s.currentActive ? kRemove : 0;
    case VK_RETURN:
      return s.currentActive ? IDCANCEL : kAdd;
    case VK_ESCAPE:
      return IDCANCEL;
  }
  return 0;
}

LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog goes when the customisation ends, not when asked to close.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeDialog(HWND owner) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kDialogClass;
  RegisterClassExW(&wc);  // once per process; the dialogs' own procedure is set below
  RECT at{0, 0, 0, 0};
  if (owner) GetWindowRect(owner, &at);
  HWND dialog = CreateWindowExW(0, kDialogClass, u"Customize Toolbar", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                at.left + 40, at.top + 40, 440, 300, owner, nullptr, nullptr, nullptr);
  if (!dialog) return nullptr;
  SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

void AppendEntry(std::string& json, int command, std::u16string_view text, int image) {
  json += "{\"command\":" + std::to_string(command) + ",\"text\":";
  zel::desktop::AppendJsonText(json, text);
  json += ",\"image\":" + std::to_string(image) + "}";
}

}  // namespace

void Customize(HWND toolbar) {
  auto tb = FindToolbar(toolbar);
  if (!tb || tb->customizing) return;
  tb->customizing = true;
  Session s;
  s.toolbar = toolbar;
  auto end = [&] {
    if (auto t = FindToolbar(toolbar)) {
      t->customizing = false;
      NMHDR hdr{};
      Notify(*t, TBN_ENDADJUST, hdr);
    }
  };
  {
    NMHDR hdr{};
    Notify(*tb, TBN_BEGINADJUST, hdr);
  }
  if (!(tb = FindToolbar(toolbar))) return;
  {
    NMTBCUSTOMIZEDLG nm{};
    Notify(*tb, TBN_INITCUSTOMIZE, nm.hdr);
  }
  if (!(tb = FindToolbar(toolbar))) return;
  std::vector<TBBUTTON> buttons;
  for (const ToolbarButton& b : tb->buttons) buttons.push_back(ToTbButton(b));
  bool insertable = false;
  for (size_t i = 0; i <= buttons.size(); ++i)
    insertable |= Query(toolbar, TBN_QUERYINSERT, static_cast<int>(i), i < buttons.size() ? buttons[i] : TBBUTTON{});
  for (size_t i = 0; i < buttons.size(); ++i) Query(toolbar, TBN_QUERYDELETE, static_cast<int>(i), buttons[i]);
  if (!insertable) return end();
  Entry entry;
  for (int i = 0; i < kMaxOffered && Offered(toolbar, i, entry); ++i) s.offered.push_back(entry);
  if (!(tb = FindToolbar(toolbar))) return;
  Rebuild(s, *tb);

  s.owner = GetAncestor(toolbar, GA_ROOT);
  bool ownerWasEnabled = s.owner && !EnableWindow(s.owner, FALSE);
  s.dialog = MakeDialog(s.owner);
  uint32_t slot = s.dialog ? zel::desktop::OpenModal(Contents(s, *tb)) : zel::desktop::kNoSlot;
  if (slot != zel::desktop::kNoSlot) {
    {
      std::lock_guard guard(gSessionsLock);
      Sessions()[s.dialog] = &s;
    }
    SetFocus(s.dialog);
    auto show = [&](bool rearm) {
      if (auto t = FindToolbar(toolbar)) zel::desktop::UpdateModal(slot, Contents(s, *t), rearm);
    };
    bool open = true;
    auto keys = [&](const MSG& msg, int32_t& answer) {
      int button = ButtonOfKey(s, msg);
      if (button == IDCANCEL) {
        answer = IDCANCEL;
        return true;
      }
      if (button) open = Act(s, button);
      if (!open) answer = IDCANCEL;
      show(false);
      return !open;
    };
    while (open) {
      bool quit;
      int32_t answer = zel::desktop::RunModal(slot, keys, quit);
      if (quit || !open || answer == IDCANCEL || answer == 0 || !FindToolbar(toolbar)) break;
      open = Act(s, answer);
      show(true);
    }
    {
      std::lock_guard guard(gSessionsLock);
      Sessions().erase(s.dialog);
    }
    zel::desktop::CloseModal(slot);
  }
  if (s.dialog) DestroyWindow(s.dialog);
  if (ownerWasEnabled) EnableWindow(s.owner, TRUE);
  end();
}

bool WriteCustomizeState(HWND hwnd, std::string& json) {
  Session* s;
  {
    std::lock_guard guard(gSessionsLock);
    auto it = Sessions().find(hwnd);
    if (it == Sessions().end()) return false;
    s = it->second;  // the session lives on this, its own thread, until it is erased
  }
  auto tb = FindToolbar(s->toolbar);
  if (!tb) return false;
  json += "\"kind\":\"customize\",\"available\":[";
  for (size_t i = 0; i < s->available.size(); ++i) {
    if (i) json += ",";
    const Entry& e = s->available[i];
    AppendEntry(json, e.button.idCommand, e.text, e.button.iBitmap);
  }
  json += "],\"current\":[";
  for (size_t i = 0; i < tb->buttons.size(); ++i) {
    if (i) json += ",";
    const ToolbarButton& b = tb->buttons[i];
    AppendEntry(json, b.command, Shown(*s, *tb, b), b.image);
  }
  json += "],\"availableSelection\":" + std::to_string(s->availableSelection) +
          ",\"currentSelection\":" + std::to_string(s->currentSelection) + ",\"active\":\"" +
          (s->currentActive ? "current" : "available") + "\"";
  return true;
}

}  // namespace zel::comctl
