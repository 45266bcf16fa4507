// The frame-window stubs. The library table and each stub's resolution are filled once
// and kept for the life of the process; a failed resolution is not retried. They run on
// the progress thread without a lock, as the progress window calls them one at a time.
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

static CvFrmWndLibrary g_frmWndLibraries[CVFRMWND_TABLE_SIZE];
static int g_nFrmWndLibraries = 0;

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

  HMODULE hModule = GetModuleHandleW(pszName);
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

static BOOL CallFrameWndExport(LPCSTR pszStubName, BOOL* pbResolved, FARPROC* ppfn) {
  if (!*pbResolved) {
    *ppfn = ResolveFrameWndExport(pszStubName);
    *pbResolved = TRUE;
  }
  if (!*ppfn) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  return ((LPCVFRMWNDFUNC)*ppfn)();
}

BOOL WINAPI _CvFrmWndInitialize() {
  static BOOL s_bResolved = FALSE;
  static FARPROC s_pfn = NULL;
  return CallFrameWndExport("_CvFrmWndInitialize", &s_bResolved, &s_pfn);
}

BOOL WINAPI _CvFrmWndUnInitialize() {
  static BOOL s_bResolved = FALSE;
  static FARPROC s_pfn = NULL;
  return CallFrameWndExport("_CvFrmWndUnInitialize", &s_bResolved, &s_pfn);
}
