// A test DLL: records its entry-point calls, exports functions by name and by ordinal,
// and tells what handle it was given and what handle it finds for its own code.
#include "events.h"
#include "zel/dllexport.h"

namespace {

HINSTANCE gInstance = nullptr;
bool gFoundItselfDuringAttach = false;

// Exported by ordinal only, like a NONAME export: it has no C name.
int Secret() { return 42; }

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    gInstance = hinstDLL;
    gFoundItselfDuringAttach = GetModuleHandleW(u"ZelTest.dll") == hinstDLL;
  }
  RecordDllEvent("ZelTest", ReasonName(fdwReason));
  return TRUE;
}

ZEL_DLLEXPORT int Add(int a, int b) { return a + b; }
ZEL_DLLEXPORT HINSTANCE InstanceFromEntryPoint() { return gInstance; }
ZEL_DLLEXPORT BOOL FoundItselfDuringAttach() { return gFoundItselfDuringAttach; }

ZEL_DLLEXPORT HMODULE ModuleOfOwnCode() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&Secret), &module);
  return module;
}

ZEL_ORDINAL_EXPORTS(ZEL_ORDINAL(1, Add), ZEL_ORDINAL(7, Secret));
