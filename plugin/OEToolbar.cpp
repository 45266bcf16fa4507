// The add-in's toolbar button (being built).
#include "OEToolbar.h"

void HookOEToolbar() {}
