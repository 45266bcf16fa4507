// The add-in's entry and lifecycle: process-wide state, the CBT hook, the host check, the
// apply sequence and the teardown.
#include "zeloeplg.h"

#include <cstring>

#include "OEMessageStore.h"
#include "ZelLog.h"

COEMessageStore* gpOEMessageStore = NULL;
CSpamReporter* gpSpamReport = NULL;
HMODULE ghZelModule = NULL;
BOOL gbOEHostProcess = FALSE;
HHOOK ghZelCBTHook = NULL;
HWND ghOEMainWnd = NULL;
HWND ghOEMenubarWnd = NULL;
WNDPROC gpfnOEMainWndProc = NULL;
HMODULE ghZelSelfReference = NULL;

BOOL IsNtVersion6() {
  OSVERSIONINFOW info;
  memset(&info, 0, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return FALSE;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 6;
}
