// A test DLL linked "nodelete": it stays mapped after its last free, as a shared object
// with such a flag (or with unique symbols) does.
#include "events.h"
#include "zel/dllexport.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD fdwReason, LPVOID) {
  RecordDllEvent("NoDelete", ReasonName(fdwReason));
  return TRUE;
}

ZEL_DLLEXPORT int Stays() { return 1; }
