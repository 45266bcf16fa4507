// Windows and messages: creation order with the CBT hook, subclassing chains, the order
// of sent and posted messages, and EnumChildWindows' order.
#include <string>

#include "conformance.h"

using conformance::Pump;

namespace {

std::string gLog;  // what the procedures and hooks saw, in order

void Log(const std::string& what) {
  if (!gLog.empty()) gLog += ',';
  gLog += what;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: Log("nccreate"); break;
    case WM_CREATE: Log("create"); break;
    case WM_DESTROY: Log("destroy"); break;
    case WM_NCDESTROY: Log("ncdestroy"); break;
    case WM_PARENTNOTIFY: Log(LOWORD(wParam) == WM_CREATE ? "parentnotify-create" : "parentnotify-destroy"); break;
    case WM_APP: Log("app" + std::to_string(wParam)); return 100 + wParam;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const WCHAR* ClassName() {
  static bool registered = false;
  if (!registered) {
    conformance::RegisterWindowClass(W("ZelConformance"), RecordingProc);
    registered = true;
  }
  return W("ZelConformance");
}

HWND MakeWindow(HWND parent, int id = 0) {
  return CreateWindowExW(0, ClassName(), W(""), parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 50, 50, parent,
                         parent ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : NULL, GetModuleHandleW(NULL),
                         NULL);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    CBT_CREATEWNDW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
    bool ours = !IS_INTRESOURCE(create->lpcs->lpszClass) && lstrcmpiW(create->lpcs->lpszClass, ClassName()) == 0;
    Log(ours ? "cbt-create" : "cbt-create-other");
  } else if (code == HCBT_DESTROYWND) {
    Log("cbt-destroy");
  }
  return CallNextHookEx(NULL, code, wParam, lParam);
}

}  // namespace

// The hook sees a window before its procedure does and before it is destroyed; a child's
// parent hears of its creation after WM_CREATE and of its destruction before WM_DESTROY.
CONFORMANCE_CHECK(cbt_creation_order) {
  HWND parent = MakeWindow(NULL);
  HHOOK hook = SetWindowsHookExW(WH_CBT, CbtHook, NULL, GetCurrentThreadId());
  check.Expect("hook", hook != NULL, 1);
  gLog.clear();
  HWND child = MakeWindow(parent, 7);
  check.ExpectText("create", gLog, "cbt-create,nccreate,create,parentnotify-create");
  gLog.clear();
  DestroyWindow(child);
  check.ExpectText("destroy", gLog, "cbt-destroy,parentnotify-destroy,destroy,ncdestroy");
  UnhookWindowsHookEx(hook);
  gLog.clear();
  DestroyWindow(parent);
  check.ExpectText("unhooked", gLog, "destroy,ncdestroy");
}

namespace {

WNDPROC gBeforeFirst, gBeforeSecond;

LRESULT CALLBACK FirstSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) Log("first");
  return CallWindowProcW(gBeforeFirst, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK SecondSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) Log("second");
  return CallWindowProcW(gBeforeSecond, hwnd, message, wParam, lParam) + 1;
}

}  // namespace

// Each SetWindowLongPtrW(GWLP_WNDPROC) returns the procedure it replaced; the newest runs
// first and hands on down the chain; putting the old one back unhooks it.
CONFORMANCE_CHECK(subclass_chain) {
  HWND hwnd = MakeWindow(NULL);
  gBeforeFirst = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FirstSubclass)));
  gBeforeSecond = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SecondSubclass)));
  check.Expect("first-replaced-class-proc", gBeforeFirst == RecordingProc, 1);
  check.Expect("second-replaced-first", gBeforeSecond == FirstSubclass, 1);
  check.Expect("current", GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SecondSubclass), 1);
  gLog.clear();
  check.Expect("result", SendMessageW(hwnd, WM_APP, 1, 0), 102);
  check.ExpectText("chain", gLog, "second,first,app1");
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gBeforeSecond));
  gLog.clear();
  check.Expect("result-unhooked", SendMessageW(hwnd, WM_APP, 2, 0), 102);
  check.ExpectText("chain-unhooked", gLog, "first,app2");
  DestroyWindow(hwnd);
}

namespace {

HWND gTarget;

// Posts, then sends without waiting for the answer: the sent message is queued as sent
// when SendNotifyMessageW returns.
DWORD WINAPI PostThenSend(LPVOID) {
  PostMessageW(gTarget, WM_APP, 3, 0);
  SendNotifyMessageW(gTarget, WM_APP, 4, 0);
  return 0;
}

}  // namespace

// A same-thread send runs at once; posted messages come out in order; a message sent from
// another thread runs inside GetMessageW before the posted ones are returned.
CONFORMANCE_CHECK(send_post_order) {
  HWND hwnd = MakeWindow(NULL);
  Pump();
  gLog.clear();
  PostMessageW(hwnd, WM_APP, 1, 0);
  check.Expect("send", SendMessageW(hwnd, WM_APP, 2, 0), 102);
  gTarget = hwnd;
  HANDLE thread = CreateThread(NULL, 0, PostThenSend, NULL, 0, NULL);
  WaitForSingleObject(thread, 5000);
  MSG msg;
  for (int i = 0; i < 2 && GetMessageW(&msg, NULL, 0, 0) > 0; ++i) {
    Log("got" + std::to_string(msg.wParam));
    DispatchMessageW(&msg);
  }
  CloseHandle(thread);
  check.ExpectText("order", gLog, "app2,app4,got1,app1,got3,app3");
  PostMessageW(hwnd, WM_APP + 1, 0, 0);
  PostMessageW(hwnd, WM_APP, 5, 0);
  check.Expect("filtered", PeekMessageW(&msg, NULL, WM_APP, WM_APP, PM_REMOVE) && msg.wParam == 5, 1);
  check.Expect("left", PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE) && msg.message == WM_APP + 1, 1);
  DestroyWindow(hwnd);
}

namespace {

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
  *reinterpret_cast<std::string*>(lParam) += std::to_string(GetDlgCtrlID(hwnd));
  return TRUE;
}

}  // namespace

// Children in creation order (the first created on top), each followed by its own.
CONFORMANCE_CHECK(enum_child_order) {
  HWND parent = MakeWindow(NULL);
  MakeWindow(parent, 1);
  HWND second = MakeWindow(parent, 2);
  MakeWindow(parent, 3);
  MakeWindow(second, 4);
  std::string order;
  EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&order));
  check.ExpectText("order", order, "1243");
  std::string below;
  EnumChildWindows(second, Collect, reinterpret_cast<LPARAM>(&below));
  check.ExpectText("below-second", below, "4");
  check.Expect("first-child", GetDlgCtrlID(GetWindow(parent, GW_CHILD)), 1);
  DestroyWindow(parent);
  check.Expect("children-gone", IsWindow(second), 0);
}
