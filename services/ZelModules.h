// Finding and loading the product's other libraries: the companion loader, the product's
// folders it searches, and the signature check that every candidate file must pass first.
#pragma once

#include "win/windows.h"

// The product's and the suite's keys under HKEY_LOCAL_MACHINE; the settings access reads
// the product key as well.
#define ZEL_PRODUCT_KEY_PATH W("SOFTWARE\\Corvane\\ZEL")
#define ZEL_SUITE_KEY_PATH W("SOFTWARE\\Corvane\\Orvik")
#define ZEL_INSTALL_DIR_VALUE W("Install Dir")
#define ZEL_COMMON_FILES_DIR_VALUE W("CommonFiles Dir")
#define ZEL_FIXED_INSTALL_FOLDER W("C:\\Program Files\\Corvane\\ZEL\\")

// Loads a companion library ("ZELSet.dll", "RptSpam.dll", "ZELOEPLG.DLL") from the first
// of the product's folders that holds a signed copy which loads; NULL (last error
// ERROR_MOD_NOT_FOUND) when none does. The caller frees the handle.
HMODULE LoadZelCompanionLibrary(LPCWSTR pszFileName);

// True when the file open as hFile (at pszPath) carries a valid signature of a signer the
// product accepts. The check reads the open file, not whatever the path names by then.
BOOL IsZelModuleTrusted(LPCWSTR pszPath, HANDLE hFile);

// Loads one candidate after the signature check: as a library, or with
// LOAD_LIBRARY_AS_DATAFILE when bAsData is set. NULL when the check or the load fails.
// The file is held open from the check to the load, so that it cannot be changed or
// replaced in between, and the load checks again the very image it maps.
HMODULE LoadTrustedModule(LPCWSTR pszPath, BOOL bAsData);

// The folders the loaders search, each without a trailing backslash unless noted; FALSE
// when the folder cannot be determined. Buffers hold MAX_PATH characters.
BOOL GetHostExeFolder(LPWSTR pszFolder);     // the folder of the process's executable
BOOL GetZelInstallDirValue(LPWSTR pszFolder);  // the product key's "Install Dir" value
BOOL GetZelInstallFolder(LPWSTR pszFolder);  // "Install Dir", else program files\Corvane\ZEL
BOOL GetShellFolder(int nCsidl, LPWSTR pszFolder);
// The suite's common folder in its short form, with exactly one trailing backslash.
BOOL GetSuiteCommonFolder(LPWSTR pszFolder);

// pszPath = pszFolder + pszSeparator + pszName, within MAX_PATH; FALSE when it does not fit.
BOOL BuildModulePath(LPWSTR pszPath, LPCWSTR pszFolder, LPCWSTR pszSeparator, LPCWSTR pszName);
