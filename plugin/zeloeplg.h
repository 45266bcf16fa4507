// The add-in's process-wide state and its entry and lifecycle: the CBT hook, the host
// check, the apply sequence that brings the add-in into the host's windows, and the
// teardown. Each process that maps the library has its own copy of all of it.
#pragma once

#include "win/windows.h"

class COEMessageStore;
class CSpamReporter;

// The host's store sends this to the windows registered for a folder; the agent posts the
// other two to the host's main window. wParam is the new message's store id.
#define WM_OE_NEWMESSAGE (WM_USER + 1650)      // 2674
#define WM_ZEL_INBOXNEWMAIL (WM_USER + 1680)   // 2704
#define WM_ZEL_SPAMNEWMAIL (WM_USER + 1681)    // 2705

extern HMODULE ghZelModule;           // own module handle
extern BOOL gbOEHostProcess;          // the host flag
extern HHOOK ghZelCBTHook;            // null when no hook
extern HWND ghOEMainWnd;              // null until found
extern HWND ghOEMenubarWnd;           // the menu bar while the add-in's entry is on it
extern WNDPROC gpfnOEMainWndProc;     // the main window's previous procedure
extern CSpamReporter* gpSpamReport;   // gpOEMessageStore: see OEMessageStore.h
extern HMODULE ghZelSelfReference;    // the extra reference on the add-in's own library

// COsDetect's flags, one per system.
#define OS_WIN95_OLD 0x1
#define OS_WIN95 0x2
#define OS_WIN98 0x4
#define OS_NT4 0x8
#define OS_WIN2000 0x10
#define OS_WINXP 0x20
#define OS_NT6 0x40
#define OS_UNKNOWN 0x80000000

// Classifies the running system: the flag is fixed at construction (OS_UNKNOWN when the
// version cannot be read) and becomes OS_UNKNOWN when the object is destroyed.
class COsDetect {
 public:
  COsDetect();
  ~COsDetect();
  DWORD GetFlag() const { return m_dwFlag; }
  // The flag of a platform id (VER_PLATFORM_WIN32_*) and version.
  static DWORD Classify(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor);

 private:
  DWORD m_dwFlag;
};

BOOL WINAPI ZELOEPLG_Initialize();
void WINAPI ZELOEPLG_Uninitialize();

LRESULT CALLBACK ZEL_CBTHookProc(int nCode, WPARAM wParam, LPARAM lParam);
BOOL IsOEHostProcess();
BOOL IsZelOEPluginEnabled();
void ApplyZelPlugin();
void DeInitialize();
BOOL IsNtVersion6();

// The host main window's subclass procedure.
LRESULT CALLBACK ZEL_OEMainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
