// The finders of the host's windows.
#include "OEWindows.h"

#include "ZelLog.h"

#define OEWINDOWS_FILE W(".\\OEWindows")

namespace {

const WCHAR kMainWindowClass[] = W("Outlook Express Browser Class");
const WCHAR kTreeViewClass[] = W("SysTreeView32");

struct CWindowSearch {
  LPCWSTR pszClass;
  HWND hFound;
};

BOOL IsOfClass(HWND hWnd, LPCWSTR pszClass) {
  WCHAR szClass[64];
  if (GetClassNameW(hWnd, szClass, 64) == 0) return FALSE;
  for (DWORD i = 0;; ++i) {
    if (szClass[i] != pszClass[i]) return FALSE;
    if (szClass[i] == 0) return TRUE;
  }
}

BOOL CALLBACK FindMainWindow(HWND hWnd, LPARAM lParam) {
  CWindowSearch* pSearch = (CWindowSearch*)lParam;
  if (pSearch == NULL) return FALSE;
  DWORD dwProcess = 0;
  GetWindowThreadProcessId(hWnd, &dwProcess);
  if (!IsOfClass(hWnd, pSearch->pszClass) || dwProcess != GetCurrentProcessId()) return TRUE;
  pSearch->hFound = hWnd;
  return FALSE;
}

BOOL CALLBACK FindChildWindow(HWND hWnd, LPARAM lParam) {
  CWindowSearch* pSearch = (CWindowSearch*)lParam;
  if (pSearch == NULL) return FALSE;
  if (!IsOfClass(hWnd, pSearch->pszClass)) return TRUE;
  pSearch->hFound = hWnd;
  return FALSE;
}

}  // namespace

HWND GetOEMainWindow() {
  CWindowSearch search = {kMainWindowClass, NULL};
  EnumWindows(FindMainWindow, (LPARAM)&search);
  if (search.hFound == NULL && gpCvLog)
    gpCvLog->LogError(OEWINDOWS_FILE, W("GetOEMainWindow"), __LINE__,
                      W("Error finding Outlook Express Main Window. classname - %s"), kMainWindowClass);
  return search.hFound;
}

HWND GetOETreeViewWindow(HWND hMainWnd) {
  if (hMainWnd == NULL) hMainWnd = GetOEMainWindow();
  if (hMainWnd == NULL) return NULL;
  CWindowSearch search = {kTreeViewClass, NULL};
  EnumChildWindows(hMainWnd, FindChildWindow, (LPARAM)&search);
  if (search.hFound == NULL && gpCvLog)
    gpCvLog->LogWarning(OEWINDOWS_FILE, W("GetOETreeViewWindow"), __LINE__,
                        W("Outlook Express Tree View Window not found"));
  return search.hFound;
}
