// The add-in's entry on the host's menu bar and the add-in's pop-up menu. The host's menu
// bar is a toolbar with six buttons; the entry is a seventh, drop-down button behind them.
// The host's menu-bar code knows nothing of it, so the bar and its parent are subclassed:
// a click on the entry (noted from the parent's WM_PARENTNOTIFY) opens the menu when the
// host then asks the bar about the button, and the keyboard's index request opens it
// through a message posted to the parent.
#include "OEMenuBar.h"

#include <string.h>

#include "OEMessageStore.h"
#include "OEWindows.h"
#include "ZelCommand.h"
#include "ZelLog.h"
#include "ZelResources.h"
#include "win/commctrl.h"
#include "zeloeplg.h"

#define OEMENUBAR_FILE W(".\\OEMenuBar")

#define ZEL_MENUBAR_INDEX 6
#define ZEL_MENUBAR_TITLE_CCH 50
#define ZEL_MENU_TEXT_CCH 100
#define ZEL_MENU_TEXT_COUNT 5

#define IDS_ZEL_MENUBAR_TITLE 335

namespace {

// The entry's command and title and the texts of the menu's items.
struct CZelMenuStrings {
  UINT uCommand;
  WCHAR szTitle[ZEL_MENUBAR_TITLE_CCH];
  WCHAR szItems[ZEL_MENU_TEXT_COUNT][ZEL_MENU_TEXT_CCH];
};

// The menu's items in order; 0 is the separator. Each command's text is the string of
// the same position in kTextIds.
const UINT kMenuCommands[] = {ID_ZEL_MARK_NOT_SPAM, ID_ZEL_MARK_SPAM, ID_ZEL_ADD_FRIENDS, ID_ZEL_SETTINGS, 0,
                              ID_ZEL_HELP};
const UINT kTextIds[ZEL_MENU_TEXT_COUNT] = {339, 338, 305, 319, 325};

CZelMenuStrings g_ZelMenuStrings;
HMENU g_hZelMenu = NULL;
BOOL g_bMouseDown = FALSE;  // the mouse button went down on the entry

// A subclassed window and the procedure it had. A procedure that another subclass was put
// on top of stays in the chain when unhooked (taking it out would cut the later one off),
// and is reused when the same window is hooked again.
struct CSubclass {
  HWND hWnd;
  WNDPROC pfnPrevious;
  BOOL bHooked;  // the add-in's entry is on the bar and this window answers for it
};
CSubclass g_Menubar = {NULL, NULL, FALSE};
CSubclass g_MenubarParent = {NULL, NULL, FALSE};

void Subclass(CSubclass& sub, HWND hWnd, WNDPROC pfnProc) {
  if (sub.hWnd != hWnd) {
    sub.hWnd = hWnd;
    sub.pfnPrevious = (WNDPROC)SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)pfnProc);
  }
  sub.bHooked = TRUE;
}

void Unsubclass(CSubclass& sub, WNDPROC pfnProc) {
  sub.bHooked = FALSE;
  if (sub.hWnd == NULL) return;
  if (!IsWindow(sub.hWnd) || (WNDPROC)GetWindowLongPtrW(sub.hWnd, GWLP_WNDPROC) == pfnProc) {
    if (IsWindow(sub.hWnd) && sub.pfnPrevious) SetWindowLongPtrW(sub.hWnd, GWLP_WNDPROC, (LONG_PTR)sub.pfnPrevious);
    sub.hWnd = NULL;
    sub.pfnPrevious = NULL;
  }
}

LRESULT PassOn(const CSubclass& sub, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (sub.hWnd == hWnd && sub.pfnPrevious) return CallWindowProcW(sub.pfnPrevious, hWnd, uMsg, wParam, lParam);
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The entry's rectangle in the menu bar's client coordinates.
BOOL GetEntryRect(RECT* pRect) {
  memset(pRect, 0, sizeof(*pRect));
  return ghOEMenubarWnd && SendMessageW(ghOEMenubarWnd, TB_GETITEMRECT, ZEL_MENUBAR_INDEX, (LPARAM)pRect);
}

// Below the entry's left edge, on the screen: where the menu opens from the menu bar.
void ShowZelMenuAtEntry(HWND hOwner) {
  RECT rc;
  GetEntryRect(&rc);
  POINT pt = {rc.left, rc.bottom};
  ClientToScreen(ghOEMenubarWnd, &pt);
  ShowZelMenu(pt, hOwner);
}

BOOL IsAddinEntryAt(HWND hMenubar, int nIndex) {
  TBBUTTON button;
  memset(&button, 0, sizeof(button));
  return SendMessageW(hMenubar, TB_GETBUTTON, nIndex, (LPARAM)&button) && button.idCommand == ID_ZEL_MENUBAR_ENTRY;
}

void RegisterForJunkwarden(HWND hWnd, BOOL bRegister) {
  if (gpOEMessageStore && !IsNtVersion6()) gpOEMessageStore->RegisterJunkwardenNotification(hWnd, bRegister);
}

// The title as far as the caller's buffer holds it, always ended.
template <class CH>
void CopyTitle(const CH* pszTitle, int cchTitle, CH* pszBuffer, int cchBuffer) {
  if (pszBuffer == NULL || cchBuffer <= 0) return;
  int n = cchTitle < cchBuffer - 1 ? cchTitle : cchBuffer - 1;
  memcpy(pszBuffer, pszTitle, n * sizeof(CH));
  pszBuffer[n] = 0;
}

// The title in the caller's buffer (8-bit text for the A form); the length told is the
// title's and its end.
void FillButtonText(NMTOOLBARW* pInfo) {
  int cchTitle = lstrlenW(g_ZelMenuStrings.szTitle);
  CopyTitle(g_ZelMenuStrings.szTitle, cchTitle, pInfo->pszText, pInfo->cchText);
  pInfo->cchText = cchTitle + 1;
}

void FillButtonText(NMTOOLBARA* pInfo) {
  char szTitle[ZEL_MENUBAR_TITLE_CCH * 2];
  int cchTitle = WideCharToMultiByte(CP_ACP, 0, g_ZelMenuStrings.szTitle, -1, szTitle, sizeof(szTitle), NULL, NULL);
  cchTitle = cchTitle > 0 ? cchTitle - 1 : 0;
  CopyTitle(szTitle, cchTitle, pInfo->pszText, pInfo->cchText);
  pInfo->cchText = lstrlenW(g_ZelMenuStrings.szTitle) + 1;
}

// The customise dialog's question about a button of the menu bar: the add-in's entry,
// whichever button is asked for.
template <class NM>
void DescribeEntry(NM* pInfo) {
  memset(&pInfo->tbButton, 0, sizeof(pInfo->tbButton));
  pInfo->tbButton.iBitmap = 0;
  pInfo->tbButton.idCommand = ID_ZEL_MENUBAR_ENTRY;
  pInfo->tbButton.fsState = TBSTATE_ENABLED;
  pInfo->tbButton.iString = (INT_PTR)g_ZelMenuStrings.szTitle;
  FillButtonText(pInfo);
}

}  // namespace

BOOL LoadMenuStrings() {
  memset(&g_ZelMenuStrings, 0, sizeof(g_ZelMenuStrings));
  g_ZelMenuStrings.uCommand = ID_ZEL_MENUBAR_ENTRY;
  BOOL bLoaded = ZelLoadString(IDS_ZEL_MENUBAR_TITLE, g_ZelMenuStrings.szTitle, ZEL_MENUBAR_TITLE_CCH);
  for (int i = 0; i < ZEL_MENU_TEXT_COUNT; ++i)
    if (!ZelLoadString(kTextIds[i], g_ZelMenuStrings.szItems[i], ZEL_MENU_TEXT_CCH)) bLoaded = FALSE;
  return bLoaded;
}

HMENU BuildZelMenu() {
  if (!LoadMenuStrings()) return NULL;
  HMENU hMenu = CreatePopupMenu();
  if (hMenu == NULL) return NULL;
  int nText = 0;
  for (UINT uCommand : kMenuCommands) {
    BOOL bAdded = uCommand ? AppendMenuW(hMenu, MF_STRING, uCommand, g_ZelMenuStrings.szItems[nText++])
                           : AppendMenuW(hMenu, MF_SEPARATOR, 0, NULL);
    if (!bAdded) {
      DestroyMenu(hMenu);
      return NULL;
    }
  }
  return hMenu;
}

void ShowZelMenu(POINT pt, HWND hOwner) {
  if (g_hZelMenu == NULL) g_hZelMenu = BuildZelMenu();
  if (g_hZelMenu == NULL) return;
  UINT uChoice = (UINT)TrackPopupMenu(g_hZelMenu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, pt.x, pt.y, 0, hOwner,
                                      NULL);
  // The menu's loop may leave the owner waiting for a message before it sees the menu gone.
  PostMessageW(hOwner, WM_NULL, 0, 0);
  OnZelCommand(uChoice);
}

void HookOEMenuBar() {
  if (ghOEMenubarWnd) {
    if (IsAddinEntryAt(ghOEMenubarWnd, ZEL_MENUBAR_INDEX))
      SendMessageW(ghOEMenubarWnd, TB_DELETEBUTTON, ZEL_MENUBAR_INDEX, 0);
    UnhookOEMenuBar();
    ghOEMainWnd = NULL;
  }
  if (ghOEMainWnd == NULL) ghOEMainWnd = GetOEMainWindow();
  if (ghOEMainWnd == NULL) {
    if (gpCvLog) gpCvLog->LogError(OEMENUBAR_FILE, W("HookOEMenuBar"), __LINE__, W("GetOutlookExpressMainWindow failed"));
    return;
  }
  // The menu-bar window is held only while the entry is on it: a re-hook deletes the
  // button at the entry's index, which must never be one of the host's.
  HWND hMenubar = GetOEMenubarWindow(ghOEMainWnd);
  if (hMenubar == NULL) {
    if (gpCvLog) gpCvLog->LogError(OEMENUBAR_FILE, W("HookOEMenuBar"), __LINE__, W("GetMenubarWindow failed"));
    return;
  }
  if (!LoadMenuStrings()) return;

  TBBUTTON button;
  memset(&button, 0, sizeof(button));
  button.iBitmap = 0;
  button.idCommand = (int)g_ZelMenuStrings.uCommand;
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = BTNS_DROPDOWN;
  button.dwData = 0;
  button.iString = (INT_PTR)g_ZelMenuStrings.szTitle;
  if (!SendMessageW(hMenubar, TB_INSERTBUTTONW, ZEL_MENUBAR_INDEX, (LPARAM)&button)) return;

  ghOEMenubarWnd = hMenubar;
  g_bMouseDown = FALSE;
  Subclass(g_Menubar, hMenubar, ZEL_OEMenubarProc);
  Subclass(g_MenubarParent, GetParent(hMenubar), ZEL_OEMenubarParentProc);
  RegisterForJunkwarden(hMenubar, TRUE);
}

void UnhookOEMenuBar() {
  if (g_hZelMenu) {
    DestroyMenu(g_hZelMenu);
    g_hZelMenu = NULL;
  }
  Unsubclass(g_Menubar, ZEL_OEMenubarProc);
  Unsubclass(g_MenubarParent, ZEL_OEMenubarParentProc);
  if (ghOEMenubarWnd) RegisterForJunkwarden(ghOEMenubarWnd, FALSE);
  ghOEMenubarWnd = NULL;
  g_bMouseDown = FALSE;
}

LRESULT CALLBACK ZEL_OEMenubarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (!g_Menubar.bHooked || hWnd != ghOEMenubarWnd) return PassOn(g_Menubar, hWnd, uMsg, wParam, lParam);
  switch (uMsg) {
    case TB_COMMANDTOINDEX:
      if (wParam != ID_ZEL_MENUBAR_ENTRY) break;
      // Posted: the menu opens after the host has its answer.
      PostMessageW(GetParent(hWnd), WM_ZEL_SHOWMENU, 0, 0);
      return ZEL_MENUBAR_INDEX;
    case TB_GETBUTTONINFOW:
    case TB_GETBUTTONINFOA:
      if (LOWORD(wParam) != ID_ZEL_MENUBAR_ENTRY || !g_bMouseDown) break;
      g_bMouseDown = FALSE;
      ShowZelMenuAtEntry(hWnd);
      return ZEL_MENUBAR_INDEX;
    case WM_OE_NEWMESSAGE:
      if (gpOEMessageStore == NULL) break;
      gpOEMessageStore->OnJunkwardenNewMessage((DWORD)wParam);
      return 0;
    case TB_SETSTATE:
      if (wParam == ID_ZEL_MENUBAR_ENTRY) lParam = MAKELONG(TBSTATE_ENABLED, 0);
      break;
    case TB_GETSTATE:
      if (LOWORD(wParam) == ID_ZEL_MENUBAR_ENTRY) return 0;
      break;
    case WM_DESTROY: {
      CSubclass previous = g_Menubar;
      UnhookOEMenuBar();
      return PassOn(previous, hWnd, uMsg, wParam, lParam);
    }
  }
  return PassOn(g_Menubar, hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK ZEL_OEMenubarParentProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (!g_MenubarParent.bHooked || hWnd != g_MenubarParent.hWnd)
    return PassOn(g_MenubarParent, hWnd, uMsg, wParam, lParam);
  switch (uMsg) {
    case WM_NOTIFY: {
      NMHDR* pHeader = (NMHDR*)lParam;
      if (pHeader == NULL || pHeader->hwndFrom != ghOEMenubarWnd) break;
      if (pHeader->code == TBN_GETBUTTONINFOW) {
        DescribeEntry((NMTOOLBARW*)lParam);
        return 0;
      }
      if (pHeader->code == TBN_GETBUTTONINFOA) {
        DescribeEntry((NMTOOLBARA*)lParam);
        return 0;
      }
      break;
    }
    case WM_PARENTNOTIFY:
      g_bMouseDown = FALSE;
      if (LOWORD(wParam) == WM_LBUTTONDOWN) {
        // The point is the parent's, the rectangle the menu bar's: the host keeps its menu
        // bar at the parent's origin.
        RECT rc;
        int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
        if (GetEntryRect(&rc)) g_bMouseDown = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
      }
      break;
    case WM_ZEL_SHOWMENU:
      ShowZelMenuAtEntry(hWnd);
      break;
  }
  return PassOn(g_MenubarParent, hWnd, uMsg, wParam, lParam);
}
