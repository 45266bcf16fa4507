// ZELSet.dll: the product's settings library. "GETSETTINGS" hands out the root of the
// settings tree kept in the prefix; the nodes implement ISettingsNode.
#include "SettingsNode.h"
#include "zel/dllexport.h"

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) { return TRUE; }

ZEL_DLLEXPORT DWORD WINAPI GETSETTINGS(ISettingsNode** ppRoot) { return zel::zelset::OpenRoot(ppRoot); }
