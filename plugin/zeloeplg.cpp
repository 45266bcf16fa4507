// The add-in's entry and lifecycle: process-wide state, the CBT hook, the host check, the
// apply sequence and the teardown, and the host main window's subclass procedure.
#include "zeloeplg.h"

#include <cstring>
#include <new>

#include "OEMenuBar.h"
#include "OEMessageStore.h"
#include "OEToolbar.h"
#include "OEWindows.h"
#include "SpamReporter.h"
#include "ZelLog.h"
#include "ZelModules.h"
#include "ZelResources.h"
#include "ZelSettings.h"
#include "win/winver.h"
#include "zel/dllexport.h"

// Source-file tag passed to every log call in this file.
#define ZELOEPLG_FILE W(".\\zeloeplg")

// Created by ApplyZelPlugin and deleted when the host's main window gets WM_CLOSE. While it is
// null, the main window's procedure passes the store's notifications on to the host.
COEMessageStore* gpOEMessageStore = NULL;
CSpamReporter* gpSpamReport = NULL;
HMODULE ghZelModule = NULL;
// Set once per process in DllMain. The CBT hook does nothing in a process where it is FALSE.
BOOL gbOEHostProcess = FALSE;
HHOOK ghZelCBTHook = NULL;
HWND ghOEMainWnd = NULL;
HWND ghOEMenubarWnd = NULL;
// Non-null only while ZEL_OEMainWndProc is installed. ApplyZelPlugin subclasses only when it is
// null, and WM_CLOSE restores the previous procedure and clears it.
WNDPROC gpfnOEMainWndProc = NULL;
HMODULE ghZelSelfReference = NULL;

namespace {

const WCHAR kMessageViewClass[] = W("Outlook Express Message View");
const WCHAR kOutlookExpressExe[] = W("msimn.exe");
const WCHAR kWindowsMailExe[] = W("WinMail.exe");
// GetClassNameW cuts a longer class name short, so such a name can never equal the message view's
// class.
const DWORD kClassNameCch = 100;
// The lowest accepted file major version: a 5.x executable is refused and a 6.x one accepted.
const WORD kFirstHostVersion = 6;

// The debug build's trace of the agent's notifications; this build writes nothing.
inline void ZelDebugTrace(LPCWSTR pszFormat, WPARAM wParam) {}

}  // namespace

// ---- the operating system ----

COsDetect::COsDetect() : m_dwFlag(OS_UNKNOWN) {
  OSVERSIONINFOEXW info;
  memset(&info, 0, sizeof(info));
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
  // A system that rejects the extended structure's size is asked again with the basic structure.
  // If that fails too, the flag stays OS_UNKNOWN.
  if (!GetVersionExW((LPOSVERSIONINFOW)&info)) {
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW((LPOSVERSIONINFOW)&info)) return;
  }
  m_dwFlag = Classify(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

COsDetect::~COsDetect() { m_dwFlag = OS_UNKNOWN; }

// On NT, major 4 or below gives OS_NT4, 5.0 gives OS_WIN2000, 5.1 and 5.2 give OS_WINXP, 6.x gives
// OS_NT6, and 10.0 matches no case and gives OS_UNKNOWN. On the 9x platform, 4.10 gives OS_WIN95
// and 4.90 gives OS_WIN98.
DWORD COsDetect::Classify(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor) {
  if (dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (dwMajor < 4) return OS_WIN95_OLD;
    return dwMinor < 90 ? OS_WIN95 : OS_WIN98;
  }
  if (dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (dwMajor <= 4) return OS_NT4;
    if (dwMajor == 5) return dwMinor == 0 ? OS_WIN2000 : OS_WINXP;
    if (dwMajor == 6) return OS_NT6;
  }
  return OS_UNKNOWN;
}

// Reads the version afresh on each call, through a new COsDetect.
BOOL IsNtVersion6() {
  COsDetect os;
  return os.GetFlag() == OS_NT6;
}

// ---- the host check ----

BOOL IsOEHostProcess() {
  WCHAR szPath[MAX_PATH];
  DWORD cchPath = GetModuleFileNameW(NULL, szPath, MAX_PATH);
  // A path that did not fit is cut short: its file name is not the executable's.
  if (cchPath == 0 || cchPath >= MAX_PATH) return FALSE;
  szPath[cchPath] = 0;
  LPCWSTR pszName = NULL;
  // Keeps the part after the last backslash, so a path ending in \msimn.exe leaves pszName at
  // msimn.exe.
  for (LPCWSTR p = szPath; *p; ++p)
    if (*p == '\\') pszName = p + 1;
  // A path with no backslash has no file name to compare and is refused.
  if (pszName == NULL) return FALSE;
  // Only the two host executables pass, compared without regard to case.
  if (lstrcmpiW(pszName, kOutlookExpressExe) != 0 && lstrcmpiW(pszName, kWindowsMailExe) != 0) return FALSE;

  DWORD dwHandle = 0;
  DWORD cbInfo = GetFileVersionInfoSizeW(szPath, &dwHandle);
  if (cbInfo == 0) return FALSE;
  LPVOID pInfo = HeapAlloc(GetProcessHeap(), 0, cbInfo);
  if (pInfo == NULL) return FALSE;
  VS_FIXEDFILEINFO* pFixed = NULL;
  UINT cbFixed = 0;
  BOOL bVersion = GetFileVersionInfoW(szPath, dwHandle, cbInfo, pInfo) &&
                  VerQueryValueW(pInfo, W("\\"), (LPVOID*)&pFixed, &cbFixed) && pFixed != NULL &&
                  cbFixed >= sizeof(VS_FIXEDFILEINFO);
  // The major is read before the buffer is freed, since pFixed points into it. For file version
  // 6.0.2900 it is 6.
  WORD wMajor = bVersion ? HIWORD(pFixed->dwFileVersionMS) : 0;
  HeapFree(GetProcessHeap(), 0, pInfo);
  if (!bVersion || wMajor < kFirstHostVersion) return FALSE;

  // The log is opened only in a process that passed every check, and only if none exists yet.
  if (gpCvLog == NULL) CreateFileLog(W("Junkwarden"), ghZelModule, NULL, &gpCvLog);
  return TRUE;
}

// ---- the hook ----

BOOL WINAPI ZELOEPLG_Initialize() {
  if (ghZelCBTHook == NULL) {
    // Thread id 0 with this module makes the hook global, so the library is mapped into other
    // windowed processes, and DllMain decides in each one whether it is a host. A call made while
    // the hook is set installs nothing and returns TRUE.
    ghZelCBTHook = SetWindowsHookExW(WH_CBT, ZEL_CBTHookProc, ghZelModule, 0);
    if (ghZelCBTHook != NULL) {
      if (gpCvLog)
        gpCvLog->LogNormal(ZELOEPLG_FILE, W("ZELOEPLG_Initialize"), __LINE__,
                           W("ZELOEPLG_Initialize: CBT Hook installed"));
    } else if (gpCvLog) {
      gpCvLog->LogError(ZELOEPLG_FILE, W("ZELOEPLG_Initialize"), __LINE__,
                        W("ZELOEPLG_Initialize: Error installing CBT Hook. LastError - %u."), GetLastError());
    }
  }
  return ghZelCBTHook != NULL;
}

void WINAPI ZELOEPLG_Uninitialize() {
  if (ghZelCBTHook != NULL) {
    if (gpCvLog)
      gpCvLog->LogNormal(ZELOEPLG_FILE, W("ZELOEPLG_Uninitialize"), __LINE__,
                         W("ZELOEPLG_Uninitialize: Removing Windows Hook"));
    UnhookWindowsHookEx(ghZelCBTHook);
    // Clearing the handle lets a later ZELOEPLG_Initialize install the hook again.
    ghZelCBTHook = NULL;
  } else if (gpCvLog) {
    gpCvLog->LogWarning(ZELOEPLG_FILE, W("ZELOEPLG_Uninitialize"), __LINE__,
                        W("ZELOEPLG_Uninitialize: Hook not set or removed already"));
  }
}

LRESULT CALLBACK ZEL_CBTHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  // For HCBT_CREATEWND, wParam is the new window. Each new message view window calls
  // ApplyZelPlugin again. Its null-guarded steps are skipped, but HookOEToolbar and, off NT6,
  // HookOEMenuBar are called each time.
  if (gbOEHostProcess && nCode >= 0 && nCode == HCBT_CREATEWND && lParam != 0) {
    WCHAR szClass[kClassNameCch];
    if (GetClassNameW((HWND)wParam, szClass, kClassNameCch) != 0 && lstrcmpiW(szClass, kMessageViewClass) == 0 &&
        IsZelOEPluginEnabled())
      ApplyZelPlugin();
  }
  // Passed on in every case, so later hooks in the chain still see the event.
  return CallNextHookEx(ghZelCBTHook, nCode, wParam, lParam);
}

// ---- applying the add-in ----

BOOL IsZelOEPluginEnabled() {
  // On by default: settings that cannot be initialised, or a value that cannot be read, leave the
  // add-in enabled.
  BOOL bEnabled = TRUE;
  CZelSettings settings;
  if (!settings.Init()) return bEnabled;
  if (gpCvLog)
    gpCvLog->LogNormal(ZELOEPLG_FILE, W("IsZelOEPluginEnabled"), __LINE__, W("ZELSettings successfully initialized"));
  DWORD dwValue = 0;
  DWORD cbValue = sizeof(dwValue);
  if (settings.GetUserValue(W("OEPluginEnabled"), &dwValue, &cbValue) != 0) return bEnabled;
  // A value read with zero length counts as on. A stored 0 turns the add-in off, and any other
  // number leaves it on.
  bEnabled = cbValue == 0 || dwValue != 0;
  if (gpCvLog)
    gpCvLog->LogNormal(ZELOEPLG_FILE, W("IsZelOEPluginEnabled"), __LINE__,
                       W("ZELSettings returned OE_PLUGIN_ENABLED value=%d"), bEnabled ? 1 : 0);
  return bEnabled;
}

void ApplyZelPlugin() {
  // Looked up once and kept until a WM_CLOSE finds the window destroyed.
  if (ghOEMainWnd == NULL) {
    ghOEMainWnd = GetOEMainWindow();
    if (ghOEMainWnd == NULL) {
      if (gpCvLog)
        gpCvLog->LogError(ZELOEPLG_FILE, W("ApplyZelPlugin"), __LINE__, W("GetOutlookExpressMainWindow failed"));
      return;
    }
  }

  // The previous procedure is kept so every message can be passed on to it.
  if (gpfnOEMainWndProc == NULL)
    gpfnOEMainWndProc =
        (WNDPROC)SetWindowLongPtrW(ghOEMainWnd, GWLP_WNDPROC, (LONG_PTR)ZEL_OEMainWndProc);

  HookOEToolbar();
  BOOL bNt6 = IsNtVersion6();
  // On NT6 neither the menu bar hook nor the folder notifications below are set up, and WM_CLOSE
  // skips unregistering them to match.
  if (!bNt6) HookOEMenuBar();

  if (gpOEMessageStore == NULL) {
    gpOEMessageStore = new (std::nothrow) COEMessageStore();
    if (gpOEMessageStore != NULL) {
      // A failed Initialize ends this call before the reporter and self-reference are set up. The
      // store object stays, so a later call skips this block and goes on to the reporter.
      if (!gpOEMessageStore->Initialize()) {
        if (gpCvLog)
          gpCvLog->LogError(ZELOEPLG_FILE, W("ApplyZelPlugin"), __LINE__, W("gpOEMessageStore->Initialize failed"));
        return;
      }
      if (!bNt6) {
        // The inbox's notifications go to the main window, handled by ZEL_OEMainWndProc. The spam
        // folder's go to the menu bar window.
        gpOEMessageStore->RegisterInboxNotification(ghOEMainWnd, TRUE);
        gpOEMessageStore->RegisterJunkwardenNotification(ghOEMenubarWnd, TRUE);
      }
      gpOEMessageStore->InitMessageIdsTables();
      // The store runs its sweep once, and only while the spam folder is in use.
      gpOEMessageStore->MoveTaggedInboxMessages();
    }
  }

  if (gpSpamReport == NULL) {
    gpSpamReport = new (std::nothrow) CSpamReporter();
    // A reporter whose Init failed is still kept, and its Report then returns FALSE.
    if (gpSpamReport == NULL) {
      if (gpCvLog)
        gpCvLog->LogError(ZELOEPLG_FILE, W("ApplyZelPlugin"), __LINE__, W("Create gpSpamReport object failed!!!"));
    } else if (!gpSpamReport->Init()) {
      if (gpCvLog)
        gpCvLog->LogError(ZELOEPLG_FILE, W("ApplyZelPlugin"), __LINE__, W("Load report spam dll failed!!!"));
    }
  }

  // The extra reference keeps this library mapped in the host while the main window's procedure
  // points into it, even after the hook is removed.
  if (ghZelSelfReference == NULL) ghZelSelfReference = LoadZelCompanionLibrary(W("ZELOEPLG.DLL"));
}

// Runs at process detach. The hook is removed while the log still exists to record it, then the
// log is released and the resources are unloaded.
void DeInitialize() {
  if (ghZelCBTHook != NULL) {
    if (gpCvLog) gpCvLog->LogNormal(ZELOEPLG_FILE, W("DeInitialize"), __LINE__, W("Removing Windows Hook"));
    UnhookWindowsHookEx(ghZelCBTHook);
    ghZelCBTHook = NULL;
  }
  if (gpCvLog != NULL) {
    gpCvLog->Release();
    gpCvLog = NULL;
  }
  ZelUnloadResources();
}

// ---- the host main window ----

LRESULT CALLBACK ZEL_OEMainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    // The store and reporter are torn down before the host handles the close, undoing the
    // registrations made in ApplyZelPlugin.
    case WM_CLOSE:
      if (gpCvLog) gpCvLog->LogNormal(ZELOEPLG_FILE, W("ZEL_OEMainWndProc"), __LINE__, W("Closing OE Main Window"));
      if (gpOEMessageStore != NULL) {
        if (!IsNtVersion6()) {
          gpOEMessageStore->RegisterInboxNotification(ghOEMainWnd, FALSE);
          gpOEMessageStore->RegisterJunkwardenNotification(ghOEMenubarWnd, FALSE);
        }
        delete gpOEMessageStore;
        gpOEMessageStore = NULL;
      }
      if (gpSpamReport != NULL) {
        delete gpSpamReport;
        gpSpamReport = NULL;
      }
      break;
    case WM_ZEL_INBOXNEWMAIL:
      ZelDebugTrace(W("Got Inbox new mail notification from ZelAgent, id=%d"), wParam);
      // The agent's inbox notice is handled exactly like the host store's new-message notice.
      [[fallthrough]];
    case WM_OE_NEWMESSAGE:
      // Consumed only while a store exists; otherwise the message reaches the host's procedure.
      if (gpOEMessageStore != NULL) {
        gpOEMessageStore->OnInboxNewMessage((DWORD)wParam);
        return 0;
      }
      break;
    case WM_ZEL_SPAMNEWMAIL:
      ZelDebugTrace(W("Got Spam new mail notification from ZelAgent, id=%d"), wParam);
      if (gpOEMessageStore != NULL) {
        gpOEMessageStore->OnJunkwardenNewMessage((DWORD)wParam);
        return 0;
      }
      break;
  }

  // When no previous procedure is recorded, default processing stands in for it.
  LRESULT lResult = gpfnOEMainWndProc != NULL ? CallWindowProcW(gpfnOEMainWndProc, hWnd, uMsg, wParam, lParam)
                                              : DefWindowProcW(hWnd, uMsg, wParam, lParam);
  // The previous procedure is restored only after the host has handled WM_CLOSE. Clearing the
  // pointer lets a later ApplyZelPlugin subclass the window again.
  if (uMsg == WM_CLOSE && gpfnOEMainWndProc != NULL) {
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, (LONG_PTR)gpfnOEMainWndProc);
    gpfnOEMainWndProc = NULL;
  }
  // A host that destroyed its main window while closing shows a new one next time.
  if (uMsg == WM_CLOSE && hWnd == ghOEMainWnd && !IsWindow(hWnd)) ghOEMainWnd = NULL;
  return lResult;
}

// ---- the library's entry and exports ----

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    ghZelModule = hinstDLL;
    // No thread attach or detach notifications arrive, so only process attach and detach reach
    // this function.
    DisableThreadLibraryCalls(hinstDLL);
    // Decided once at attach. Non-host processes that the global hook maps the library into get
    // FALSE and ignore window creation.
    gbOEHostProcess = IsOEHostProcess();
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    DeInitialize();
  }
  return TRUE;
}

ZEL_ORDINAL_EXPORTS(ZEL_ORDINAL(1, ZELOEPLG_Initialize), ZEL_ORDINAL(2, ZELOEPLG_Uninitialize));
