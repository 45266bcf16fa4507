// Pop-up menus: each process keeps its own; an open one is put on the desktop for every
// process to see, and its modal loop waits there for a person to choose.
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "user32/desktop.h"
#include "user32/modal.h"

using namespace zel::desktop;

namespace {

struct MenuItem {
  UINT flags;
  UINT_PTR id;
  std::u16string text;
};

// Menus belong to one process. Handles count up from `next` and are never reused while the process
// runs.
struct Menus {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::vector<MenuItem>> all;
  uintptr_t next = 0x4d0000;  // apart from small numbers that a caller might pass by mistake
};
Menus& menus() {
  static Menus* m = new Menus;  // never destroyed: menus may be used during exit
  return *m;
}

// kNoSlot while no menu is open. It refuses a second tracked menu on the same thread and tells
// EndMenu which slot to end.
thread_local uint32_t tMenuSlot = kNoSlot;  // the thread's open menu

// The menu's items with the process's menu lock taken into `guard`; null with
// ERROR_INVALID_MENU_HANDLE.
std::vector<MenuItem>* FindMenu(HMENU menu, std::unique_lock<std::mutex>& guard) {
  // On both outcomes the lock stays in `guard`. The returned pointer may be used only while the
  // caller still holds that guard.
  Menus& m = menus();
  guard = std::unique_lock(m.lock);
  auto it = m.all.find(reinterpret_cast<uintptr_t>(menu));
  if (it == m.all.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return &it->second;
}

// An item by position (MF_BYPOSITION) or by command; null when there is none.
MenuItem* FindItem(std::vector<MenuItem>& items, UINT item, UINT flags) {
  // By position, separators and pop-ups count. By command they are skipped, and with duplicate ids
  // the first one wins.
  if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
  for (MenuItem& i : items)
    if (!(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == item) return &i;
  return nullptr;
}

// The next item a person can choose from `from` on, going by `step`; -1 when none.
int NextChoosable(const ModalEntry& m, int from, int step) {
  // Wraps around and tries at most itemCount positions. With 4 items, from 3 with step 1 gives 0,
  // and from 0 with step -1 gives (0 - 1 + 4) % 4 = 3. With no items it returns -1 without
  // dividing.
  for (uint32_t tries = 0; tries < m.itemCount; ++tries) {
    from = (from + step + static_cast<int>(m.itemCount)) % static_cast<int>(m.itemCount);
    if (!(m.items[from].flags & (MF_SEPARATOR | MF_POPUP | MF_GRAYED | MF_DISABLED))) return from;
  }
  return -1;
}

}  // namespace

HMENU WINAPI CreatePopupMenu() {
  Menus& m = menus();
  std::lock_guard guard(m.lock);
  uintptr_t handle = ++m.next;
  m.all.emplace(handle, std::vector<MenuItem>());
  return reinterpret_cast<HMENU>(handle);
}

// The lock taken by FindMenu is still held while the entry is erased.
BOOL WINAPI DestroyMenu(HMENU hMenu) {
  std::unique_lock<std::mutex> guard;
  if (!FindMenu(hMenu, guard)) return FALSE;
  menus().all.erase(reinterpret_cast<uintptr_t>(hMenu));
  return TRUE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  constexpr UINT kBitmap = 0x4, kOwnerDraw = 0x100;
  if (uFlags & (kBitmap | kOwnerDraw)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::unique_lock<std::mutex> guard;
  auto* items = FindMenu(hMenu, guard);
  if (!items) return FALSE;
  // MF_BYPOSITION means nothing for an appended item and is not stored. Separators keep no text
  // and id 0, and a null string leaves the text empty.
  MenuItem item{uFlags & ~static_cast<UINT>(MF_BYPOSITION), uIDNewItem, {}};
  if (!(uFlags & MF_SEPARATOR) && lpNewItem) item.text = lpNewItem;
  if (uFlags & MF_SEPARATOR) item.id = 0;
  items->push_back(std::move(item));
  return TRUE;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
  std::unique_lock<std::mutex> guard;
  auto* items = FindMenu(hMenu, guard);
  return items ? static_cast<int>(items->size()) : -1;
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  std::unique_lock<std::mutex> guard;
  auto* items = FindMenu(hMenu, guard);
  if (!items || nPos < 0 || static_cast<size_t>(nPos) >= items->size()) return static_cast<UINT>(-1);
  const MenuItem& item = (*items)[static_cast<size_t>(nPos)];
  // Pop-ups and positions out of range give -1; a separator gives its stored id 0.
  if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
  return static_cast<UINT>(item.id);
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags) {
  std::unique_lock<std::mutex> guard;
  auto* items = FindMenu(hMenu, guard);
  if (!items) return 0;
  const MenuItem* item = FindItem(*items, uIDItem, flags);
  if (!item) return 0;
  // Without a buffer, the full length is returned. Otherwise the text is cut to cchMax - 1
  // characters and terminated: "Open" with cchMax 3 copies "Op" and returns 2.
  if (!lpString || cchMax <= 0) return static_cast<int>(item->text.size());
  int n = std::min<int>(static_cast<int>(item->text.size()), cchMax - 1);
  std::copy_n(item->text.data(), n, lpString);
  lpString[n] = 0;
  return n;
}

BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::unique_lock<std::mutex> guard;
  auto* items = FindMenu(hMenu, guard);
  MenuItem* item = items ? FindItem(*items, uIDEnableItem, uEnable) : nullptr;
  if (!item) return -1;
  // uEnable both chooses the lookup (MF_BYPOSITION) and sets the new state; the previous grayed
  // and disabled bits are returned.
  UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::unique_lock<std::mutex> guard;
  auto* items = FindMenu(hMenu, guard);
  MenuItem* item = items ? FindItem(*items, uIDCheckItem, uCheck) : nullptr;
  if (!item) return static_cast<DWORD>(-1);
  DWORD old = item->flags & MF_CHECKED;
  item->flags = (item->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return old;
}

// The first lookup only checks the handle, and its lock is dropped before WM_INITMENUPOPUP is
// sent. The owner's handler can then call the menu functions without blocking on the process's
// menu lock. The items are read afterwards and copied into a modal entry, truncated to
// kMaxModalItems items and kItemTextMax characters.
BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hWnd, LPTPMPARAMS lptpm) {
  {
    std::unique_lock<std::mutex> guard;
    if (!FindMenu(hMenu, guard)) return FALSE;
  }
  if (!IsWindow(hWnd)) return FALSE;
  if (tMenuSlot != kNoSlot) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  bool notify = !(uFlags & TPM_NONOTIFY);
  if (notify) SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));

  // What the owner made of the menu on WM_INITMENUPOPUP is what a person sees.
  auto open = std::make_unique<ModalEntry>();
  open->kind = kMenuModal;
  open->owner = ToValue(hWnd);
  open->x = x;
  open->y = y;
  {
    std::unique_lock<std::mutex> guard;
    auto* items = FindMenu(hMenu, guard);
    if (!items) return FALSE;  // destroyed by the owner meanwhile
    for (const MenuItem& item : *items) {
      if (open->itemCount == kMaxModalItems) break;
      ModalItem& shown = open->items[open->itemCount++];
      shown.command = static_cast<uint32_t>(item.id);
      shown.flags = item.flags;
      shown.textLength = static_cast<uint32_t>(std::min<size_t>(item.text.size(), kItemTextMax));
      std::copy_n(item.text.data(), shown.textLength, shown.text);
    }
  }
  uint32_t slot = OpenModal(*open);
  if (slot == kNoSlot) return FALSE;
  tMenuSlot = slot;
  int selected = -1;
  bool quit;
  auto keys = [&](const MSG& msg, int32_t& answer) {
    if (msg.message != WM_KEYDOWN) return false;
    switch (msg.wParam) {
      case VK_ESCAPE:
        answer = 0;
        return true;
      case VK_DOWN:
      case VK_UP:
        // With nothing selected, Down starts from -1 and lands on the first choosable item. Up
        // starts from 0 with step -1 and wraps to the last. The selection stays local; it is not
        // written to the shared entry.
        selected = NextChoosable(*open, selected < 0 && msg.wParam == VK_UP ? 0 : selected, msg.wParam == VK_DOWN ? 1 : -1);
        return false;
      case VK_RETURN:
        if (selected < 0) return false;
        answer = static_cast<int32_t>(open->items[selected].command);
        return true;
    }
    return false;
  };
  int32_t chosen = RunModal(slot, keys, quit, ModalOptions{MSGF_MENU, true});
  CloseModal(slot);
  tMenuSlot = kNoSlot;
  // With TPM_RETURNCMD the chosen command is returned, 0 when dismissed. Otherwise a nonzero
  // choice is posted as WM_COMMAND, unless TPM_NONOTIFY was given.
  if (uFlags & TPM_RETURNCMD) return chosen;
  if (chosen && notify) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

// Only the calling thread's open menu is dismissed; the result is TRUE either way.
BOOL WINAPI EndMenu() {
  if (tMenuSlot != kNoSlot) EndModal(tMenuSlot);
  return TRUE;
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect) {
  // nReserved and prcRect are not used.
  return TrackPopupMenuEx(hMenu, uFlags, x, y, hWnd, nullptr);
}
