// The progress window of long operations: CZelPrgrsDlg is the controller an operation
// holds on its own thread; CProgressWnd is the window, running on a progress thread of its
// own so that it stays responsive while the operation keeps the caller's thread busy. The
// two talk through posted thread messages and one shared block, PRGSTHREAD_PARM.
#pragma once

#include "win/commctrl.h"
#include "win/windows.h"

#include "ZelWnd.h"

// Thread messages of the progress thread.
#define WM_PRGS_CREATE (WM_APP + 100)  // create the window
#define WM_PRGS_CLOSE (WM_APP + 101)   // close the window and end the thread
#define WM_PRGS_STEP (WM_APP + 102)    // wParam: the new position
#define WM_PRGS_FRONT (WM_USER + 101)  // bring the window to the foreground

#define PRGS_TITLE_CCH 260
#define PRGS_CANCEL_TEXT_CCH 128
#define PRGS_WND_CLASS W("AA681397-AE36-4969-B643-2C4B20595238")
#define PRGS_WND_CAPTION W("Corvane Junkwarden")
#define PRGS_WND_STYLE (WS_CAPTION | WS_CLIPCHILDREN)
#define PRGS_WND_EXSTYLE (WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT | WS_EX_NOINHERITLAYOUT)
#define PRGS_WND_WIDTH 310
#define PRGS_WND_HEIGHT 180            // with the cancel button
#define PRGS_WND_HEIGHT_NOCANCEL 137
#define PRGS_CANCEL_ID 5000
#define PRGS_TIMER_ID 1
#define PRGS_TIMEOUT_FIRST 5000        // no step since the window was shown
#define PRGS_TIMEOUT_STEP 300000       // no step since the last one, count incomplete
#define PRGS_TIMEOUT_DONE 500          // after the final step
#define PRGS_SHOW_WAIT 3000            // how long Show waits for the window
#define PRGS_STEP_PACE 20              // a shown position stays at least this long (ms)

#define IDS_PRGS_CANCEL 10115
#define IDS_PRGS_DEFAULT_TITLE 20403

// The block shared by a controller and its progress thread. The controller fills it before
// the thread starts; afterwards the thread writes only bCancelled and the controller only
// reads it. It lives until both are done with it: the controller and the thread each hold
// a reference (lRefs), and the last to let go closes the event and frees the block, so
// the controller never waits for the thread to end.
typedef struct tagPRGSTHREAD_PARM {
  HANDLE hSyncEvent;  // auto-reset; signalled once the window is up
  DWORD dwTotal;
  LONG volatile bCancelled;
  DWORD bShowCancel;
  WCHAR szTitle[PRGS_TITLE_CCH];
  LONG volatile lRefs;
  // The controller's latest position, and whether the window will look at it again: set
  // by the step that posts WM_PRGS_STEP, cleared by the window once its shown position has
  // stood PRGS_STEP_PACE ms. Steps made meanwhile need no message of their own: the window
  // then shows the latest position, so a long operation costs a few messages a second
  // instead of one per item.
  LONG volatile lPos;
  LONG volatile bStepQueued;
} PRGSTHREAD_PARM, *LPPRGSTHREAD_PARM;

class CZelPrgrsDlg {
 public:
  CZelPrgrsDlg();
  ~CZelPrgrsDlg();

  // Starts the progress thread and waits (at most 3 s) until its window is up. A total of
  // 1 or less shows nothing; without a title the window shows the default one.
  void Show(DWORD dwTotal, LPCWSTR pszTitle, BOOL bShowCancel);
  // Adds n to the position and tells the window; TRUE once the user has cancelled.
  BOOL Step(DWORD n);
  void BringToFront();
  // Closes the window (when it is still there) and lets go of the block.
  void Destroy();

 private:
  CZelPrgrsDlg(const CZelPrgrsDlg&) = delete;
  CZelPrgrsDlg& operator=(const CZelPrgrsDlg&) = delete;

  PRGSTHREAD_PARM* m_pParm;
  DWORD m_dwThreadId;
  HANDLE m_hEvent;
  DWORD m_dwPos;
};

class CProgressWnd : public CZelWindowImpl<CProgressWnd> {
 public:
  DECLARE_WND_CLASS_EX(PRGS_WND_CLASS, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

  BEGIN_MSG_MAP(CProgressWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    COMMAND_HANDLER(PRGS_CANCEL_ID, BN_CLICKED, OnCancel)
    MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  CProgressWnd();

  // The progress thread; its argument is the block, of which it holds a reference.
  static DWORD WINAPI ProgressThread(LPVOID lpParameter);

 private:
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCtlColorStatic(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  void LayoutControls();
  void SetLabel(DWORD dwPos);
  void SetPosition(DWORD dwPos);

  DWORD m_dwTotal;
  WCHAR m_szTitle[PRGS_TITLE_CCH];
  DWORD m_dwThreadId;
  HWND m_hProgress;
  HWND m_hLabel;
  HWND m_hCancel;
  PRGSTHREAD_PARM* m_pParm;
};
