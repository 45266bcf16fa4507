// The Win32 subset that the system code calls.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "wincrypt.h"
#include "wingdi.h"
#include "winuser.h"
#include "winver.h"
#ifndef WIN32_LEAN_AND_MEAN
#include "shellapi.h"
#endif
