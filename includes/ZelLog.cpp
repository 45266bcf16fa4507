// The one definition of the process-wide logger pointer; the library's attach and detach
// (the plug-in entry) create and release the logger it points to.
#include "ZelLog.h"

CCvFileLog* gpCvLog = NULL;
