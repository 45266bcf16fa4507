// Window hooks as the window code calls them.
#pragma once

#include "win/windows.h"

namespace zel::desktop {

// Runs the WH_CBT hooks that apply to the calling thread (its own, then the global
// ones); nonzero means that a hook refuses the action.
LRESULT CallCbtHook(int code, HWND hwnd, void* detail);

}  // namespace zel::desktop
