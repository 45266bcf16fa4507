// The identifiers that the host's store header declares, defined once for the Windows
// build (the SDK's DEFINE_GUID declares them; initguid.h makes it define them).
#include <objbase.h>
#include <initguid.h>

#include "win/msoeapi.h"
