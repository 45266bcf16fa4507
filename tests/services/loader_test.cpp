// The companion loader: its candidates in order, each only with a valid signature of a
// trusted signer; a copy beside the executable before every installed one.
#include <cstdlib>
#include <filesystem>

#include "ZelModules.h"
#include "services_fixture.h"
#include "zel/text.h"

namespace zel::testing {
namespace {

// Serves as the install-dir setting in the first test, which makes it the first folder the
// companion loader tries there.
const std::u16string kInstallDir = u"C:\\Apps\\ZEL";
const std::u16string kCommonFiles = u"C:\\Program Files\\Common Files\\Corvane\\ZEL";
const std::u16string kFixed = u"C:\\Program Files\\Corvane\\ZEL";

using LoaderTest = ServicesTest;

// Returns the shell's system folder, which is the third candidate in the ordered list below.
std::u16string SystemFolder() {
  WCHAR path[MAX_PATH];
  EXPECT_TRUE(GetShellFolder(0x0025 /* CSIDL_SYSTEM */, path));
  return path;
}

// The candidates are listed in the order the loader tries them. Each round loads the current
// winner, then spoils it, so the next round must come from the next folder: round 0 loads from
// kInstallDir, and round 1 from kCommonFiles.
TEST_F(LoaderTest, AnEarlierCandidateWinsAndASpoiledOneIsPassedOver) {
  SetInstallDir(&kInstallDir);
  const std::u16string candidates[] = {
      Install("RptSpam.dll", kInstallDir),
      Install("RptSpam.dll", kCommonFiles),
      Install("RptSpam.dll", SystemFolder()),
      Install("RptSpam.dll", kFixed),
  };
  // Three kinds of spoiling are used (tampered, unsigned, other signer). Each one alone must make
  // the loader pass over that copy.
  const Spoil spoils[] = {Spoil::Tampered, Spoil::Unsigned, Spoil::OtherSigner, Spoil::Tampered};
  for (size_t i = 0; i < std::size(candidates); ++i) {
    HMODULE module = LoadZelCompanionLibrary(u"RptSpam.dll");
    ASSERT_NE(module, nullptr) << "candidate " << i;
    EXPECT_TRUE(EqualsNoCase(ModulePath(module), candidates[i])) << zel::ToUtf8(ModulePath(module));
    EXPECT_NE(GetProcAddress(module, "ReportSpam"), nullptr);
    // The module is freed before its file is spoiled, because a loaded library's file is not to be
    // written.
    FreeLibrary(module);
    SpoilFile(candidates[i], spoils[i]);
  }
  // Clearing the error first proves that ERROR_MOD_NOT_FOUND comes from the failed load, once all
  // four copies are spoiled.
  SetLastError(0);
  EXPECT_EQ(LoadZelCompanionLibrary(u"RptSpam.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Both folders hold a copy, yet with no install dir the fixed program-files folder must win.
TEST_F(LoaderTest, WithoutInstallDirTheProgramFilesFolderComesBeforeCommonFiles) {
  SetInstallDir(nullptr);
  Install("ZELSet.dll", kCommonFiles);
  std::u16string programFiles = Install("ZELSet.dll", kFixed);
  HMODULE module = LoadZelCompanionLibrary(u"ZELSet.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(EqualsNoCase(ModulePath(module), programFiles));
  FreeLibrary(module);
}

// With nothing installed, the loader must return null and set ERROR_MOD_NOT_FOUND.
TEST_F(LoaderTest, NoCandidateAtAll) {
  EXPECT_EQ(LoadZelCompanionLibrary(u"ZELSet.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(LoaderTest, SuiteCommonFolderIsShortWithOneTrailingBackslash) {
  WCHAR folder[MAX_PATH];
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\Orvik", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The value has an opening quote but no closing one, and ends in two backslashes. The result
  // must drop the quote and keep just one backslash.
  const std::u16string quoted = u"\"C:\\Suite Files\\Orvik\\\\";
  // The folder has to exist on disk, or GetShortPathNameW has no short name to give.
  std::filesystem::create_directories(HostPath(u"C:\\Suite Files\\Orvik"));
  // The size is in bytes and includes the terminator: (length + 1) * 2 for UTF-16.
  RegSetValueExW(key, u"CommonFiles Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(quoted.c_str()),
                 static_cast<DWORD>((quoted.size() + 1) * 2));
  ASSERT_TRUE(GetSuiteCommonFolder(folder));
  WCHAR expected[MAX_PATH];
  ASSERT_GT(GetShortPathNameW(u"C:\\Suite Files\\Orvik\\", expected, MAX_PATH), 0u);
  EXPECT_EQ(std::u16string(folder), std::u16string(expected));
  EXPECT_EQ(std::u16string(folder).back(), u'\\');
  // This also checks that the last two characters are not both backslashes.
  EXPECT_NE(std::u16string(folder).substr(std::u16string(folder).size() - 2), u"\\\\");

  // An empty value falls back to the common-files folder.
  RegSetValueExW(key, u"CommonFiles Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2);
  RegCloseKey(key);
  ASSERT_TRUE(GetSuiteCommonFolder(folder));
  EXPECT_TRUE(std::u16string(folder).ends_with(u"\\Corvane\\Orvik\\")) << zel::ToUtf8(folder);
}

}  // namespace
}  // namespace zel::testing
