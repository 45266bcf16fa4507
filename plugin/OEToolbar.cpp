// The add-in's button on the host's main toolbar: a whole drop-down button that opens the
// add-in's menu. The host owns the toolbar, customises it and may give it new image lists or
// rebuild it, so the toolbar and its parent are subclassed and the button and its picture
// are repaired whenever the host changes them.
#include "OEToolbar.h"

#include "OEMenuBar.h"
#include "OEWindows.h"
#include "ZelCommand.h"
#include "ZelLog.h"
#include "ZelResources.h"
#include "zeloeplg.h"

#define OETOOLBAR_FILE W(".\\OEToolbar")

#define ZEL_TOOLBAR_ID 2101
#define ZEL_BUTTON_TEXT_ID 337
#define ZEL_BUTTON_TIP_ID 336
#define ZEL_BUTTON_TEXT_CCH 50
#define ZEL_BUTTON_TIP_CCH 256
#define ZEL_TRANSPARENT_COLOR RGB(255, 0, 255)

// Commands of the add-in's older toolbar buttons, still answered when the host sends them.
#define ID_ZEL_OLD_MARK_SPAM 800
#define ID_ZEL_OLD_MARK_NOT_SPAM 801
#define ID_ZEL_OLD_ADD_FRIENDS 802

namespace {

// The button's picture for each icon size of the toolbar's default list (width in the low
// word, height in the high word), one bitmap for the default and one for the hot list.
struct CZelPicture {
  DWORD dwSizeKey;
  UINT uDefaultBitmap;
  UINT uHotBitmap;
};

const CZelPicture kPictures[] = {
    {MAKELONG(24, 24), 134, 134},
    {MAKELONG(16, 24), 132, 132},
    {MAKELONG(22, 20), 133, 133},
    {MAKELONG(16, 16), 132, 132},
    {0, 0, 0},
};

HWND ghOEToolbarWnd = NULL;        // null when not hooked
HWND ghOEToolbarParentWnd = NULL;  // the parent whose procedure was replaced
BOOL gbToolbarHooked = FALSE;
WNDPROC gpfnOEToolbarProc = NULL;
WNDPROC gpfnOEToolbarParentProc = NULL;
// Whether ZEL_OEToolbarParentProc is in the parent's chain of procedures. It stays there
// (passing everything on) when another procedure was put over it before the toolbar went.
BOOL gbParentSubclassed = FALSE;

WCHAR gszButtonText[ZEL_BUTTON_TEXT_CCH];
UINT guButtonCommand = 0;
// Whether the button was offered to the running customisation (TBN_GETBUTTONINFO).
BOOL gbButtonOffered = FALSE;

int giDefaultImage = -1;  // the picture's index in the default list, -1 when none
int giHotImage = -1;
HIMAGELIST ghKeptImageList = NULL;  // the default list right after the picture was added
DWORD gdwKeptSizeKey = 0;
int giKeptImageCount = 0;

BOOL gbCustomizing = FALSE;  // the host's customisation dialog runs

TBBUTTON ZelButton() {
  TBBUTTON button = {};
  button.iBitmap = giDefaultImage;
  button.idCommand = (int)guButtonCommand;
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = BTNS_WHOLEDROPDOWN;
  button.dwData = 0;
  button.iString = (INT_PTR)gszButtonText;
  return button;
}

// Tells the toolbar's parent that the toolbar changed, as the toolbar itself does after a
// customisation.
void NotifyToolbarChanged() {
  HWND hParent = GetParent(ghOEToolbarWnd);
  if (hParent == NULL) return;
  NMHDR hdr;
  hdr.hwndFrom = ghOEToolbarWnd;
  hdr.idFrom = ZEL_TOOLBAR_ID;
  hdr.code = TBN_TOOLBARCHANGE;
  SendMessageW(hParent, WM_NOTIFY, ZEL_TOOLBAR_ID, (LPARAM)&hdr);
  hdr.code = TBN_ENDADJUST;
  SendMessageW(hParent, WM_NOTIFY, ZEL_TOOLBAR_ID, (LPARAM)&hdr);
}

// Copies wide text into a caller's buffer of cch characters, cut to fit and terminated.
void CopyTextOut(LPCWSTR pszText, LPWSTR pszTo, int cch) {
  if (pszTo == NULL || cch <= 0) return;
  int i = 0;
  for (; i < cch - 1 && pszText[i] != 0; ++i) pszTo[i] = pszText[i];
  pszTo[i] = 0;
}

// The same in the system's ANSI code page; the length of the whole converted text.
int CopyAnsiTextOut(LPCWSTR pszText, LPSTR pszTo, int cch) {
  int cb = WideCharToMultiByte(CP_ACP, 0, pszText, -1, NULL, 0, NULL, NULL);
  int nLength = cb > 0 ? cb - 1 : 0;
  if (pszTo == NULL || cch <= 0) return nLength;
  int n = WideCharToMultiByte(CP_ACP, 0, pszText, -1, pszTo, cch, NULL, NULL);
  if (n <= 0) {
    // Cut short: convert the longest start that fits whole, and terminate it.
    n = 0;
    for (int nChars = lstrlenW(pszText); nChars > 0 && cch > 1; --nChars) {
      int nWritten = WideCharToMultiByte(CP_ACP, 0, pszText, nChars, pszTo, cch - 1, NULL, NULL);
      if (nWritten > 0) {
        n = nWritten;
        break;
      }
    }
    pszTo[n] = 0;
  }
  return nLength;
}

void UnhookOEToolbar() {
  // A parent procedure can be taken out of the chain only while it is on top; under
  // another one it stays and passes everything on.
  if (gbParentSubclassed && ghOEToolbarParentWnd != NULL &&
      (WNDPROC)GetWindowLongPtrW(ghOEToolbarParentWnd, GWLP_WNDPROC) == ZEL_OEToolbarParentProc) {
    SetWindowLongPtrW(ghOEToolbarParentWnd, GWLP_WNDPROC, (LONG_PTR)gpfnOEToolbarParentProc);
    gbParentSubclassed = FALSE;
  }
  ghOEToolbarWnd = NULL;
  ghKeptImageList = NULL;
  ghOEMainWnd = NULL;
  gbToolbarHooked = FALSE;
}

LRESULT CallParentPrevious(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return gpfnOEToolbarParentProc ? CallWindowProcW(gpfnOEToolbarParentProc, hWnd, uMsg, wParam, lParam)
                                 : DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

template <class NMTB, class CopyOut>
void FillButtonInfo(NMTB* pInfo, CopyOut copyOut) {
  pInfo->tbButton = ZelButton();
  pInfo->cchText = copyOut(gszButtonText, pInfo->pszText, pInfo->cchText) + 1;
}

int CopyWideTextOut(LPCWSTR pszText, LPWSTR pszTo, int cch) {
  CopyTextOut(pszText, pszTo, cch);
  return lstrlenW(pszText);
}

// A toolbar notification for the parent; TRUE with the result when handled here.
BOOL OnToolbarNotify(HWND hParent, WPARAM wParam, NMHDR* pHdr, LRESULT* plResult) {
  switch (pHdr->code) {
    case TBN_GETBUTTONINFOW:
    case TBN_GETBUTTONINFOA:
      // The customisation dialog asks for the buttons on offer, index after index, until
      // the answer is FALSE. The host's own come first, and the add-in's button once after
      // them, so that the dialog lists every button of the host and can put the add-in's
      // back after the person removed it.
      if (gbButtonOffered) return FALSE;
      *plResult = CallParentPrevious(hParent, WM_NOTIFY, wParam, (LPARAM)pHdr);
      if (*plResult) return TRUE;
      if (pHdr->code == TBN_GETBUTTONINFOW)
        FillButtonInfo((NMTOOLBARW*)pHdr, CopyWideTextOut);
      else
        FillButtonInfo((NMTOOLBARA*)pHdr, CopyAnsiTextOut);
      gbButtonOffered = TRUE;
      *plResult = 1;
      return TRUE;
    case TBN_GETINFOTIPW:
    case TBN_GETINFOTIPA: {
      int iItem = pHdr->code == TBN_GETINFOTIPW ? ((NMTBGETINFOTIPW*)pHdr)->iItem : ((NMTBGETINFOTIPA*)pHdr)->iItem;
      if (iItem != ID_ZEL_TOOLBAR_BUTTON) return FALSE;
      WCHAR szTip[ZEL_BUTTON_TIP_CCH];
      if (!ZelLoadString(ZEL_BUTTON_TIP_ID, szTip, ZEL_BUTTON_TIP_CCH) || szTip[0] == 0) return FALSE;
      if (pHdr->code == TBN_GETINFOTIPW) {
        NMTBGETINFOTIPW* pTip = (NMTBGETINFOTIPW*)pHdr;
        CopyTextOut(szTip, pTip->pszText, pTip->cchTextMax);
      } else {
        NMTBGETINFOTIPA* pTip = (NMTBGETINFOTIPA*)pHdr;
        CopyAnsiTextOut(szTip, pTip->pszText, pTip->cchTextMax);
      }
      *plResult = 0;
      return TRUE;
    }
    case TBN_DROPDOWN: {
      if (((NMTOOLBARW*)pHdr)->iItem != ID_ZEL_TOOLBAR_BUTTON) return FALSE;
      int nIndex = (int)SendMessageW(ghOEToolbarWnd, TB_COMMANDTOINDEX, ID_ZEL_TOOLBAR_BUTTON, 0);
      RECT rc = {0, 0, 0, 0};
      SendMessageW(ghOEToolbarWnd, TB_GETITEMRECT, nIndex, (LPARAM)&rc);
      POINT pt = {rc.left, rc.bottom};
      ClientToScreen(ghOEToolbarWnd, &pt);
      ShowZelMenu(pt, hParent);
      *plResult = TBDDRET_DEFAULT;
      return TRUE;
    }
    case TBN_BEGINADJUST:
      gbButtonOffered = FALSE;
      return FALSE;
  }
  return FALSE;
}

}  // namespace

void HookOEToolbar() {
  if (gbToolbarHooked || ghOEToolbarWnd != NULL) return;
  if (ghOEMainWnd == NULL) {
    ghOEMainWnd = GetOEMainWindow();
    if (ghOEMainWnd == NULL) return;
  }
  ghOEToolbarWnd = GetOEToolbarWindow(ghOEMainWnd);
  if (ghOEToolbarWnd == NULL) return;
  guButtonCommand = ID_ZEL_TOOLBAR_BUTTON;
  if (gszButtonText[0] == 0) ZelLoadString(ZEL_BUTTON_TEXT_ID, gszButtonText, ZEL_BUTTON_TEXT_CCH);

  if (!AddZELButtons(FALSE)) {
    if (gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("HookOEToolbar"), __LINE__,
                        W("HookOEToolbar: Adding buttons to OE toolbar failed"));
    ghOEToolbarWnd = NULL;
    return;
  }
  gpfnOEToolbarProc =
      (WNDPROC)SetWindowLongPtrW(ghOEToolbarWnd, GWLP_WNDPROC, (LONG_PTR)ZEL_OEToolbarProc);
  HWND hParent = GetParent(ghOEToolbarWnd);
  // A parent that still has this procedure in its chain keeps it: subclassing it again
  // would make the procedure its own predecessor.
  if (!gbParentSubclassed || hParent != ghOEToolbarParentWnd) {
    ghOEToolbarParentWnd = hParent;
    gpfnOEToolbarParentProc =
        (WNDPROC)SetWindowLongPtrW(hParent, GWLP_WNDPROC, (LONG_PTR)ZEL_OEToolbarParentProc);
    gbParentSubclassed = TRUE;
  }
  gbToolbarHooked = TRUE;
}

BOOL AddZELButtons(BOOL bDeleteFirst) {
  if (bDeleteFirst) {
    // The button is deleted where it is now: customisation may have moved it from where it
    // was when the host started customising.
    int nIndex = (int)SendMessageW(ghOEToolbarWnd, TB_COMMANDTOINDEX, guButtonCommand, 0);
    if (!SendMessageW(ghOEToolbarWnd, TB_DELETEBUTTON, (WPARAM)nIndex, 0) && gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("AddZELButtons"), __LINE__, W("Delete Zel button icon failed, errID = %d"),
                        (int)GetLastError());
  }
  BOOL bAdded = FALSE;
  if (!AddButtonImages(&bAdded)) return FALSE;
  TBBUTTON button = ZelButton();
  if (!SendMessageW(ghOEToolbarWnd, TB_ADDBUTTONSW, 1, (LPARAM)&button)) return FALSE;
  NotifyToolbarChanged();
  return TRUE;
}

void UpdateZELButtons() {
  BOOL bAdded = FALSE;
  if (!AddButtonImages(&bAdded) && gpCvLog)
    gpCvLog->LogError(OETOOLBAR_FILE, W("UpdateZELButtons"), __LINE__, W("UpdateZELButtons: AddButtonImages() failed."));
  if (bAdded) {
    AddZELButtons(TRUE);
    NotifyToolbarChanged();
  }
}

BOOL AddButtonImages(BOOL* pbAdded) {
  HIMAGELIST hDefault = (HIMAGELIST)SendMessageW(ghOEToolbarWnd, TB_GETIMAGELIST, 0, 0);
  if (hDefault == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("AddButtonImages"), __LINE__,
                        W("AddButtonImages: Error getting Default Image List"));
    return FALSE;
  }
  int cx = 0, cy = 0;
  ImageList_GetIconSize(hDefault, &cx, &cy);
  DWORD dwSizeKey = MAKELONG(cx, cy);
  HIMAGELIST hHot = (HIMAGELIST)SendMessageW(ghOEToolbarWnd, TB_GETHOTIMAGELIST, 0, 0);
  if (dwSizeKey == gdwKeptSizeKey && hDefault == ghKeptImageList &&
      ImageList_GetImageCount(hDefault) == giKeptImageCount) {
    if (gpCvLog)
      gpCvLog->LogWarning(OETOOLBAR_FILE, W("AddButtonImages"), __LINE__,
                          W("AddButtonImages: ZEL button bitmaps already added"));
    if (pbAdded) *pbAdded = FALSE;
    return TRUE;
  }
  if (pbAdded) *pbAdded = TRUE;
  return AddImages(hDefault, hHot, dwSizeKey);
}

BOOL AddImages(HIMAGELIST hDefault, HIMAGELIST hHot, DWORD dwSizeKey) {
  ghKeptImageList = NULL;
  giDefaultImage = giHotImage = -1;
  HBITMAP hDefaultBitmap = NULL, hHotBitmap = NULL;
  if (!LoadImages(dwSizeKey, &hDefaultBitmap, &hHotBitmap)) {
    if (gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("AddImages"), __LINE__, W("AddImages: Images not found. ImageDim (w,h)- %u,%u"),
                        (UINT)LOWORD(dwSizeKey), (UINT)HIWORD(dwSizeKey));
    return FALSE;
  }
  // The picture gets the same index in both lists.
  MakeImageCountEqual(hDefault, hHot);
  giDefaultImage = ImageList_AddMasked(hDefault, hDefaultBitmap, ZEL_TRANSPARENT_COLOR);
  if (giDefaultImage == -1) {
    if (gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("AddImages"), __LINE__, W("AddImages: ImageList_AddMasked() failed."));
  } else {
    ghKeptImageList = hDefault;
    giKeptImageCount = ImageList_GetImageCount(hDefault);
    gdwKeptSizeKey = dwSizeKey;
    if (hHot != NULL) giHotImage = ImageList_AddMasked(hHot, hHotBitmap, ZEL_TRANSPARENT_COLOR);
  }
  DeleteObject(hDefaultBitmap);
  DeleteObject(hHotBitmap);
  return giDefaultImage != -1;
}

BOOL LoadImages(DWORD dwSizeKey, HBITMAP* phDefault, HBITMAP* phHot) {
  const CZelPicture* pPicture = kPictures;
  while (pPicture->dwSizeKey != 0 && pPicture->dwSizeKey != dwSizeKey) ++pPicture;
  if (pPicture->dwSizeKey == 0) return FALSE;
  HBITMAP hDefault = ZelLoadBitmap(pPicture->uDefaultBitmap);
  HBITMAP hHot = ZelLoadBitmap(pPicture->uHotBitmap);
  if (hDefault == NULL || hHot == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("LoadImages"), __LINE__,
                        W("LoadImages: Error loading images. ImageDim (w,h)- %u,%u"), (UINT)LOWORD(dwSizeKey),
                        (UINT)HIWORD(dwSizeKey));
    if (hDefault) DeleteObject(hDefault);
    if (hHot) DeleteObject(hHot);
    return FALSE;
  }
  *phDefault = hDefault;
  *phHot = hHot;
  return TRUE;
}

void MakeImageCountEqual(HIMAGELIST hDefault, HIMAGELIST hHot) {
  if (hDefault == NULL || hHot == NULL) {
    if (gpCvLog)
      gpCvLog->LogWarning(OETOOLBAR_FILE, W("MakeImageCountEqual"), __LINE__,
                          W("MakeImageCountEqual: One of the image list is NULL"));
    return;
  }
  UINT uDefault = (UINT)ImageList_GetImageCount(hDefault);
  UINT uHot = (UINT)ImageList_GetImageCount(hHot);
  if (uDefault == uHot) {
    if (gpCvLog)
      gpCvLog->LogNormal(OETOOLBAR_FILE, W("MakeImageCountEqual"), __LINE__,
                         W("MakeImageCountEqual: ImageCount is same - %u."), uDefault);
  } else if (uDefault < uHot) {
    BOOL bResult = ImageList_SetImageCount(hDefault, uHot);
    if (gpCvLog)
      gpCvLog->LogNormal(OETOOLBAR_FILE, W("MakeImageCountEqual"), __LINE__,
                         W("MakeImageCountEqual: Growing DefImageList to %u, Result - %u"), uHot, (UINT)bResult);
  } else {
    BOOL bResult = ImageList_SetImageCount(hHot, uDefault);
    if (gpCvLog)
      gpCvLog->LogNormal(OETOOLBAR_FILE, W("MakeImageCountEqual"), __LINE__,
                         W("MakeImageCountEqual: Growing HotImageList to %u, Result - %u"), uDefault, (UINT)bResult);
  }
}

void OnSetHotImageList(HIMAGELIST hNewList) {
  if (hNewList == NULL) {
    if (gpCvLog)
      gpCvLog->LogError(OETOOLBAR_FILE, W("OnSetHotImageList"), __LINE__,
                        W("OnSetHotImageList: HotImage List is NULL."));
    return;
  }
  BOOL bAdded = FALSE;
  AddButtonImages(&bAdded);
}

LRESULT CALLBACK ZEL_OEToolbarProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == TB_SETSTATE && wParam == ID_ZEL_TOOLBAR_BUTTON) lParam = MAKELONG(TBSTATE_ENABLED, 0);
  if (uMsg == TB_CUSTOMIZE) gbCustomizing = TRUE;
  LRESULT lResult = gpfnOEToolbarProc ? CallWindowProcW(gpfnOEToolbarProc, hWnd, uMsg, wParam, lParam)
                                      : DefWindowProcW(hWnd, uMsg, wParam, lParam);
  BOOL bOurs = hWnd == ghOEToolbarWnd;
  switch (uMsg) {
    case WM_DESTROY:
      if (bOurs) UnhookOEToolbar();
      break;
    case TB_CUSTOMIZE:
      // The customisation dialog has closed by now.
      if (bOurs) UpdateZELButtons();
      gbCustomizing = FALSE;
      break;
    case TB_SETHOTIMAGELIST:
      if (bOurs && !gbCustomizing) OnSetHotImageList((HIMAGELIST)lParam);
      break;
  }
  return lResult;
}

LRESULT CALLBACK ZEL_OEToolbarParentProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (ghOEToolbarWnd != NULL) {
    if (uMsg == WM_NOTIFY && lParam != 0 && ((NMHDR*)lParam)->hwndFrom == ghOEToolbarWnd) {
      LRESULT lResult = 0;
      if (OnToolbarNotify(hWnd, wParam, (NMHDR*)lParam, &lResult)) return lResult;
    } else if (uMsg == WM_COMMAND && (HWND)lParam == ghOEToolbarWnd) {
      switch (LOWORD(wParam)) {
        case ID_ZEL_OLD_MARK_SPAM:
          OnZelCommand(ID_ZEL_MARK_SPAM);
          return 0;
        case ID_ZEL_OLD_MARK_NOT_SPAM:
          OnZelCommand(ID_ZEL_MARK_NOT_SPAM);
          return 0;
        case ID_ZEL_OLD_ADD_FRIENDS:
          OnZelCommand(ID_ZEL_ADD_FRIENDS);
          return 0;
      }
    }
  }
  // The chain of procedures goes with the window.
  if (uMsg == WM_NCDESTROY && hWnd == ghOEToolbarParentWnd) {
    ghOEToolbarParentWnd = NULL;
    gbParentSubclassed = FALSE;
  }
  return CallParentPrevious(hWnd, uMsg, wParam, lParam);
}
