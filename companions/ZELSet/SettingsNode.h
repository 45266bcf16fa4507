// The settings library's nodes: ISettingsNode over the settings store. Shared by the
// library's export and by zel-settings, so the tool sees the tree exactly as the add-in does.
#pragma once

#include "ISettingsNode.h"

namespace zel::zelset {

// The root of the prefix's settings tree, as "GETSETTINGS" hands it out; 0 on success.
DWORD OpenRoot(ISettingsNode** ppRoot);

}  // namespace zel::zelset
