// What ole32's sources share.
#pragma once

#include <optional>
#include <string>

namespace zel::ole32 {

// The default value (REG_SZ or REG_EXPAND_SZ, not empty) of a key under HKEY_CLASSES_ROOT.
std::optional<std::u16string> ClassesRootText(const std::u16string& key);

}  // namespace zel::ole32
