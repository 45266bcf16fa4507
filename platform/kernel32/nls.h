// kernel32 internals shared by the code-page and locale files: the machine's locale and
// code pages as the prefix configures them.
#pragma once

#include "win/windef.h"

namespace zel::nls {

// The machine's LCID ("LCID" of the prefix, default 1033).
LCID MachineLcid();
// The Macintosh code page that goes with the machine's locale (CP_MACCP).
UINT MacCodePage();

}  // namespace zel::nls
