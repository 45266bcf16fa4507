// The window procedure behind every CZelWindowImpl. A window's messages arrive only on the
// thread that owns it, and an object is attached on that thread (at creation or when it
// subclasses), so each thread keeps its own list of attached objects and needs no lock.
#include "ZelWnd.h"

// The objects attached to windows of this thread.
static thread_local CZelWindowImplBase* t_pWindows = NULL;
// The object whose window this thread is creating: it takes the window at its first message.
static thread_local CZelWindowImplBase* t_pCreating = NULL;

BOOL CZelWindow::CenterWindow() const {
  RECT rcWindow;
  if (!::GetWindowRect(m_hWnd, &rcWindow)) return FALSE;
  RECT rcArea = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  HWND hWndOwner = ::GetWindow(m_hWnd, GW_OWNER);
  if (hWndOwner && ::IsWindowVisible(hWndOwner)) ::GetWindowRect(hWndOwner, &rcArea);
  int cx = rcWindow.right - rcWindow.left;
  int cy = rcWindow.bottom - rcWindow.top;
  int x = rcArea.left + (rcArea.right - rcArea.left - cx) / 2;
  int y = rcArea.top + (rcArea.bottom - rcArea.top - cy) / 2;
  return ::SetWindowPos(m_hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CZelWindowImplBase::CZelWindowImplBase() : m_pfnSuperWindowProc(NULL), m_pNextOnThread(NULL) {}

CZelWindowImplBase::~CZelWindowImplBase() {
  if (m_pfnSuperWindowProc)
    UnsubclassWindow(TRUE);
  else if (m_hWnd)
    Detach();
}

void CZelWindowImplBase::Attach(HWND hWnd) {
  m_hWnd = hWnd;
  m_pNextOnThread = t_pWindows;
  t_pWindows = this;
}

void CZelWindowImplBase::Detach() {
  for (CZelWindowImplBase** pp = &t_pWindows; *pp; pp = &(*pp)->m_pNextOnThread) {
    if (*pp == this) {
      *pp = m_pNextOnThread;
      break;
    }
  }
  m_pNextOnThread = NULL;
  m_hWnd = NULL;
}

CZelWindowImplBase* CZelWindowImplBase::FindOnThread(HWND hWnd) {
  for (CZelWindowImplBase* p = t_pWindows; p; p = p->m_pNextOnThread)
    if (p->m_hWnd == hWnd) return p;
  return NULL;
}

HWND CZelWindowImplBase::CreateImpl(const CZelWndClassInfo& info, HWND hWndParent, const RECT& rc, LPCWSTR pszName,
                                    DWORD dwStyle, DWORD dwExStyle, UINT_PTR nID) {
  if (m_hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  HMODULE hInstance = NULL;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&CZelWindowImplBase::WindowProc), &hInstance))
    hInstance = GetModuleHandleW(NULL);

  // Registered by the first window of the class; windows made on several threads at once
  // may race to it, and the loser finds the class there.
  WNDCLASSEXW wc = {sizeof(WNDCLASSEXW)};
  if (!GetClassInfoExW(hInstance, info.pszClassName, &wc)) {
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = info.uStyle;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(info.nBackground);
    wc.lpszClassName = info.pszClassName;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return NULL;
  }

  CZelWindowImplBase* pOuter = t_pCreating;
  t_pCreating = this;
  HWND hWnd = CreateWindowExW(dwExStyle, info.pszClassName, pszName, dwStyle, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, hWndParent, reinterpret_cast<HMENU>(nID), hInstance, NULL);
  t_pCreating = pOuter;
  return hWnd;
}

BOOL CZelWindowImplBase::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

BOOL CZelWindowImplBase::SubclassWindow(HWND hWnd) {
  if (m_hWnd || !::IsWindow(hWnd) || FindOnThread(hWnd) ||
      GetWindowThreadProcessId(hWnd, NULL) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDPROC pfnOld =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc)));
  if (!pfnOld) return FALSE;
  m_pfnSuperWindowProc = pfnOld;
  Attach(hWnd);
  return TRUE;
}

HWND CZelWindowImplBase::UnsubclassWindow(BOOL bForce) {
  if (!m_pfnSuperWindowProc || !m_hWnd) return NULL;
  HWND hWnd = m_hWnd;
  // A procedure put on top of ours keeps ours in its chain: then the window cannot be given
  // back without breaking that chain. Forced, the object lets go anyway and its procedure
  // goes on handing the window's messages to DefWindowProcW.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == WindowProc)
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
  else if (!bForce)
    return NULL;
  m_pfnSuperWindowProc = NULL;
  Detach();
  return hWnd;
}

LRESULT CZelWindowImplBase::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuperWindowProc) return CallWindowProcW(m_pfnSuperWindowProc, m_hWnd, uMsg, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CZelWindowImplBase::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CZelWindowImplBase* pThis = FindOnThread(hWnd);
  if (!pThis && t_pCreating) {
    pThis = t_pCreating;
    t_pCreating = NULL;
    pThis->Attach(hWnd);
  }
  if (!pThis) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);

  LRESULT lResult = 0;
  if (!pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))
    lResult = pThis->DefWindowProc(uMsg, wParam, lParam);
  if (uMsg == WM_NCDESTROY) {
    // The window's last message: the object lets it go (giving a subclassed window its
    // procedure back, as Windows expects by now) and may delete itself.
    if (pThis->m_pfnSuperWindowProc)
      pThis->UnsubclassWindow(TRUE);
    else
      pThis->Detach();
    pThis->OnFinalMessage(hWnd);
  }
  return lResult;
}
