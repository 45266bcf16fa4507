// The frame-window library of the maker's platform (lumoplf.dll), reached through two
// stubs that find the library and its exports on their first call.
#pragma once

#include "win/windows.h"

// The platform header that declares the frame-window library; the library's file name
// is its last component followed by ".dll".
#define CVFRMWND_LIBRARY_HEADER W("..\\..\\..\\..\\Shared\\src\\include\\lumoplf")

// Non-zero when the frame window was initialised; 0 with last error
// ERROR_INVALID_FUNCTION when the library or its export is missing.
BOOL WINAPI _CvFrmWndInitialize();
BOOL WINAPI _CvFrmWndUnInitialize();
