// MessageBoxW. Until the desktop exists there is nowhere to show a box: the call answers
// 0, the documented "the box could not be shown", with ERROR_CALL_NOT_IMPLEMENTED.
#include "win/windows.h"

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return 0;
}
