// zelres.dll: the product's resource library. It holds only resources (zelres.rc); the
// add-in reads installed copies as data files and never runs their code.
#include "zel/dllexport.h"

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) { return TRUE; }
