// The settings and help launchers: the product's settings page is a page of the security
// suite's shell program, its help the suite's compiled help file. Both are found below the
// suite's folder ("Install Dir" of the suite's key), else below the program-files folder.
// The HTML Help control is loaded on the first help request and kept; a control that
// cannot be loaded is not looked for again.
#include "PluginHelper.h"

#include "ZelLog.h"
#include "ZelModules.h"
#include "win/shellapi.h"
#include "win/shlobj.h"
#include "win/strsafe.h"

#define PLUGINHELPER_FILE W("..\\includes\\PluginHelper")

// The shell program's command line that opens the product's settings page.
#define CVSHELL_SETTINGS_COMMAND_LINE \
  W("/open:") W("8D6E2B44-4004-488d-A7A6-8B5CB377EE81") W("::") W("844EB7D6-2A65-4caa-8EF7-CDA2EFF9C602")

// Below the suite's parent folder (the "Install Dir" value without its last component).
#define SUITE_CVSHELL_PATH W("\\Orvik\\CvShell.exe")
#define SUITE_HELP_PATH W("\\Orvik\\Help\\Corvane.chm")
// Below the program-files folder.
#define MAKER_FOLDER W("\\Corvane")
#define PROGRAM_FILES_CVSHELL_PATH MAKER_FOLDER SUITE_CVSHELL_PATH

#define HTMLHELP_CONTROL_KEY W("CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32")
#define HTMLHELP_CONTROL_FILE W("hhctrl.ocx")
#define HTMLHELP_ORDINAL_W 15

typedef HWND(WINAPI* PFNHTMLHELPW)(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

// The HTML Help control, for the life of the process.
static HMODULE g_hHtmlHelp = NULL;
static PFNHTMLHELPW g_pfnHtmlHelpW = NULL;
static BOOL g_bHtmlHelpFailed = FALSE;

// pszPath = the suite's parent folder followed by pszBelow. FALSE when the suite's key or
// its "Install Dir" value cannot be read, or when the path would not fit: a path cut short
// could name another program.
static BOOL GetSuitePath(LPWSTR pszPath, size_t cchPath, LPCWSTR pszBelow) {
  HKEY hKey = NULL;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ZEL_SUITE_KEY_PATH, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  WCHAR szDir[MAX_PATH + 1] = {0};
  DWORD cbDir = MAX_PATH * sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(hKey, ZEL_INSTALL_DIR_VALUE, NULL, NULL, (LPBYTE)szDir, &cbDir);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS) return FALSE;
  LPWSTR pszLastBackslash = NULL;
  for (LPWSTR p = szDir; *p; ++p)
    if (*p == W('\\')) pszLastBackslash = p;
  if (pszLastBackslash) *pszLastBackslash = 0;
  return SUCCEEDED(StringCchCopyW(pszPath, cchPath, szDir)) && SUCCEEDED(StringCchCatW(pszPath, cchPath, pszBelow));
}

// pszPath = the program-files folder followed by pszBelow; the lookup's result, or
// ERROR_FILENAME_EXCED_RANGE as a result when the path would not fit.
static HRESULT GetProgramFilesPath(LPWSTR pszPath, size_t cchPath, LPCWSTR pszBelow) {
  HRESULT hr = SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES, NULL, SHGFP_TYPE_CURRENT, pszPath);
  if (FAILED(hr)) return hr;
  if (FAILED(StringCchCatW(pszPath, cchPath, pszBelow))) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  return hr;
}

DWORD OnViewSettings() {
  WCHAR szParameters[MAX_PATH] = {0};
  StringCchCopyW(szParameters, MAX_PATH, CVSHELL_SETTINGS_COMMAND_LINE);

  WCHAR szProgram[MAX_PATH] = {0};
  if (!GetSuitePath(szProgram, MAX_PATH, SUITE_CVSHELL_PATH) &&
      FAILED(GetProgramFilesPath(szProgram, MAX_PATH, PROGRAM_FILES_CVSHELL_PATH)))
    szProgram[0] = 0;  // nothing to start: the start below fails and says why

  SHELLEXECUTEINFOW shCvShellInfo = {0};
  shCvShellInfo.cbSize = sizeof(shCvShellInfo);
  shCvShellInfo.hwnd = NULL;
  shCvShellInfo.lpVerb = NULL;
  shCvShellInfo.lpFile = szProgram;
  shCvShellInfo.lpParameters = szParameters;
  shCvShellInfo.lpDirectory = NULL;
  shCvShellInfo.nShow = SW_SHOW;
  if (ShellExecuteExW(&shCvShellInfo)) return 0;

  DWORD dwError = GetLastError();
  if (gpCvLog)
    gpCvLog->LogWarning(PLUGINHELPER_FILE, W("OnViewSettings"), __LINE__, W("%s %08lx\r\n"),
                        W("ShellExecuteEx(shCvShellInfo) failed: "), dwError);
  return dwError;
}

DWORD OnViewHelp() {
  WCHAR szHelpFile[MAX_PATH] = {0};
  if (GetSuitePath(szHelpFile, MAX_PATH, SUITE_HELP_PATH)) {
    CallHtmlHelp(NULL, szHelpFile, 0, 0);
    return 0;
  }
  HRESULT hr = GetProgramFilesPath(szHelpFile, MAX_PATH, MAKER_FOLDER SUITE_HELP_PATH);
  if (FAILED(hr)) {
    if (gpCvLog)
      gpCvLog->LogWarning(PLUGINHELPER_FILE, W("OnViewHelp"), __LINE__, W("%s %08lx\r\n"),
                          W("SHGetFolderPath(CSIDL_PROGRAM_FILES) failed: "), (DWORD)hr);
    return (DWORD)hr;
  }
  CallHtmlHelp(NULL, szHelpFile, 0, 0);
  return (DWORD)hr;
}

// The control as its registration names it (single-byte text, at most 260 bytes); NULL
// when it is not registered or does not load there.
static HMODULE LoadRegisteredHtmlHelp() {
  HKEY hKey = NULL;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, HTMLHELP_CONTROL_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return NULL;
  CHAR szPath[MAX_PATH + 1] = {0};
  DWORD cbPath = MAX_PATH;
  LSTATUS status = RegQueryValueExA(hKey, NULL, NULL, NULL, (LPBYTE)szPath, &cbPath);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS || !szPath[0]) return NULL;
  WCHAR szWidePath[MAX_PATH + 1] = {0};
  if (!MultiByteToWideChar(CP_ACP, 0, szPath, -1, szWidePath, MAX_PATH + 1)) return NULL;
  return LoadLibraryW(szWidePath);
}

HWND CallHtmlHelp(HWND hOwner, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  if (g_bHtmlHelpFailed) return NULL;
  if (!g_hHtmlHelp) {
    g_hHtmlHelp = LoadRegisteredHtmlHelp();
    if (!g_hHtmlHelp) g_hHtmlHelp = LoadLibraryW(HTMLHELP_CONTROL_FILE);
    if (!g_hHtmlHelp) {
      g_bHtmlHelpFailed = TRUE;
      return NULL;
    }
  }
  if (!g_pfnHtmlHelpW) {
    g_pfnHtmlHelpW = (PFNHTMLHELPW)GetProcAddress(g_hHtmlHelp, MAKEINTRESOURCEA(HTMLHELP_ORDINAL_W));
    if (!g_pfnHtmlHelpW) {
      g_bHtmlHelpFailed = TRUE;
      return NULL;
    }
  }
  return g_pfnHtmlHelpW(hOwner, pszFile, uCommand, dwData);
}
