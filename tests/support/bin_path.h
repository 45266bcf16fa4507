// Where the build's programs are: build/bin, or ZEL_BIN when set.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zel::testing {

// Path of a built executable (build/bin/NAME).
inline std::string BinPath(const std::string& name) {
  const char* bin = std::getenv("ZEL_BIN");
  if (bin) return std::string(bin) + "/" + name;
  // Programs run from build/bin when started by hand.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

}  // namespace zel::testing
