// InitCommonControlsEx: every common-control class is registered in every process the
// first time any class is looked up (as if comctl32.dll were always loaded), so this only
// makes sure that has happened and checks the caller's structure.
#include "user32/classes.h"
#include "win/commctrl.h"

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = GetLastError();
  zel::desktop::FindClass(TOOLBARCLASSNAMEW);  // the first lookup registers them all
  SetLastError(error);
  return TRUE;
}
