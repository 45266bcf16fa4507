// The frame-window stubs. The library table and each stub's resolution are filled once
// and kept for the life of the process; a failed resolution is not retried. Each progress
// window calls them on a thread of its own, so two first calls may meet: one lock guards
// the table and the resolutions, and the library is held by a reference of our own.
#include "CvFrmWnd.h"

#include "ZelModules.h"
#include "win/shlobj.h"
#include "win/strsafe.h"

#define CVFRMWND_TABLE_SIZE 4

typedef BOOL(WINAPI* LPCVFRMWNDFUNC)();

struct CvFrmWndLibrary {
  WCHAR szName[MAX_PATH];
  HMODULE hModule;
};

// What a stub resolved, on its first call.
struct CvFrmWndExport {
  BOOL bResolved;
  FARPROC pfn;
};

static CvFrmWndLibrary g_frmWndLibraries[CVFRMWND_TABLE_SIZE];
static int g_nFrmWndLibraries = 0;

// Held only while the table is searched or filled and a stub resolved: a spin on an
// interlocked flag needs no setting up before the first call.
static LONG volatile g_lFrmWndLock = 0;

static void LockFrameWnd() {
  while (InterlockedCompareExchange(&g_lFrmWndLock, 1, 0) != 0) Sleep(1);
}

static void UnlockFrameWnd() { InterlockedExchange(&g_lFrmWndLock, 0); }

// "...\include\lumoplf" -> "lumoplf.dll".
static BOOL GetFrameWndLibraryName(LPWSTR pszName) {
  LPCWSTR pszHeader = CVFRMWND_LIBRARY_HEADER;
  LPCWSTR pszBase = pszHeader;
  for (LPCWSTR p = pszHeader; *p; ++p)
    if (*p == W('\\') || *p == W('/')) pszBase = p + 1;
  return SUCCEEDED(StringCchCopyW(pszName, MAX_PATH, pszBase)) && SUCCEEDED(StringCchCatW(pszName, MAX_PATH, W(".dll")));
}

static HMODULE FindFrameWndLibrary(LPCWSTR pszName) {
  for (int i = 0; i < g_nFrmWndLibraries; ++i)
    if (lstrcmpiW(g_frmWndLibraries[i].szName, pszName) == 0) return g_frmWndLibraries[i].hModule;

  // A module that is loaded already gets a reference of our own: its owner may free it
  // while the stubs go on calling into it.
  HMODULE hModule = NULL;
  if (!GetModuleHandleExW(0, pszName, &hModule)) hModule = NULL;
  WCHAR szFolder[MAX_PATH];
  WCHAR szPath[MAX_PATH];
  if (!hModule && GetHostExeFolder(szFolder) && BuildModulePath(szPath, szFolder, W("\\"), pszName))
    hModule = LoadTrustedModule(szPath, FALSE);
  // The suite's common folder ends in a backslash already.
  if (!hModule && GetSuiteCommonFolder(szFolder) && BuildModulePath(szPath, szFolder, W(""), pszName))
    hModule = LoadTrustedModule(szPath, FALSE);

  if (g_nFrmWndLibraries < CVFRMWND_TABLE_SIZE) {
    StringCchCopyW(g_frmWndLibraries[g_nFrmWndLibraries].szName, MAX_PATH, pszName);
    g_frmWndLibraries[g_nFrmWndLibraries].hModule = hModule;
    ++g_nFrmWndLibraries;
  }
  return hModule;
}

// The export behind a stub: the stub's name without its leading underscore, or the
// whole name when it carries a decoration ("@").
static FARPROC ResolveFrameWndExport(LPCSTR pszStubName) {
  WCHAR szName[MAX_PATH];
  if (!GetFrameWndLibraryName(szName)) return NULL;
  HMODULE hModule = FindFrameWndLibrary(szName);
  if (!hModule) return NULL;
  BOOL bDecorated = FALSE;
  for (LPCSTR p = pszStubName; *p; ++p)
    if (*p == '@') bDecorated = TRUE;
  LPCSTR pszExport = (!bDecorated && pszStubName[0] == '_') ? pszStubName + 1 : pszStubName;
  return GetProcAddress(hModule, pszExport);
}

static BOOL CallFrameWndExport(LPCSTR pszStubName, CvFrmWndExport* pExport) {
  LockFrameWnd();
  if (!pExport->bResolved) {
    pExport->pfn = ResolveFrameWndExport(pszStubName);
    pExport->bResolved = TRUE;
  }
  FARPROC pfn = pExport->pfn;
  UnlockFrameWnd();
  if (!pfn) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  return ((LPCVFRMWNDFUNC)pfn)();
}

BOOL WINAPI _CvFrmWndInitialize() {
  static CvFrmWndExport s_export = {FALSE, NULL};
  return CallFrameWndExport("_CvFrmWndInitialize", &s_export);
}

BOOL WINAPI _CvFrmWndUnInitialize() {
  static CvFrmWndExport s_export = {FALSE, NULL};
  return CallFrameWndExport("_CvFrmWndUnInitialize", &s_export);
}
