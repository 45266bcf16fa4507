// CZelWindowImpl: the add-in's window classes, written the way ATL writes them. A class
// derives from CZelWindowImpl<T>, names its window class with DECLARE_WND_CLASS_EX and
// keeps its messages in one map:
//
//   class CMyWnd : public CZelWindowImpl<CMyWnd> {
//    public:
//     DECLARE_WND_CLASS_EX(W("MyClass"), CS_HREDRAW | CS_VREDRAW, COLOR_WINDOW)
//     BEGIN_MSG_MAP(CMyWnd)
//       MESSAGE_HANDLER(WM_CREATE, OnCreate)
//       COMMAND_HANDLER(IDOK, BN_CLICKED, OnOk)
//     END_MSG_MAP()
//     LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
//     LRESULT OnOk(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
//   };
//
// A handler that clears bHandled passes its message on; a message that no entry handles
// goes to DefWindowProcW, or for a subclassed window (SubclassWindow) to the procedure it
// replaced. Each object serves one window, on the thread that owns the window; the
// objects are found through a list of that thread, so windows of other code (the host's)
// can be subclassed without using their extra bytes or user data.
#pragma once

#include "win/windows.h"

// ---- the message map -----------------------------------------------------------------

#define BEGIN_MSG_MAP(theClass)                                                                   \
 public:                                                                                          \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) \
      override {                                                                                  \
    BOOL bHandled = TRUE;                                                                         \
    (void)hWnd;                                                                                   \
    (void)bHandled;

// LRESULT func(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
#define MESSAGE_HANDLER(msg, func)                      \
  if (uMsg == (msg)) {                                  \
    bHandled = TRUE;                                    \
    lResult = func(uMsg, wParam, lParam, bHandled);     \
    if (bHandled) return TRUE;                          \
  }

// The same, for the messages from msgFirst to msgLast.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {       \
    bHandled = TRUE;                                   \
    lResult = func(uMsg, wParam, lParam, bHandled);    \
    if (bHandled) return TRUE;                         \
  }

// LRESULT func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled), for WM_COMMAND
// with that control id and notification code.
#define COMMAND_HANDLER(id, code, func)                                                        \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {              \
    bHandled = TRUE;                                                                           \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                 \
  }

// The same, for any notification code of the control id (or menu command).
#define COMMAND_ID_HANDLER(id, func)                                                           \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                          \
    bHandled = TRUE;                                                                           \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                 \
  }

// LRESULT func(int idCtrl, LPNMHDR pnmh, BOOL& bHandled), for WM_NOTIFY with that
// control id and notification code.
#define NOTIFY_HANDLER(id, cd, func)                                                                          \
  if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&         \
      reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                                     \
    bHandled = TRUE;                                                                                          \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                   \
    if (bHandled) return TRUE;                                                                                \
  }

#define END_MSG_MAP() \
  return FALSE;       \
  }

// ---- the window class ----------------------------------------------------------------

// The window class of a CZelWindowImpl: name, class styles and background (a system
// colour index; the class brush is that index + 1, as Windows takes it), arrow cursor.
#define DECLARE_WND_CLASS_EX(name, style, bkgnd)                                         \
  static const CZelWndClassInfo& GetWndClassInfo() {                                      \
    static const CZelWndClassInfo info = {(name), static_cast<UINT>(style), (bkgnd) + 1}; \
    return info;                                                                          \
  }

struct CZelWndClassInfo {
  LPCWSTR pszClassName;
  UINT uStyle;
  INT_PTR nBackground;
};

// ---- the window ----------------------------------------------------------------------

// A window handle with the calls made on it, as ATL's CWindow.
class CZelWindow {
 public:
  HWND m_hWnd;

  CZelWindow() : m_hWnd(NULL) {}
  operator HWND() const { return m_hWnd; }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
  }
  BOOL ShowWindow(int nCmdShow) const { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL SetWindowText(LPCWSTR pszText) const { return ::SetWindowTextW(m_hWnd, pszText); }
  BOOL GetClientRect(LPRECT pRect) const { return ::GetClientRect(m_hWnd, pRect); }
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags) const {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, uFlags);
  }
  BOOL SetForegroundWindow() const { return ::SetForegroundWindow(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT uElapse) const { return ::SetTimer(m_hWnd, nIDEvent, uElapse, NULL); }
  BOOL KillTimer(UINT_PTR nIDEvent) const { return ::KillTimer(m_hWnd, nIDEvent); }
  // Centres the window on its owner, or on the screen when it has none.
  BOOL CenterWindow() const;
};

// What every CZelWindowImpl shares: the message map's entry point, the window procedure
// that finds the object of a window, creation and subclassing.
class CZelWindowImplBase : public CZelWindow {
 public:
  CZelWindowImplBase();
  // A window must not outlive its object: destroy the window (or unsubclass it) first.
  // An object still attached gives a subclassed window its procedure back.
  virtual ~CZelWindowImplBase();

  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) = 0;
  // After the window's last message (WM_NCDESTROY); the object no longer has a window.
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  BOOL DestroyWindow();
  // Routes the messages of an existing window of this thread through the message map.
  BOOL SubclassWindow(HWND hWnd);
  // Gives the window back its own procedure; its handle, or NULL when it was not ours or
  // (unless forced) another procedure has been put on top of ours since.
  HWND UnsubclassWindow(BOOL bForce = FALSE);
  // The handling of a message that the map passes on.
  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 protected:
  HWND CreateImpl(const CZelWndClassInfo& info, HWND hWndParent, const RECT& rc, LPCWSTR pszName, DWORD dwStyle,
                  DWORD dwExStyle, UINT_PTR nID);

 private:
  void Attach(HWND hWnd);
  void Detach();
  static CZelWindowImplBase* FindOnThread(HWND hWnd);

  WNDPROC m_pfnSuperWindowProc;  // the replaced procedure of a subclassed window
  CZelWindowImplBase* m_pNextOnThread;
};

template <class T>
class CZelWindowImpl : public CZelWindowImplBase {
 public:
  // Registers the class (once per process) and creates the window.
  HWND Create(HWND hWndParent, const RECT& rc, LPCWSTR pszName = NULL, DWORD dwStyle = 0, DWORD dwExStyle = 0,
              UINT_PTR nID = 0) {
    return CreateImpl(T::GetWndClassInfo(), hWndParent, rc, pszName, dwStyle, dwExStyle, nID);
  }
};
