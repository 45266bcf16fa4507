// The signature check of a candidate library: WinVerifyTrust's generic verification of
// the caller's open file, without any user interface. Only a file signed by a signer the
// machine trusts and unchanged since signing passes.
#include "ZelModules.h"

#include <cstring>

#include "win/softpub.h"
#include "win/wintrust.h"

BOOL IsZelModuleTrusted(LPCWSTR pszPath, HANDLE hFile) {
  if (!pszPath || !pszPath[0] || !hFile || hFile == INVALID_HANDLE_VALUE) return FALSE;
  WINTRUST_FILE_INFO fileInfo;
  memset(&fileInfo, 0, sizeof(fileInfo));
  fileInfo.cbStruct = sizeof(fileInfo);
  fileInfo.pcwszFilePath = pszPath;
  fileInfo.hFile = hFile;

  WINTRUST_DATA trustData;
  memset(&trustData, 0, sizeof(trustData));
  trustData.cbStruct = sizeof(trustData);
  trustData.dwUIChoice = WTD_UI_NONE;
  trustData.fdwRevocationChecks = WTD_REVOKE_NONE;
  trustData.dwUnionChoice = WTD_CHOICE_FILE;
  trustData.pFile = &fileInfo;
  trustData.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID actionId = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG lStatus = WinVerifyTrust(NULL, &actionId, &trustData);

  trustData.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(NULL, &actionId, &trustData);
  return lStatus == ERROR_SUCCESS;
}
