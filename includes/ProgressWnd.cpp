// The progress controller and window. The window is made, moved on and closed only on
// its own thread, in answer to the thread messages the controller posts; it closes itself
// when no step comes for a while, half a second after the final step, or when the user
// cancels.
#include "ProgressWnd.h"

#include <new>

#include "win/strsafe.h"

#include "CvFrmWnd.h"
#include "ZelLog.h"
#include "ZelResources.h"

#define PRGS_FILE W("..\\..\\includes\\ProgressWnd")
#define PRGS_FUNC_SHOW W("CZelPrgrsDlg::Show")
#define PRGS_FUNC_THREAD W("CProgressWnd::ProgressThread")
#define PRGS_FUNC_ONCREATE W("CProgressWnd::OnCreate")

#define PRGS_LABEL_CCH (PRGS_TITLE_CCH + 32)

// Lets go of one reference to the block; the last closes its event and frees it.
static void ReleasePrgsParm(PRGSTHREAD_PARM* pParm) {
  if (InterlockedDecrement(&pParm->lRefs) != 0) return;
  if (pParm->hSyncEvent) CloseHandle(pParm->hSyncEvent);
  HeapFree(GetProcessHeap(), 0, pParm);
}

// ---- the controller ------------------------------------------------------------------

CZelPrgrsDlg::CZelPrgrsDlg() : m_pParm(NULL), m_dwThreadId(0), m_hEvent(NULL), m_dwPos(0) {}

CZelPrgrsDlg::~CZelPrgrsDlg() { Destroy(); }

void CZelPrgrsDlg::Show(DWORD dwTotal, LPCWSTR pszTitle, BOOL bShowCancel) {
  // Shown again: the earlier window goes, and keeps its own block until its thread ends.
  if (m_dwThreadId) Destroy();

  if (!m_pParm) {
    m_pParm = static_cast<PRGSTHREAD_PARM*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PRGSTHREAD_PARM)));
    if (!m_pParm) {
      if (gpCvLog)
        gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_SHOW, 448, W("Create PRGSTHREAD_PARM failed, out of memory!!!"));
      return;
    }
    m_pParm->lRefs = 1;  // the controller's
  }
  if (!m_hEvent) {
    m_hEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
    if (!m_hEvent) {
      if (gpCvLog)
        gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_SHOW, 457, W("Create SyncEvent failed, err=%d"), GetLastError());
      return;
    }
    // The block holds the event from now on: whoever lets go of the block last closes it.
    m_pParm->hSyncEvent = m_hEvent;
  }

  m_pParm->dwTotal = 0;
  m_pParm->bCancelled = FALSE;
  m_pParm->bShowCancel = FALSE;
  m_pParm->szTitle[0] = 0;
  m_pParm->lPos = 0;
  m_pParm->bStepQueued = FALSE;
  m_dwPos = 0;

  if (dwTotal <= 1) return;

  m_pParm->dwTotal = dwTotal;
  if (pszTitle)
    StringCchCopyW(m_pParm->szTitle, PRGS_TITLE_CCH, pszTitle);
  else
    ZelLoadString(IDS_PRGS_DEFAULT_TITLE, m_pParm->szTitle, PRGS_TITLE_CCH);
  m_pParm->bShowCancel = bShowCancel;
  // The resource library is loaded here, on the operation's thread, which owns it; the
  // progress thread then only reads its handle for the cancel button's text.
  ZelGetResourceLibrary();

  InterlockedIncrement(&m_pParm->lRefs);  // the thread's
  DWORD dwThreadId = 0;
  HANDLE hThread = CreateThread(NULL, 0, CProgressWnd::ProgressThread, m_pParm, 0, &dwThreadId);
  if (!hThread) {
    DWORD dwError = GetLastError();
    InterlockedDecrement(&m_pParm->lRefs);
    if (gpCvLog)
      gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_SHOW, 484,
                          W("Could not create the progress window thread, err=%d, not showing progress"), dwError);
    return;
  }
  m_dwThreadId = dwThreadId;
  WaitForSingleObject(m_hEvent, PRGS_SHOW_WAIT);
  CloseHandle(hThread);
}

BOOL CZelPrgrsDlg::Step(DWORD n) {
  if (m_dwThreadId) {
    m_dwPos += n;
    InterlockedExchange(&m_pParm->lPos, static_cast<LONG>(m_dwPos));
    // While the window is to look at the position again (a step message queued, or the
    // shown position standing), it will show this one too. A failed post (the window has
    // gone) leaves the next step to try again.
    if (InterlockedExchange(&m_pParm->bStepQueued, TRUE) == FALSE &&
        !PostThreadMessageW(m_dwThreadId, WM_PRGS_STEP, m_dwPos, 0))
      InterlockedExchange(&m_pParm->bStepQueued, FALSE);
  }
  return m_pParm ? m_pParm->bCancelled : FALSE;
}

void CZelPrgrsDlg::BringToFront() {
  if (m_dwThreadId) PostThreadMessageW(m_dwThreadId, WM_PRGS_FRONT, 0, 0);
}

void CZelPrgrsDlg::Destroy() {
  if (m_dwThreadId) PostThreadMessageW(m_dwThreadId, WM_PRGS_CLOSE, 0, 0);
  m_hEvent = NULL;  // closed with the block
  if (m_pParm) {
    ReleasePrgsParm(m_pParm);
    m_pParm = NULL;
  }
  m_dwThreadId = 0;
}

// ---- the window ----------------------------------------------------------------------

CProgressWnd::CProgressWnd()
    : m_dwTotal(0), m_dwThreadId(0), m_hProgress(NULL), m_hLabel(NULL), m_hCancel(NULL), m_pParm(NULL) {
  m_szTitle[0] = 0;
}

DWORD WINAPI CProgressWnd::ProgressThread(LPVOID lpParameter) {
  PRGSTHREAD_PARM* pParm = static_cast<PRGSTHREAD_PARM*>(lpParameter);
  CProgressWnd* pWnd = NULL;
  BOOL bClosing = FALSE;

  MSG msg;
  PeekMessageW(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
  PostThreadMessageW(GetCurrentThreadId(), WM_PRGS_CREATE, 0, 0);

  for (;;) {
    BOOL bRet = GetMessageW(&msg, NULL, 0, 0);
    if (bRet == 0 || bRet == -1) break;
    if (msg.hwnd) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      continue;
    }
    switch (msg.message) {
      case WM_PRGS_CREATE: {
        INITCOMMONCONTROLSEX icc = {sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        if (!InitCommonControlsEx(&icc)) {
          if (gpCvLog)
            gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_THREAD, 81, W("Could not initialize common controls, err=%d"),
                                GetLastError());
          PostThreadMessageW(GetCurrentThreadId(), WM_PRGS_CLOSE, 0, 0);
          break;
        }
        if (!_CvFrmWndInitialize()) {
          if (gpCvLog)
            gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_THREAD, 88,
                                W("Unable to initialize the Lumo frame window, err=%d"), GetLastError());
          PostThreadMessageW(GetCurrentThreadId(), WM_PRGS_CLOSE, 0, 0);
          break;
        }
        pWnd = new (std::nothrow) CProgressWnd;
        if (!pWnd) {
          if (gpCvLog)
            gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_THREAD, 95,
                                W("Could not create instance of main progress window class"));
          PostThreadMessageW(GetCurrentThreadId(), WM_PRGS_CLOSE, 0, 0);
          break;
        }
        pWnd->m_dwThreadId = GetCurrentThreadId();
        pWnd->m_dwTotal = pParm->dwTotal;
        StringCchCopyW(pWnd->m_szTitle, PRGS_TITLE_CCH, pParm->szTitle);
        pWnd->m_pParm = pParm;
        RECT rc = {0, 0, PRGS_WND_WIDTH, pParm->bShowCancel ? PRGS_WND_HEIGHT : PRGS_WND_HEIGHT_NOCANCEL};
        if (!pWnd->Create(NULL, rc, NULL, PRGS_WND_STYLE, PRGS_WND_EXSTYLE)) {
          if (gpCvLog)
            gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_THREAD, 114,
                                W("Unable to create an instance of main progress frame window, err=%d"),
                                GetLastError());
          delete pWnd;
          pWnd = NULL;
          PostThreadMessageW(GetCurrentThreadId(), WM_PRGS_CLOSE, 0, 0);
          break;
        }
        pWnd->CenterWindow();
        pWnd->ShowWindow(SW_SHOWNORMAL);
        pWnd->SetForegroundWindow();
        pWnd->SetWindowText(PRGS_WND_CAPTION);
        pWnd->SetLabel(0);
        SetEvent(pParm->hSyncEvent);
        break;
      }
      case WM_PRGS_STEP: {
        DWORD dwPos = static_cast<DWORD>(InterlockedCompareExchange(&pParm->lPos, 0, 0));
        if (dwPos < static_cast<DWORD>(msg.wParam)) dwPos = static_cast<DWORD>(msg.wParam);
        if (!pWnd || !pWnd->m_hWnd) {
          InterlockedExchange(&pParm->bStepQueued, FALSE);
          break;
        }
        pWnd->SetPosition(dwPos);
        if (dwPos >= pParm->dwTotal) {
          InterlockedExchange(&pParm->bStepQueued, FALSE);
          break;
        }
        // Let the position stand a moment, then take whatever came meanwhile through the
        // queue again, so that other messages are not kept waiting. Cleared before the
        // position is read: a step made from here on posts for itself.
        Sleep(PRGS_STEP_PACE);
        InterlockedExchange(&pParm->bStepQueued, FALSE);
        DWORD dwNow = static_cast<DWORD>(InterlockedCompareExchange(&pParm->lPos, 0, 0));
        if (dwNow != dwPos && InterlockedExchange(&pParm->bStepQueued, TRUE) == FALSE)
          PostThreadMessageW(GetCurrentThreadId(), WM_PRGS_STEP, dwNow, 0);
        break;
      }
      case WM_PRGS_FRONT:
        if (pWnd && pWnd->m_hWnd) pWnd->SetForegroundWindow();
        break;
      case WM_PRGS_CLOSE:
        // A timer, the cancel button and the controller may each ask; the first closes.
        if (bClosing) break;
        bClosing = TRUE;
        _CvFrmWndUnInitialize();
        if (pWnd) {
          if (pWnd->m_hWnd) pWnd->DestroyWindow();
          delete pWnd;
          pWnd = NULL;
        }
        PostQuitMessage(0);
        break;
      default:
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        break;
    }
  }

  if (pWnd) {  // the loop failed before the window was closed
    if (pWnd->m_hWnd) pWnd->DestroyWindow();
    delete pWnd;
  }
  ReleasePrgsParm(pParm);
  return 0;
}

void CProgressWnd::SetLabel(DWORD dwPos) {
  WCHAR szCount[32];
  WCHAR szLabel[PRGS_LABEL_CCH];
  StringCchPrintfW(szCount, 32, W(":  %d / %d"), dwPos, m_dwTotal);
  StringCchCopyW(szLabel, PRGS_LABEL_CCH, m_szTitle);
  StringCchCatW(szLabel, PRGS_LABEL_CCH, szCount);
  ::SetWindowTextW(m_hLabel, szLabel);
}

void CProgressWnd::SetPosition(DWORD dwPos) {
  SetLabel(dwPos);
  ::SendMessageW(m_hProgress, PBM_SETPOS, dwPos, 0);
  KillTimer(PRGS_TIMER_ID);
  SetTimer(PRGS_TIMER_ID, dwPos >= m_dwTotal ? PRGS_TIMEOUT_DONE : PRGS_TIMEOUT_STEP);
}

// The controls in client coordinates, keeping their Z order.
void CProgressWnd::LayoutControls() {
  RECT rc;
  GetClientRect(&rc);
  int w = rc.right - rc.left;
  ::SetWindowPos(m_hLabel, NULL, 10, 18, w - 20, 18, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(m_hProgress, NULL, 10, 54, w - 20, 18, SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_hCancel) ::SetWindowPos(m_hCancel, NULL, (w - 80) / 2, 90, 80, 25, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CProgressWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  HINSTANCE hInstance = NULL;
  m_hProgress = CreateWindowExW(0, PROGRESS_CLASSW, W("Progress"), WS_CHILD | WS_CLIPSIBLINGS | PBS_SMOOTH, 0, 0, 0, 0,
                                m_hWnd, NULL, hInstance, NULL);
  if (!m_hProgress) {
    if (gpCvLog)
      gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_ONCREATE, 195, W("Cannot create the progress bar control. Error: %u"),
                          GetLastError());
    return -1;
  }
  m_hLabel = CreateWindowExW(0, W("Static"), W(""), WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, m_hWnd, NULL, hInstance,
                             NULL);
  if (!m_hLabel) {
    if (gpCvLog)
      gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_ONCREATE, 206, W("Cannot create the static label control. Error: %u"),
                          GetLastError());
    return -1;
  }
  if (m_pParm && m_pParm->bShowCancel) {
    WCHAR szCancel[PRGS_CANCEL_TEXT_CCH];
    ZelLoadString(IDS_PRGS_CANCEL, szCancel, PRGS_CANCEL_TEXT_CCH);
    m_hCancel = CreateWindowExW(0, W("BUTTON"), szCancel, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_DEFPUSHBUTTON,
                                0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(PRGS_CANCEL_ID)),
                                hInstance, NULL);
    if (!m_hCancel) {
      if (gpCvLog)
        gpCvLog->LogWarning(PRGS_FILE, PRGS_FUNC_ONCREATE, 222, W("Cannot create the cancel button. Error: %u"),
                            GetLastError());
      return -1;
    }
  }
  LayoutControls();
  ::SendMessageW(m_hProgress, PBM_SETBARCOLOR, 0, RGB(0, 0, 0));
  ::SendMessageW(m_hProgress, PBM_SETRANGE32, 0, m_dwTotal);
  ::SendMessageW(m_hProgress, PBM_SETPOS, 0, 0);
  ::ShowWindow(m_hLabel, SW_SHOW);
  ::ShowWindow(m_hProgress, SW_SHOW);
  SetTimer(PRGS_TIMER_ID, PRGS_TIMEOUT_FIRST);
  return 0;
}

LRESULT CProgressWnd::OnTimer(UINT, WPARAM, LPARAM, BOOL&) {
  PostThreadMessageW(m_dwThreadId, WM_PRGS_CLOSE, 0, 0);
  return 0;
}

LRESULT CProgressWnd::OnCancel(WORD, WORD, HWND, BOOL&) {
  PostThreadMessageW(m_dwThreadId, WM_PRGS_CLOSE, 0, 0);
  if (m_pParm) InterlockedExchange(&m_pParm->bCancelled, TRUE);
  return 0;
}

// The user cannot close the window: it goes with its operation or its timer.
LRESULT CProgressWnd::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if ((wParam & 0xFFF0) != SC_CLOSE) bHandled = FALSE;
  return 0;
}

// The label on the window's own background (the class's COLOR_WINDOW, white).
LRESULT CProgressWnd::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&) {
  HDC hdc = reinterpret_cast<HDC>(wParam);
  SetBkColor(hdc, RGB(255, 255, 255));
  return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

LRESULT CProgressWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
