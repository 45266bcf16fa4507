// lumoplf.dll: the frame-window library of the maker's platform. The add-in's progress
// window needs it initialised around its window; the stand-in keeps the count of
// initialisations so that an uninitialisation without one is refused.
#include <atomic>

#include "zel/dllexport.h"

namespace {
std::atomic<long> gInitialized{0};
}

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) { return TRUE; }

// Non-zero on success.
ZEL_DLLEXPORT BOOL WINAPI CvFrmWndInitialize() {
  ++gInitialized;
  return TRUE;
}

// Undoes one initialisation; FALSE (last error ERROR_INVALID_FUNCTION) when there is none.
ZEL_DLLEXPORT BOOL WINAPI CvFrmWndUnInitialize() {
  long current = gInitialized.load();
  while (current > 0)
    if (gInitialized.compare_exchange_weak(current, current - 1)) return TRUE;
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}
