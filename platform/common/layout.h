// The standard folders of the simulated machine, laid out as the configured Windows version
// lays them out (machine.ini: Version, Platform, User). Private to the platform library.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zel::prefix {

enum class Folder {
  Windows,
  System,
  ProgramFiles,
  CommonFiles,
  AppData,        // the user's roaming application data
  CommonAppData,  // machine-wide application data
  LocalAppData,   // the user's local (non-roaming) application data
  Temp,           // the user's temporary folder
};

// The folder's Windows path ("C:\Windows"), without a trailing backslash.
std::u16string FolderPath(Folder folder);

// The product's machine settings as .reg texts, as its installation writes them
// (data/prefix/*.reg, compiled in).
std::span<const std::string_view> ProductSettings();

// Ensure() unless the prefix already has its machine configuration: the cheap guard the
// Win32 entry points run so that a process started on an empty prefix finds a machine.
void EnsureOnce();

}  // namespace zel::prefix
