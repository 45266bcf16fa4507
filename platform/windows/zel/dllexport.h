// What a DLL declares, on Windows: the linker's module-definition file names the exports
// and their ordinals, so the markers of the platform's loader stand aside.
#pragma once

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

#define ZEL_DLLEXPORT extern "C"
#define ZEL_ORDINAL(ordinal, function)
#define ZEL_ORDINAL_EXPORTS(...) static_assert(true, "the .def file lists the ordinals")
