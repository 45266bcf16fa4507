// A test DLL whose entry point refuses the attach. It is written as plain Win32 C++,
// without zel/dllexport.h, so its DllMain has a C++ name that the loader must find too.
#include "events.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD fdwReason, LPVOID) {
  RecordDllEvent("FailInit", ReasonName(fdwReason));
  return fdwReason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
