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

#define PROGRESS_CLASSW u"msctls_progress32"

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04

#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)

// Each setter answers the previous value: the position, the step, or the range as
// MAKELONG(low, high) of its 16-bit halves. The position stays within the range.
#define PBM_SETRANGE (WM_USER + 1)    // lParam MAKELPARAM(low, high)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)     // 10 at first
#define PBM_STEPIT (WM_USER + 5)      // past the high end, starts again from the low end
#define PBM_SETRANGE32 (WM_USER + 6)  // wParam low, lParam high
#define PBM_GETRANGE (WM_USER + 7)    // wParam TRUE: answers the low end, FALSE: the high one
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)  // lParam the colour or CLR_DEFAULT; answers the previous
#define PBM_SETBKCOLOR CCM_SETBKCOLOR
#define PBM_GETSTEP (WM_USER + 13)
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)

typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;



// ------------------------------------------------------------------------------------

#ifdef __cplusplus
}
#endif
