// The resource library. A copy beside the host executable is loaded as a library; the
// installed copies are only read as data files, so no code of theirs runs in the host.
// Each candidate is checked for its signature first.
#include "ZelResources.h"

#include "ZelModules.h"
#include "win/shlobj.h"

static HMODULE g_hZelResources = NULL;

// Returns the cached handle when there is one. Otherwise it tries each candidate in turn and keeps
// the first that LoadTrustedModule accepts: the copy beside the host executable with FALSE, then
// with TRUE the install folder value, the Program Files and common files folders, the system
// folder and the fixed install folder. A path that cannot be built skips only its own candidate.
// When none loads, NULL is stored, so every later call searches again.
HMODULE ZelGetResourceLibrary() {
  if (g_hZelResources) return g_hZelResources;
  WCHAR szFolder[MAX_PATH];
  WCHAR szPath[MAX_PATH];
  HMODULE hModule = NULL;

  if (GetHostExeFolder(szFolder) && BuildModulePath(szPath, szFolder, W("\\"), ZEL_RESOURCE_LIBRARY))
    hModule = LoadTrustedModule(szPath, FALSE);
  if (!hModule && GetZelInstallDirValue(szFolder) && BuildModulePath(szPath, szFolder, W("\\"), ZEL_RESOURCE_LIBRARY))
    hModule = LoadTrustedModule(szPath, TRUE);
  if (!hModule && GetShellFolder(CSIDL_PROGRAM_FILES, szFolder) &&
      BuildModulePath(szPath, szFolder, W("\\Corvane\\ZEL\\"), ZEL_RESOURCE_LIBRARY))
    hModule = LoadTrustedModule(szPath, TRUE);
  if (!hModule && GetShellFolder(CSIDL_PROGRAM_FILES_COMMON, szFolder) &&
      BuildModulePath(szPath, szFolder, W("\\Corvane\\ZEL\\"), ZEL_RESOURCE_LIBRARY))
    hModule = LoadTrustedModule(szPath, TRUE);
  if (!hModule && GetShellFolder(CSIDL_SYSTEM, szFolder) &&
      BuildModulePath(szPath, szFolder, W("\\"), ZEL_RESOURCE_LIBRARY))
    hModule = LoadTrustedModule(szPath, TRUE);
  if (!hModule && BuildModulePath(szPath, ZEL_FIXED_INSTALL_FOLDER, W(""), ZEL_RESOURCE_LIBRARY))
    hModule = LoadTrustedModule(szPath, TRUE);

  g_hZelResources = hModule;
  return hModule;
}

BOOL ZelLoadString(UINT uId, LPWSTR pszBuffer, int cchBuffer) {
  if (!pszBuffer || cchBuffer <= 0) return FALSE;
  pszBuffer[0] = 0;
  HMODULE hModule = ZelGetResourceLibrary();
  if (!hModule) return FALSE;
  return LoadStringW(hModule, uId, pszBuffer, cchBuffer) > 0;
}

HBITMAP ZelLoadBitmap(UINT uId) {
  HMODULE hModule = ZelGetResourceLibrary();
  if (!hModule) return NULL;
  return (HBITMAP)LoadImageW(hModule, MAKEINTRESOURCEW(uId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
}

int ZelMessageBox(HWND hOwner, UINT uTextId, UINT uCaptionId, UINT uType) {
  WCHAR szCaption[ZEL_MESSAGE_BOX_CCH];
  WCHAR szText[ZEL_MESSAGE_BOX_CCH];
  // The caption's result is ignored. ZelLoadString empties the buffer before anything can fail, so
  // a missing caption gives a box with an empty title rather than stray stack bytes.
  ZelLoadString(uCaptionId, szCaption, ZEL_MESSAGE_BOX_CCH);
  if (!ZelLoadString(uTextId, szText, ZEL_MESSAGE_BOX_CCH) || szText[0] == 0) return 0;
  return MessageBoxW(hOwner, szText, szCaption, uType);
}

void ZelUnloadResources() {
  if (g_hZelResources) {
    FreeLibrary(g_hZelResources);
    // Clearing the handle lets the next request load the library again.
    g_hZelResources = NULL;
  }
}
