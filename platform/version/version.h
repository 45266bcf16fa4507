// Version records: what GetFileVersionInfoW hands out from a module's RT_VERSION resource.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "win/windows.h"

namespace zel {

// The version record in an RT_VERSION resource's bytes, or nullopt when the record's own
// length (which VerQueryValueW trusts) is shorter than its header or runs past the resource.
std::optional<std::vector<BYTE>> VersionRecordOf(std::span<const BYTE> resource);

}  // namespace zel
