// The add-in's commands (being built).
#include "ZelCommand.h"

BOOL OnZelCommand(UINT uId) { return FALSE; }
