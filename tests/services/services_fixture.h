// A prefix for the product services: the build's signing key trusted, a logger at hand,
// and helpers that install built DLLs into the prefix's folders, signed or spoiled.
#pragma once

#include <string>

#include "log_fixture.h"

namespace zel::testing {

class ServicesTest : public LogTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The build folder (above bin/), and a DLL it built (lib/NAME).
  static std::string BuildDir();
  static std::string BuiltDll(const std::string& name) { return BuildDir() + "/lib/" + name; }

  // The host path of a Windows path of the prefix.
  static std::string HostPath(const std::u16string& windowsPath);
  // Copies a built DLL into a Windows folder of the prefix (created when missing) under
  // its own name or another; returns the copy's Windows path.
  std::u16string Install(const std::string& dll, const std::u16string& folder, const std::string& as = "");
  // Sets or removes the product key's "Install Dir" value.
  void SetInstallDir(const std::u16string* folder);

  // Ways a signed file stops passing the signature check.
  enum class Spoil { Unsigned, Tampered, OtherSigner };
  void SpoilFile(const std::u16string& windowsPath, Spoil how);

  // Makes the logger write every record with all its fields (file, line, function).
  CCvFileLog* CreateDetailedLog();
  // The records of the logger's first file that contain the text.
  std::vector<std::string> RecordsWith(const std::string& text) const;
};

// Windows path of a loaded module.
std::u16string ModulePath(HMODULE module);

}  // namespace zel::testing
