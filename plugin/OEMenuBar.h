// The add-in's entry on the host's menu bar (Outlook Express only) and the add-in's pop-up
// menu, which the entry and the toolbar button open.
#pragma once

#include "win/windows.h"

// Posted to the menu bar's parent to open the menu after the bar answered its index.
#define WM_ZEL_SHOWMENU 5001

void HookOEMenuBar();
void UnhookOEMenuBar();
BOOL LoadMenuStrings();
HMENU BuildZelMenu();
void ShowZelMenu(POINT pt, HWND hOwner);
LRESULT CALLBACK ZEL_OEMenubarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ZEL_OEMenubarParentProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
