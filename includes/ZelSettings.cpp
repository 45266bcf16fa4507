// CZelSettings: loads the settings library through the companion loader, walks from the
// settings root to the current user's node and friends list, and reads the few settings
// the add-in needs, each falling back to its default.
#include "ZelSettings.h"

#include <cstring>

#include "win/strsafe.h"

#include "ZelLog.h"
#include "ZelModules.h"

#define ZELSETTINGS_FILE W("..\\includes\\ZelSettings")
#define ZELSETTINGS_INIT W("CZelSettings::Init")

static const char kDefaultSpamTag[] = "[SPAM]";

// Every node pointer starts null and m_bInitialized FALSE, so until Init succeeds the readers
// return their defaults and AddFriend does nothing.
CZelSettings::CZelSettings()
    : m_hSettingsDll(NULL),
      m_pfnGetSettings(NULL),
      m_pRootNode(NULL),
      m_pUserNode(NULL),
      m_pFriendsNode(NULL),
      m_bInitialized(FALSE) {
  m_szUserSid[0] = 0;
  m_szSpamTag[0] = 0;
}

// The nodes come from the library's GETSETTINGS export, so they are closed before the library is
// freed; closing them afterwards would call into code that is no longer loaded.
CZelSettings::~CZelSettings() {
  ReleaseNodes();
  if (m_hSettingsDll) {
    FreeLibrary(m_hSettingsDll);
    m_hSettingsDll = NULL;
  }
  m_pfnGetSettings = NULL;
}

// Each pointer is cleared once its node is closed, so a second call finds nothing to close.
// Clearing m_bInitialized sends GetUserSpamTag back to its default.
void CZelSettings::ReleaseNodes() {
  if (m_pUserNode) {
    m_pUserNode->Close();
    m_pUserNode = NULL;
  }
  if (m_pRootNode) {
    m_pRootNode->Close();
    m_pRootNode = NULL;
  }
  if (m_pFriendsNode) {
    m_pFriendsNode->Close();
    m_pFriendsNode = NULL;
  }
  m_bInitialized = FALSE;
}

// The library is loaded once and kept across calls. The export is looked up again on each call.
// The walk goes from root to the SID value, then the user node, then "UserFriends". A failure
// returns FALSE with m_bInitialized still FALSE, but nodes opened before it stay held until the
// next Init or the destructor. So after a friends-node failure, GetUserValue and the switches
// still read from the user node.
BOOL CZelSettings::Init() {
  if (!m_hSettingsDll) {
    m_hSettingsDll = LoadZelCompanionLibrary(W("ZELSet.dll"));
    if (!m_hSettingsDll) {
      if (gpCvLog)
        gpCvLog->LogError(ZELSETTINGS_FILE, ZELSETTINGS_INIT, 64, W("Load Settings dll failed, err=%d"),
                          GetLastError());
      return FALSE;
    }
  }

  m_pfnGetSettings = (LPGETZELSETTINGFUNC)GetProcAddress(m_hSettingsDll, "GETSETTINGS");
  if (!m_pfnGetSettings) {
    if (gpCvLog)
      gpCvLog->LogError(ZELSETTINGS_FILE, ZELSETTINGS_INIT, 72,
                        W("Get LPGETZELSETTINGFUNC ProcAddress failed, err=%d"), GetLastError());
    return FALSE;
  }

  // A second Init starts over rather than leaking the nodes of the first.
  ReleaseNodes();

  // The settings calls report success as 0. The pointer is checked too, so a zero status with no
  // node still fails.
  if (m_pfnGetSettings(&m_pRootNode) != 0 || !m_pRootNode) {
    if (gpCvLog)
      gpCvLog->LogError(ZELSETTINGS_FILE, ZELSETTINGS_INIT, 79, W("Get ZEL Settings Root interface Pointer failed!"));
    return FALSE;
  }

  // The size goes in and out as bytes, and the buffer holds ZEL_SETTINGS_SID_BYTES / sizeof(WCHAR)
  // characters. For a 200-byte buffer, character 99 is forced to 0.
  DWORD cbSid = ZEL_SETTINGS_SID_BYTES;
  memset(m_szUserSid, 0, sizeof(m_szUserSid));
  DWORD dwResult = m_pRootNode->GetValue(W("Current_User_SID"), m_szUserSid, &cbSid);
  // The stored text need not carry its terminator; the last character is kept for it.
  m_szUserSid[ZEL_SETTINGS_SID_BYTES / sizeof(WCHAR) - 1] = 0;
  if (dwResult != 0 || m_szUserSid[0] == 0) {
    m_szUserSid[0] = 0;
    if (gpCvLog)
      gpCvLog->LogError(ZELSETTINGS_FILE, ZELSETTINGS_INIT, 89, W("Get Current user SID failed! err=%d"),
                        GetLastError());
    return FALSE;
  }

  // Whatever OpenNode left behind is dropped, so ReleaseNodes never closes a node that did not
  // open.
  if (m_pRootNode->OpenNode(m_szUserSid, &m_pUserNode) != 0 || !m_pUserNode) {
    m_pUserNode = NULL;
    if (gpCvLog)
      gpCvLog->LogError(ZELSETTINGS_FILE, ZELSETTINGS_INIT, 96,
                        W("Get ZEL Current User Settings interface Pointer failed!"));
    return FALSE;
  }

  if (m_pUserNode->OpenNode(W("UserFriends"), &m_pFriendsNode) != 0 || !m_pFriendsNode) {
    m_pFriendsNode = NULL;
    if (gpCvLog)
      gpCvLog->LogError(ZELSETTINGS_FILE, ZELSETTINGS_INIT, 103,
                        W("Get User Friends Settings interface Pointer failed!"));
    return FALSE;
  }

  m_bInitialized = TRUE;
  return TRUE;
}

// Missing arguments or no user node give 1, a non-zero failure status. Otherwise the node's own
// status is returned and *pcbData is updated by it.
DWORD CZelSettings::GetUserValue(LPCWSTR pszName, LPVOID pData, LPDWORD pcbData) {
  if (!pszName || !pData || !pcbData || !m_pUserNode) return 1;
  return m_pUserNode->GetValue(pszName, pData, pcbData);
}

// The default is written first on every call. The returned pointer is into the member buffer, and
// the next call overwrites it.
LPCSTR CZelSettings::GetUserSpamTag() {
  StringCchCopyA(m_szSpamTag, ZEL_SETTINGS_SPAM_TAG_BYTES, kDefaultSpamTag);
  if (!m_bInitialized) return m_szSpamTag;

  CHAR szTag[ZEL_SETTINGS_SPAM_TAG_BYTES];
  DWORD cbTag = ZEL_SETTINGS_SPAM_TAG_BYTES;
  if (m_pUserNode->GetValue(W("UserSpamTag"), szTag, &cbTag) == 0 && cbTag > 0) {
    // A value that fills the buffer without its terminator loses its last character.
    DWORD cchEnd = cbTag < ZEL_SETTINGS_SPAM_TAG_BYTES ? cbTag : ZEL_SETTINGS_SPAM_TAG_BYTES - 1;
    szTag[cchEnd] = 0;
    StringCchCopyA(m_szSpamTag, ZEL_SETTINGS_SPAM_TAG_BYTES, szTag);
  }
  return m_szSpamTag;
}

// A failed read or an empty value leaves strPart unchanged, so the caller's default stands.
// Callers must have checked m_pRootNode.
void CZelSettings::ReadAddressPart(LPCWSTR pszName, std::basic_string<WCHAR>& strPart) {
  WCHAR szPart[ZEL_SETTINGS_ADDRESS_BYTES / sizeof(WCHAR)];
  DWORD cbPart = ZEL_SETTINGS_ADDRESS_BYTES;
  if (m_pRootNode->GetValue(pszName, szPart, &cbPart) != 0 || cbPart == 0) return;
  DWORD cchPart = cbPart / sizeof(WCHAR);
  if (cchPart >= ZEL_SETTINGS_ADDRESS_BYTES / sizeof(WCHAR)) cchPart = ZEL_SETTINGS_ADDRESS_BYTES / sizeof(WCHAR) - 1;
  szPart[cchPart] = 0;
  strPart = szPart;
}

// The host comes first from the registry or the built-in default and the path from its default.
// Each is then replaced by the global setting when one is stored. Without a root node, both
// strings stay as passed in.
void CZelSettings::GetSpamReportAddress(BOOL bSpam, std::basic_string<WCHAR>& strHost, std::basic_string<WCHAR>& strPath) {
  if (!m_pRootNode) return;
  GetDefaultReportHost(strHost);
  strPath = ZEL_DEFAULT_REPORT_PATH;
  ReadAddressPart(bSpam ? W("GlobalSpamReportHost") : W("GlobalNotSpamReportHost"), strHost);
  ReadAddressPart(bSpam ? W("GlobalSpamReportUri") : W("GlobalNotSpamReportUri"), strPath);
}

// A stored value shorter than cbMinimum bytes counts as absent. dwValue starts at 0, so a 1-byte
// value is read as its low byte alone.
BOOL CZelSettings::ReadUserSwitch(LPCWSTR pszName, BOOL bDefault, DWORD cbMinimum) {
  if (!m_pUserNode) return bDefault;
  DWORD dwValue = 0;
  DWORD cbValue = sizeof(dwValue);
  if (m_pUserNode->GetValue(pszName, &dwValue, &cbValue) != 0 || cbValue < cbMinimum) return bDefault;
  return dwValue != 0;
}

// The report switches need more than one byte; the folder switch takes any value.
BOOL CZelSettings::IsAutoReportHamBody() { return ReadUserSwitch(W("UserAutoReportHamBody"), FALSE, 2); }
BOOL CZelSettings::IsAutoReportHamHeaders() { return ReadUserSwitch(W("UserAutoReportHamHeaders"), TRUE, 2); }
BOOL CZelSettings::IsAutoReportSpam() { return ReadUserSwitch(W("UserAutoReportSpam"), TRUE, 2); }
BOOL CZelSettings::UseJunkwardenFolder() { return ReadUserSwitch(W("UserSpamLocation"), TRUE, 1); }

// Only ASCII A–Z are lowercased; other characters pass unchanged. The entry node is named by the
// lowered address and closed after its "Type" value is written.
void CZelSettings::AddFriend(LPCWSTR pszAddress) {
  if (!m_pFriendsNode || !pszAddress) return;
  std::basic_string<WCHAR> strFriend(pszAddress);
  for (size_t i = 0; i < strFriend.size(); ++i)
    if (strFriend[i] >= W('A') && strFriend[i] <= W('Z')) strFriend[i] = (WCHAR)(strFriend[i] - W('A') + W('a'));

  ISettingsNode* pEntry = NULL;
  if (m_pFriendsNode->OpenNode(strFriend.c_str(), &pEntry) != 0 || !pEntry) return;
  DWORD dwType = 0;
  pEntry->SetValue(W("Type"), &dwType, sizeof(dwType), 1);
  pEntry->Close();
}

// The built-in host is kept unless the value is a non-empty REG_SZ. The terminator index is
// clamped to 255: a full 512-byte read gives 256 characters, so the last one is dropped.
void GetDefaultReportHost(std::basic_string<WCHAR>& strHost) {
  strHost = ZEL_DEFAULT_REPORT_HOST;
  HKEY hKey = NULL;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ZEL_PRODUCT_KEY_PATH, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
  WCHAR szHost[256];
  DWORD cbHost = sizeof(szHost);
  DWORD dwType = 0;
  if (RegQueryValueExW(hKey, ZEL_REPORT_HOST_VALUE, NULL, &dwType, (LPBYTE)szHost, &cbHost) == ERROR_SUCCESS &&
      dwType == REG_SZ && cbHost >= sizeof(WCHAR)) {
    szHost[cbHost / sizeof(WCHAR) < 256 ? cbHost / sizeof(WCHAR) : 255] = 0;
    if (szHost[0]) strHost = szHost;
  }
  RegCloseKey(hKey);
}
