// Window hooks.
#include "user32/hooks.h"

namespace zel::desktop {

LRESULT CallCbtHook(int code, HWND hwnd, void* detail) { return 0; }

}  // namespace zel::desktop
