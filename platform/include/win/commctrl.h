// The common controls (comctl32.dll): toolbar, image list, list view, tree view, progress
// bar, and what they share: initialisation and the WM_NOTIFY notification header.
#pragma once

#include "win/windows.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- initialisation ----------------------------------------------------------------

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_WIN95_CLASSES 0x000000FF

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

// ---- image lists -------------------------------------------------------------------



// ---- toolbar -----------------------------------------------------------------------



// ---- list view ---------------------------------------------------------------------



// ---- tree view ---------------------------------------------------------------------



// ---- progress bar ------------------------------------------------------------------



// ------------------------------------------------------------------------------------

#ifdef __cplusplus
}
#endif
