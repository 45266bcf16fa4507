// Modules: the built-in libraries found by name or path, their exports by name and by
// ordinal, reference counts, and the executable's own path.
#include <filesystem>

#include "testing.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

using zel::testing::PrefixTest;

// Fixture for the built-in module tests: before each test it lays out the machine, whose system
// folder the built-in modules are reported in.
class ModulesTest : public PrefixTest {
 protected:
  void SetUp() override {
    // The base SetUp must run first; Ensure then writes the machine's configuration and folders
    // that later module and folder lookups read.
    PrefixTest::SetUp();
    zel::prefix::Ensure();
  }
};

// The way the logger finds the common application-data folder.
TEST_F(ModulesTest, ShellFolderLibraryByNameAndOrdinal) {
  HMODULE shfolder = LoadLibraryW(u"SHFolder.dll");
  ASSERT_NE(shfolder, nullptr);
  auto byName = reinterpret_cast<PFNSHGETFOLDERPATHW>(GetProcAddress(shfolder, "SHGetFolderPathW"));
  ASSERT_NE(byName, nullptr);
  // An ordinal goes in the low bits of the name pointer; ordinal 2 must yield the same address as
  // the name lookup.
  EXPECT_EQ(reinterpret_cast<FARPROC>(byName), GetProcAddress(shfolder, reinterpret_cast<LPCSTR>(2)));
  WCHAR path[MAX_PATH];
  // The default machine gives the Documents and Settings layout for CSIDL_COMMON_APPDATA.
  ASSERT_EQ(byName(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::u16string(path), u"C:\\Documents and Settings\\All Users\\Application Data");

  // A missing name and a missing ordinal both return null and set ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(GetProcAddress(shfolder, "SHGetFolderPathX"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(shfolder, reinterpret_cast<LPCSTR>(99)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  WCHAR file[MAX_PATH];
  // The 32 characters of "C:\Windows\system32\SHFolder.dll", without the terminator: 3 + 8 + 9 +
  // 12.
  EXPECT_EQ(GetModuleFileNameW(shfolder, file, MAX_PATH), 32u);
  EXPECT_EQ(std::u16string(file), u"C:\\Windows\\system32\\SHFolder.dll");
  EXPECT_TRUE(DisableThreadLibraryCalls(shfolder));
  EXPECT_TRUE(FreeLibrary(shfolder));
}

TEST_F(ModulesTest, NamesPathsAndReferenceCounts) {
  // Three references: a bare name without extension, an upper-case name, and a full path in other
  // case all give the same handle.
  HMODULE first = LoadLibraryW(u"shfolder");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadLibraryW(u"SHFOLDER.DLL"), first);
  EXPECT_EQ(LoadLibraryExW(u"c:\\WINDOWS\\System32\\shfolder.dll", nullptr, 0), first);
  EXPECT_EQ(GetModuleHandleW(u"ShFolder"), first);  // no reference taken
  // Each FreeLibrary drops one reference, so the handle is found before each of the three calls
  // and gone after the last.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GetModuleHandleW(u"shfolder.dll"), first) << "still loaded before FreeLibrary " << i;
    EXPECT_TRUE(FreeLibrary(first));
  }
  EXPECT_EQ(GetModuleHandleW(u"shfolder.dll"), nullptr);
  // A lookup of an unloaded module fails with ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // Only the system folder holds the built-in modules.
  EXPECT_EQ(LoadLibraryW(u"C:\\Program Files\\SHFolder.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(u"nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // kernel32.dll is there from the start and never unloaded.
  HMODULE kernel32 = GetModuleHandleW(u"KERNEL32");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(GetProcAddress(kernel32, "GetLastError"), reinterpret_cast<FARPROC>(&GetLastError));
  // FreeLibrary on kernel32 reports success, yet the module stays loaded.
  EXPECT_TRUE(FreeLibrary(kernel32));
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), kernel32);
  HMODULE shell32 = LoadLibraryW(u"shell32.dll");
  // shell32 exports SHGetFolderPathW at the same address as the function the test links against.
  EXPECT_EQ(GetProcAddress(shell32, "SHGetFolderPathW"), reinterpret_cast<FARPROC>(&SHGetFolderPathW));
  FreeLibrary(shell32);
}

TEST_F(ModulesTest, ExecutablePathAndTruncation) {
  // The executable lies outside drive_c, so its path maps through drive Z:.
  std::u16string expected = zel::prefix::ToWindows(std::filesystem::read_symlink("/proc/self/exe").string());
  ASSERT_EQ(expected.substr(0, 3), u"Z:\\");
  WCHAR path[MAX_PATH];
  SetLastError(0);
  // The returned count excludes the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, MAX_PATH), expected.size());
  EXPECT_EQ(std::u16string(path), expected);
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), path, MAX_PATH), expected.size());

  // Too small: cut, terminated, the buffer's size returned.
  WCHAR small[5];
  // Five characters hold four of the path plus a terminator; the result is the buffer size, not
  // the path length.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(small), expected.substr(0, 4));
  // A handle of no loaded module gives 0 and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
