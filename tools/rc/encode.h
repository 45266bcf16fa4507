// zel-rc's output: the resources of a script in Win32's binary layouts, packed into the
// resource section of zel/resources.h.
#pragma once

#include <cstdint>
#include <vector>

#include "script.h"

namespace zel::rc {

// Throws ScriptError for a bitmap file that cannot be used.
std::vector<uint8_t> EncodeSection(const Script& script);

}  // namespace zel::rc
