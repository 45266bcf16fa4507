// The thread's last error.
#include "win/windows.h"

namespace {
// Each thread has its own copy, starting at ERROR_SUCCESS, so threads never see each other's
// errors.
thread_local DWORD tLastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError() { return tLastError; }
void WINAPI SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }
