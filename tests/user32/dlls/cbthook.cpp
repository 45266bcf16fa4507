// A test DLL with a CBT hook procedure: it counts the windows it sees created in the
// process that loaded it, and refuses those titled "refused".
#include <string_view>

#include "zel/dllexport.h"

namespace {
int gCreated = 0;
}

ZEL_DLLEXPORT int CreatedCount() { return gCreated; }

ZEL_DLLEXPORT LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    ++gCreated;
    const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (cs->lpszName && std::u16string_view(cs->lpszName) == u"refused") return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
