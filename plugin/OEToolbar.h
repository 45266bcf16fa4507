// The add-in's button on the host's main toolbar: a whole drop-down button that opens the
// add-in's menu, kept with its picture while the host customises or rebuilds the toolbar.
#pragma once

#include "win/commctrl.h"
#include "win/windows.h"

#define ID_ZEL_TOOLBAR_BUTTON 803

void HookOEToolbar();
BOOL AddZELButtons(BOOL bDeleteFirst);
void UpdateZELButtons();
BOOL AddButtonImages(BOOL* pbAdded);
BOOL AddImages(HIMAGELIST hDefault, HIMAGELIST hHot, DWORD dwSizeKey);
BOOL LoadImages(DWORD dwSizeKey, HBITMAP* phDefault, HBITMAP* phHot);
void MakeImageCountEqual(HIMAGELIST hDefault, HIMAGELIST hHot);
void OnSetHotImageList(HIMAGELIST hNewList);
LRESULT CALLBACK ZEL_OEToolbarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ZEL_OEToolbarParentProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
