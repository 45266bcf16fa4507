// The companion loader and the product's folders. Every candidate is checked for its
// signature before it is loaded; one that is missing, unsigned, altered or that does not
// load is passed over without a word, and the caller reports the overall failure.
#include "ZelModules.h"

#include "win/shlobj.h"
#include "win/strsafe.h"

BOOL BuildModulePath(LPWSTR pszPath, LPCWSTR pszFolder, LPCWSTR pszSeparator, LPCWSTR pszName) {
  pszPath[0] = 0;
  if (FAILED(StringCchCopyW(pszPath, MAX_PATH, pszFolder)) || FAILED(StringCchCatW(pszPath, MAX_PATH, pszSeparator)) ||
      FAILED(StringCchCatW(pszPath, MAX_PATH, pszName))) {
    pszPath[0] = 0;
    return FALSE;
  }
  return TRUE;
}

HMODULE LoadTrustedModule(LPCWSTR pszPath, BOOL bAsData) {
  // Shared for reading only: while the handle is open nobody writes, deletes or renames it.
  HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return NULL;
  HMODULE hModule = NULL;
  if (IsZelModuleTrusted(pszPath, hFile)) {
    DWORD dwFlags = bAsData ? LOAD_LIBRARY_AS_DATAFILE : 0;
    hModule = LoadLibraryExW(pszPath, NULL, dwFlags | LOAD_LIBRARY_REQUIRE_SIGNED_TARGET);
    // Windows before 8.1 does not know the flag; there the handle held above is what keeps
    // the checked file in place until it is loaded.
    if (hModule == NULL && GetLastError() == ERROR_INVALID_PARAMETER)
      hModule = LoadLibraryExW(pszPath, NULL, dwFlags);
  }
  DWORD dwError = GetLastError();
  CloseHandle(hFile);
  SetLastError(dwError);
  return hModule;
}

BOOL GetHostExeFolder(LPWSTR pszFolder) {
  pszFolder[0] = 0;
  DWORD cch = GetModuleFileNameW(NULL, pszFolder, MAX_PATH);
  if (cch == 0 || cch >= MAX_PATH) {
    pszFolder[0] = 0;
    return FALSE;
  }
  for (DWORD i = cch; i > 0; --i) {
    if (pszFolder[i - 1] == W('\\')) {
      pszFolder[i - 1] = 0;
      return TRUE;
    }
  }
  pszFolder[0] = 0;
  return FALSE;
}

// A text value of a key under HKEY_LOCAL_MACHINE into a MAX_PATH buffer.
static BOOL ReadMachineText(LPCWSTR pszKey, LPCWSTR pszValue, LPWSTR pszText) {
  pszText[0] = 0;
  HKEY hKey = NULL;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
  DWORD dwType = 0;
  DWORD cbText = (MAX_PATH - 1) * sizeof(WCHAR);
  LONG lResult = RegQueryValueExW(hKey, pszValue, NULL, &dwType, (LPBYTE)pszText, &cbText);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) {
    pszText[0] = 0;
    return FALSE;
  }
  // The stored text need not carry its terminator.
  pszText[cbText / sizeof(WCHAR)] = 0;
  return TRUE;
}

BOOL GetZelInstallDirValue(LPWSTR pszFolder) {
  return ReadMachineText(ZEL_PRODUCT_KEY_PATH, ZEL_INSTALL_DIR_VALUE, pszFolder);
}

BOOL GetShellFolder(int nCsidl, LPWSTR pszFolder) {
  pszFolder[0] = 0;
  return SUCCEEDED(SHGetFolderPathW(NULL, nCsidl, NULL, SHGFP_TYPE_CURRENT, pszFolder));
}

BOOL GetZelInstallFolder(LPWSTR pszFolder) {
  if (GetZelInstallDirValue(pszFolder)) return TRUE;
  WCHAR szProgramFiles[MAX_PATH];
  if (!GetShellFolder(CSIDL_PROGRAM_FILES, szProgramFiles)) return FALSE;
  return SUCCEEDED(StringCchCopyW(pszFolder, MAX_PATH, szProgramFiles)) &&
         SUCCEEDED(StringCchCatW(pszFolder, MAX_PATH, W("\\Corvane\\ZEL")));
}

BOOL GetSuiteCommonFolder(LPWSTR pszFolder) {
  WCHAR szFolder[MAX_PATH];
  if (!ReadMachineText(ZEL_SUITE_KEY_PATH, ZEL_COMMON_FILES_DIR_VALUE, szFolder) || szFolder[0] == 0) {
    WCHAR szCommonFiles[MAX_PATH];
    if (!GetShellFolder(CSIDL_PROGRAM_FILES_COMMON, szCommonFiles) ||
        !BuildModulePath(szFolder, szCommonFiles, W("\\"), W("Corvane\\Orvik"))) {
      pszFolder[0] = 0;
      return FALSE;
    }
  }
  LPCWSTR pszStart = szFolder[0] == W('"') ? szFolder + 1 : szFolder;
  WCHAR szLong[MAX_PATH];
  if (FAILED(StringCchCopyW(szLong, MAX_PATH - 1, pszStart))) {
    pszFolder[0] = 0;
    return FALSE;
  }
  int cch = lstrlenW(szLong);
  while (cch > 0 && szLong[cch - 1] == W('\\')) szLong[--cch] = 0;
  szLong[cch++] = W('\\');
  szLong[cch] = 0;
  // The short form where the folder exists; a folder that does not exist keeps its name.
  DWORD cchShort = GetShortPathNameW(szLong, pszFolder, MAX_PATH);
  if (cchShort == 0 || cchShort >= MAX_PATH) StringCchCopyW(pszFolder, MAX_PATH, szLong);
  return TRUE;
}

HMODULE LoadZelCompanionLibrary(LPCWSTR pszFileName) {
  WCHAR szFolder[MAX_PATH];
  WCHAR szPath[MAX_PATH];
  HMODULE hModule = NULL;

  if (GetHostExeFolder(szFolder) && BuildModulePath(szPath, szFolder, W("\\"), pszFileName))
    hModule = LoadTrustedModule(szPath, FALSE);
  if (!hModule && GetZelInstallFolder(szFolder) && BuildModulePath(szPath, szFolder, W("\\"), pszFileName))
    hModule = LoadTrustedModule(szPath, FALSE);
  if (!hModule && GetShellFolder(CSIDL_PROGRAM_FILES_COMMON, szFolder) &&
      BuildModulePath(szPath, szFolder, W("\\Corvane\\ZEL\\"), pszFileName))
    hModule = LoadTrustedModule(szPath, FALSE);
  if (!hModule && GetShellFolder(CSIDL_SYSTEM, szFolder) && BuildModulePath(szPath, szFolder, W("\\"), pszFileName))
    hModule = LoadTrustedModule(szPath, FALSE);
  if (!hModule && BuildModulePath(szPath, ZEL_FIXED_INSTALL_FOLDER, W(""), pszFileName))
    hModule = LoadTrustedModule(szPath, FALSE);

  if (!hModule) SetLastError(ERROR_MOD_NOT_FOUND);
  return hModule;
}
