// The process-wide logger of the add-in. Null while no logger exists (outside a host, or
// before the library's attach created it); every call site tests it and then logs nothing.
#pragma once

#include "CvFileLog.h"

extern CCvFileLog* gpCvLog;
