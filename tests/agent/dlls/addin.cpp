// A stand-in for the add-in library, installed as zeloeplg.dll: ordinal 1 installs a CBT
// hook for the whole desktop and ordinal 2 removes it, as the agent expects of the add-in.
#include "zel/dllexport.h"

namespace {

HMODULE gModule = nullptr;
HHOOK gHook = nullptr;

}  // namespace

// Exported: another process that loads this library for the hook finds the procedure by it.
ZEL_DLLEXPORT LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(gHook, code, wParam, lParam);
}

namespace {

BOOL WINAPI Initialize() {
  if (!gHook) gHook = SetWindowsHookExW(WH_CBT, CbtProc, gModule, 0);
  return gHook != nullptr;
}

void WINAPI Uninitialize() {
  if (gHook) UnhookWindowsHookEx(gHook);
  gHook = nullptr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gModule = instance;
  return TRUE;
}

ZEL_ORDINAL_EXPORTS(ZEL_ORDINAL(1, Initialize), ZEL_ORDINAL(2, Uninitialize));
