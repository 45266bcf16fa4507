// A DLL that is no COM server: it exports no DllGetClassObject.
#include "zel/dllexport.h"

ZEL_DLLEXPORT int WINAPI Nothing() { return 0; }
