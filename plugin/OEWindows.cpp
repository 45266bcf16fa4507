// The finders of the host's windows. The host offers no interface for its windows, so they
// are found by class (compared whole, ignoring case), by control identifier and by shape.
#include "OEWindows.h"

#include "ZelLog.h"
#include "win/commctrl.h"

#define OEWINDOWS_FILE W(".\\OEWindows")

namespace {

// The host's top-level window class; EnumMainWindowProc also requires the window to belong to the
// current process, so a window of another running host process is skipped.
const WCHAR kMainWindowClass[] = W("Outlook Express Browser Class");
const WCHAR kMessageViewClass[] = W("Outlook Express Message View");
const WCHAR kMessageListClass[] = W("Outlook Express Message List");
const WCHAR kAtlListViewClass[] = W("ATL:SysListView32");
const WCHAR kListViewClass[] = W("SysListView32");
const WCHAR kToolbarClass[] = W("ToolbarWindow32");
const WCHAR kTreeViewClass[] = W("SysTreeView32");

// Buffer sizes in characters for GetClassNameW; a class name longer than the buffer is cut to fit
// and then fails the whole-name comparison.
const int kClassCch = 100;
const int kTreeClassCch = MAX_PATH;
// The toolbar is the first toolbar-class descendant with this control identifier; the menu bar is
// the first toolbar-class descendant with exactly kMenubarButtons buttons, whatever its
// identifier.
const int kToolbarId = 2101;
const int kMenubarButtons = 6;

// Whether the class name of hWnd, read into a buffer of cchClass characters, is pszClass.
BOOL IsOfClass(HWND hWnd, LPCWSTR pszClass, WCHAR* pszBuffer, int cchClass) {
  // A zero count means the class could not be read, and the window counts as not matching.
  if (GetClassNameW(hWnd, pszBuffer, cchClass) == 0) return FALSE;
  return lstrcmpiW(pszBuffer, pszClass) == 0;
}

// Each enumeration callback returns TRUE to go on and FALSE to stop; it stops at the first match
// after storing it, and stops at once when given no place to store one.
BOOL CALLBACK EnumMainWindowProc(HWND hWnd, LPARAM lParam) {
  HWND* phFound = (HWND*)lParam;
  if (phFound == NULL) return FALSE;
  WCHAR szClass[kClassCch];
  if (!IsOfClass(hWnd, kMainWindowClass, szClass, kClassCch)) return TRUE;
  DWORD dwProcessId = 0;
  GetWindowThreadProcessId(hWnd, &dwProcessId);
  // A window of this class in another process is passed over, since windows of another process
  // cannot be subclassed from here.
  if (dwProcessId != GetCurrentProcessId()) return TRUE;
  *phFound = hWnd;
  return FALSE;
}

BOOL CALLBACK EnumToolbarProc(HWND hWnd, LPARAM lParam) {
  HWND* phFound = (HWND*)lParam;
  if (phFound == NULL) return FALSE;
  WCHAR szClass[kClassCch];
  if (!IsOfClass(hWnd, kToolbarClass, szClass, kClassCch) || GetWindowLongW(hWnd, GWL_ID) != kToolbarId) return TRUE;
  *phFound = hWnd;
  return FALSE;
}

BOOL CALLBACK EnumMenubarProc(HWND hWnd, LPARAM lParam) {
  HWND* phFound = (HWND*)lParam;
  if (phFound == NULL) return FALSE;
  WCHAR szClass[kClassCch];
  if (!IsOfClass(hWnd, kToolbarClass, szClass, kClassCch) ||
      SendMessageW(hWnd, TB_BUTTONCOUNT, 0, 0) != kMenubarButtons)
    return TRUE;
  *phFound = hWnd;
  return FALSE;
}

// Only the class is checked, so the first tree view met in the walk is the one returned.
BOOL CALLBACK EnumTreeViewProc(HWND hWnd, LPARAM lParam) {
  HWND* phFound = (HWND*)lParam;
  if (phFound == NULL) return FALSE;
  WCHAR szClass[kTreeClassCch];
  if (!IsOfClass(hWnd, kTreeViewClass, szClass, kTreeClassCch)) return TRUE;
  *phFound = hWnd;
  return FALSE;
}

// The first descendant of the main window that the callback accepts, depth first.
HWND FindDescendant(HWND hMainWnd, WNDENUMPROC pfnAccept) {
  HWND hFound = NULL;
  // EnumChildWindows visits every descendant, not only direct children; hFound stays null when no
  // callback accepts any.
  EnumChildWindows(hMainWnd, pfnAccept, (LPARAM)&hFound);
  return hFound;
}

}  // namespace

HWND GetOEMainWindow() {
  HWND hFound = NULL;
  EnumWindows(EnumMainWindowProc, (LPARAM)&hFound);
  if (hFound == NULL && gpCvLog)
    gpCvLog->LogError(OEWINDOWS_FILE, W("GetOEMainWindow"), __LINE__,
                      W("Error finding Outlook Express Main Window. classname - %s"), kMainWindowClass);
  return hFound;
}

HWND GetOEMsgListViewWindow(HWND hMainWnd) {
  // A null main window makes the function search for it first.
  if (hMainWnd == NULL) hMainWnd = GetOEMainWindow();
  if (hMainWnd == NULL) return NULL;
  // FindWindowExW looks only at direct children, so the list view must sit exactly three levels
  // down: message view, message list, list view.
  HWND hView = FindWindowExW(hMainWnd, NULL, kMessageViewClass, NULL);
  if (hView == NULL) {
    if (gpCvLog)
      gpCvLog->LogWarning(OEWINDOWS_FILE, W("GetOEMsgListViewWindow"), __LINE__, W("Message View Window not found"));
    return NULL;
  }
  HWND hList = FindWindowExW(hView, NULL, kMessageListClass, NULL);
  if (hList == NULL) {
    if (gpCvLog)
      gpCvLog->LogWarning(OEWINDOWS_FILE, W("GetOEMsgListViewWindow"), __LINE__, W("Message List Window not found"));
    return NULL;
  }
  HWND hListView = FindWindowExW(hList, NULL, kAtlListViewClass, NULL);
  // The same list view may be registered under either class name, so the plain one is tried
  // second.
  if (hListView == NULL) hListView = FindWindowExW(hList, NULL, kListViewClass, NULL);
  if (hListView == NULL && gpCvLog)
    gpCvLog->LogWarning(OEWINDOWS_FILE, W("GetOEMsgListViewWindow"), __LINE__, W("Message ListView Window not found"));
  return hListView;
}

HWND GetOEToolbarWindow(HWND hMainWnd) {
  // As in GetOEMsgListViewWindow, a null main window is found first; null is returned when there
  // is none.
  if (hMainWnd == NULL && (hMainWnd = GetOEMainWindow()) == NULL) return NULL;
  HWND hFound = FindDescendant(hMainWnd, EnumToolbarProc);
  if (hFound == NULL && gpCvLog)
    gpCvLog->LogError(OEWINDOWS_FILE, W("GetOEToolbarWindow"), __LINE__,
                      W("Error finding Toolbar Window. classname - %s"), kToolbarClass);
  return hFound;
}

HWND GetOEMenubarWindow(HWND hMainWnd) {
  if (hMainWnd == NULL && (hMainWnd = GetOEMainWindow()) == NULL) return NULL;
  // The button count is asked of every toolbar-class descendant in turn, so each call sends one
  // message per toolbar met before the match.
  HWND hFound = FindDescendant(hMainWnd, EnumMenubarProc);
  if (hFound == NULL && gpCvLog)
    gpCvLog->LogWarning(OEWINDOWS_FILE, W("GetOEMenubarWindow"), __LINE__, W("Finding Menubar Window failed"));
  return hFound;
}

HWND GetOETreeViewWindow(HWND hMainWnd) {
  if (hMainWnd == NULL && (hMainWnd = GetOEMainWindow()) == NULL) return NULL;
  HWND hFound = FindDescendant(hMainWnd, EnumTreeViewProc);
  if (hFound == NULL && gpCvLog)
    gpCvLog->LogWarning(OEWINDOWS_FILE, W("GetOETreeViewWindow"), __LINE__,
                        W("Outlook Express Tree View Window not found"));
  return hFound;
}
