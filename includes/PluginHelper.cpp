// The settings and help launchers (being built).
#include "PluginHelper.h"

DWORD OnViewSettings() { return ERROR_CALL_NOT_IMPLEMENTED; }
DWORD OnViewHelp() { return ERROR_CALL_NOT_IMPLEMENTED; }
