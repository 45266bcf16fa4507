// Reading the resources that user32 loads: string blocks (RT_STRING), the part of
// LoadStringW that works on a resource's bytes.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "win/windows.h"

namespace zel {

// String `index` (0..15) of a string block: a view into the block, or nullopt when the
// block ends before it or the string is empty (Windows' "no such string").
std::optional<std::u16string_view> StringOfBlock(std::span<const BYTE> block, UINT index);

}  // namespace zel
