// wintrust: WinVerifyTrust, the check of a file's code signature. Only the generic
// verification action on files is provided; how signatures and signers are represented
// is the platform's (zel/signature.h), and no user interface is ever shown.
#pragma once

#include "guiddef.h"
#include "windef.h"
#include "winerror.h"

// {00AAC56B-CD44-11d0-8CC2-00C04FC295EE}
#define WINTRUST_ACTION_GENERIC_VERIFY_V2 \
  {0x00aac56b, 0xcd44, 0x11d0, {0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee}}

typedef struct WINTRUST_FILE_INFO_ {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;  // optional: an open handle (with read access) whose file is checked
  GUID* pgKnownSubject;
} WINTRUST_FILE_INFO, *PWINTRUST_FILE_INFO;

struct WINTRUST_CATALOG_INFO_;
struct WINTRUST_BLOB_INFO_;
struct WINTRUST_SGNR_INFO_;
struct WINTRUST_CERT_INFO_;
struct WINTRUST_SIGNATURE_SETTINGS_;

typedef struct _WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    struct WINTRUST_FILE_INFO_* pFile;
    struct WINTRUST_CATALOG_INFO_* pCatalog;
    struct WINTRUST_BLOB_INFO_* pBlob;
    struct WINTRUST_SGNR_INFO_* pSgnr;
    struct WINTRUST_CERT_INFO_* pCert;
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  struct WINTRUST_SIGNATURE_SETTINGS_* pSignatureSettings;
} WINTRUST_DATA, *PWINTRUST_DATA;

// dwUIChoice (no user interface is shown whatever the choice)
#define WTD_UI_ALL 1
#define WTD_UI_NONE 2
#define WTD_UI_NOBAD 3
#define WTD_UI_NOGOOD 4
// fdwRevocationChecks (signer keys are not revoked, only removed from the store)
#define WTD_REVOKE_NONE 0x00000000
#define WTD_REVOKE_WHOLECHAIN 0x00000001
// dwUnionChoice
#define WTD_CHOICE_FILE 1
#define WTD_CHOICE_CATALOG 2
#define WTD_CHOICE_BLOB 3
#define WTD_CHOICE_SIGNER 4
#define WTD_CHOICE_CERT 5
// dwStateAction
#define WTD_STATEACTION_IGNORE 0x00000000
#define WTD_STATEACTION_VERIFY 0x00000001
#define WTD_STATEACTION_CLOSE 0x00000002
// dwProvFlags (accepted, without effect)
#define WTD_REVOCATION_CHECK_NONE 0x00000010
#define WTD_SAFER_FLAG 0x00000100
#define WTD_CACHE_ONLY_URL_RETRIEVAL 0x00001000

// ERROR_SUCCESS for a file signed by a trusted signer and unchanged since; otherwise
// TRUST_E_NOSIGNATURE (no signature), TRUST_E_BAD_DIGEST (changed after signing, or the
// signature does not match), CERT_E_UNTRUSTEDROOT (the signer is not trusted),
// CRYPT_E_FILE_ERROR (the file cannot be read; the last error tells why),
// TRUST_E_PROVIDER_UNKNOWN (another action), TRUST_E_SUBJECT_FORM_UNKNOWN (not a file),
// E_INVALIDARG. The last error is set to the result, except for CRYPT_E_FILE_ERROR.
LONG WINAPI WinVerifyTrust(HWND hwnd, GUID* pgActionID, LPVOID pWVTData);
