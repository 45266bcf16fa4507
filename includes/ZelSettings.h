// Typed access to the product's settings through its settings library "ZELSet.dll":
// the root of the settings tree, the current user's node and the user's friends list.
// Every getter has a fixed default, so the add-in works without the product's settings.
#pragma once

#include <string>

#include "ISettingsNode.h"
#include "win/windows.h"

#define ZEL_SETTINGS_SID_BYTES 256
#define ZEL_SETTINGS_SPAM_TAG_BYTES 128
#define ZEL_SETTINGS_ADDRESS_BYTES 1024

// The value of the product's machine key (ZEL_PRODUCT_KEY_PATH, ZelModules.h) naming the
// spam-report server that the report addresses use unless the settings name another.
#define ZEL_REPORT_HOST_VALUE W("ReportHost")
#define ZEL_DEFAULT_REPORT_HOST W("reports.junkwarden.example")
#define ZEL_DEFAULT_REPORT_PATH W("/submit/zel50.asp")

class CZelSettings {
 public:
  CZelSettings();
  ~CZelSettings();

  // True when the library, the root, the user's node and the friends node are all held.
  BOOL Init();

  // A value of the user's node: 0 on success, 1 when an argument is missing or there is
  // no user node, otherwise the library's result.
  DWORD GetUserValue(LPCWSTR pszName, LPVOID pData, LPDWORD pcbData);

  // "UserSpamTag", default "[SPAM]"; the text lives in this object.
  LPCSTR GetUserSpamTag();
  // The host and path of the spam ("GlobalSpamReport...") or not-spam
  // ("GlobalNotSpamReport...") report address; untouched without a root node.
  void GetSpamReportAddress(BOOL bSpam, std::basic_string<WCHAR>& strHost, std::basic_string<WCHAR>& strPath);
  BOOL IsAutoReportHamBody();     // "UserAutoReportHamBody", default off
  BOOL IsAutoReportHamHeaders();  // "UserAutoReportHamHeaders", default on
  BOOL IsAutoReportSpam();        // "UserAutoReportSpam", default on
  BOOL UseJunkwardenFolder();     // "UserSpamLocation", default on

  // Adds the address (in lower case) to the user's friends.
  void AddFriend(LPCWSTR pszAddress);

 private:
  CZelSettings(const CZelSettings&);
  CZelSettings& operator=(const CZelSettings&);

  BOOL ReadUserSwitch(LPCWSTR pszName, BOOL bDefault, DWORD cbMinimum);
  void ReadAddressPart(LPCWSTR pszName, std::basic_string<WCHAR>& strPart);
  void ReleaseNodes();

  HMODULE m_hSettingsDll;
  LPGETZELSETTINGFUNC m_pfnGetSettings;
  ISettingsNode* m_pRootNode;
  ISettingsNode* m_pUserNode;
  ISettingsNode* m_pFriendsNode;
  WCHAR m_szUserSid[ZEL_SETTINGS_SID_BYTES / sizeof(WCHAR)];
  CHAR m_szSpamTag[ZEL_SETTINGS_SPAM_TAG_BYTES];
  BOOL m_bInitialized;
};

// The default host of the spam-report server: the product key's "ReportHost" value, or
// ZEL_DEFAULT_REPORT_HOST when it is not set.
void GetDefaultReportHost(std::basic_string<WCHAR>& strHost);
