// The prefix: Windows paths mapped to host paths case-insensitively and back, the machine
// configuration, and the standard folders of each Windows version's layout.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "testing.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

using zel::testing::PrefixTest;

// Fixture that makes a host folder with mixed-case names, so Windows paths in other cases must be
// matched to it component by component.
class PathsTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    std::filesystem::create_directories(hostPath("drive_c/Program Files/Corvane/Junk Warden"));
  }
};

TEST_F(PathsTest, WindowsPathsFindExistingComponentsIgnoringCase) {
  // The expected host paths are built from the prefix root of the running test.
  const std::string drive = prefix_ + "/drive_c";
  struct Case {
    std::u16string windows;
    std::string host;
  } cases[] = {
      {u"C:\\PROGRAM FILES\\corvane\\JUNK WARDEN", drive + "/Program Files/Corvane/Junk Warden"},
      {u"c:/program files/CORVANE/New Folder/x.DLL", drive + "/Program Files/Corvane/New Folder/x.DLL"},
      {u"C:\\Windows\\..\\..\\program files\\.\\Corvane\\\\x", drive + "/Program Files/Corvane/x"},
      {u"C:\\", drive},
      {u"C:", drive},
      {u"Z:\\tmp\\", "/tmp"},
      {u"z:\\", "/"},
  };
  // Existing components take the host's casing, while missing ones such as "New Folder" and
  // "x.DLL" keep the case they were written in; ".." at the drive root stays at the root, "." and
  // doubled separators are dropped, and a trailing separator is removed.
  for (const auto& c : cases) {
    auto host = zel::prefix::ToHost(c.windows);
    ASSERT_TRUE(host.has_value()) << zel::ToUtf8(c.windows);
    EXPECT_EQ(*host, c.host) << zel::ToUtf8(c.windows);
  }
  // Rejected: a drive other than C: or Z:, a drive-relative path, a relative path, a network
  // share, and the empty string.
  for (std::u16string bad : {u"D:\\x", u"C:relative", u"relative\\x", u"\\\\server\\share", u""})
    EXPECT_FALSE(zel::prefix::ToHost(bad).has_value()) << zel::ToUtf8(bad);
}

TEST_F(PathsTest, HostPathsMapBackToDrives) {
  EXPECT_EQ(zel::prefix::ToWindows(prefix_ + "/drive_c/Program Files/x.dll"), u"C:\\Program Files\\x.dll");
  // The drive folder itself maps to the drive root with its separator.
  EXPECT_EQ(zel::prefix::ToWindows(prefix_ + "/drive_c"), u"C:\\");
  // "drive_cx" starts with the same characters as "drive_c" but is another component, so it maps
  // through Z: with slashes turned into backslashes.
  std::u16string sibling = zel::ToUtf16("Z:" + prefix_ + "/drive_cx");  // not under drive_c
  std::replace(sibling.begin(), sibling.end(), u'/', u'\\');
  EXPECT_EQ(zel::prefix::ToWindows(prefix_ + "/drive_cx"), sibling);
  // The trailing slash of a host path is dropped.
  EXPECT_EQ(zel::prefix::ToWindows("/usr/lib/"), u"Z:\\usr\\lib");
  EXPECT_EQ(zel::prefix::ToWindows("/"), u"Z:\\");

  // A prefix named through a symbolic link still recognises its resolved paths, which is
  // what /proc/self/exe gives.
  std::string link = prefix_ + "-link";
  // The prefix is named through a link while the path given is the resolved one; the variable is
  // set back and the link removed afterwards.
  ASSERT_EQ(symlink(prefix_.c_str(), link.c_str()), 0);
  setenv("ZEL_PREFIX", link.c_str(), 1);
  EXPECT_EQ(zel::prefix::ToWindows(prefix_ + "/drive_c/Windows"), u"C:\\Windows");
  setenv("ZEL_PREFIX", prefix_.c_str(), 1);
  unlink(link.c_str());
}

TEST_F(PathsTest, ConfigurationHasDefaultsAndTagFollowsRoot) {
  // Before Ensure there is no machine file, so the fallback is returned; the lookups below show
  // key names ignore case.
  EXPECT_EQ(zel::prefix::MachineValue("Version", "none"), "none");  // before Ensure: no file
  zel::prefix::Ensure();
  EXPECT_EQ(zel::prefix::MachineValue("version", "none"), "5.1.2600");
  EXPECT_EQ(zel::prefix::MachineValue("ACP", ""), "1252");
  EXPECT_EQ(zel::prefix::MachineValue("User", ""), "User");
  EXPECT_EQ(zel::prefix::MachineValue("Missing", "fallback"), "fallback");

  // The tag is the same on repeated calls and at most 16 characters long.
  std::string tag = zel::prefix::Tag();
  EXPECT_EQ(tag, zel::prefix::Tag());
  EXPECT_LE(tag.size(), 16u);
  setenv("ZEL_PREFIX", (prefix_ + "/other").c_str(), 1);
  EXPECT_NE(zel::prefix::Tag(), tag);
  EXPECT_EQ(zel::prefix::Root(), prefix_ + "/other");
  // A trailing slash on the root is removed, so the root and its tag match the first ones again.
  setenv("ZEL_PREFIX", (prefix_ + "/").c_str(), 1);
  EXPECT_EQ(zel::prefix::Root(), prefix_);
  EXPECT_EQ(zel::prefix::Tag(), tag);
}

// SHGetFolderPathW in each Windows family's layout, and the folders Ensure creates for it.
TEST_F(PathsTest, FoldersFollowTheConfiguredVersion) {
  // One machine configuration per Windows family, with the three per-user and common folders it
  // must produce.
  struct Layout {
    const char* machine;
    std::u16string appData, commonAppData, localAppData;
  } layouts[] = {
      {"Version=5.1.2600\nPlatform=NT\nUser=Anna\n", u"C:\\Documents and Settings\\Anna\\Application Data",
       u"C:\\Documents and Settings\\All Users\\Application Data",
       u"C:\\Documents and Settings\\Anna\\Local Settings\\Application Data"},
      {"Version=6.1.7601\nPlatform=NT\nUser=Anna\n", u"C:\\Users\\Anna\\AppData\\Roaming", u"C:\\ProgramData",
       u"C:\\Users\\Anna\\AppData\\Local"},
      {"Version=4.10.2222\nPlatform=Windows\nUser=Anna\n", u"C:\\Windows\\Application Data",
       u"C:\\Windows\\All Users\\Application Data", u"C:\\Windows\\Local Settings\\Application Data"},
  };
  for (const auto& layout : layouts) {
    // Each layout starts from an empty prefix, so Ensure builds the machine only from the written
    // configuration.
    std::filesystem::remove_all(prefix_);
    zel::testing::WriteFile(hostPath("machine.ini"), std::string("[Machine]\n") + layout.machine);
    zel::prefix::Ensure();
    // Program Files, Windows and system32 are the same in every layout.
    const std::pair<int, std::u16string> expected[] = {
        {CSIDL_APPDATA, layout.appData},
        {CSIDL_COMMON_APPDATA, layout.commonAppData},
        {CSIDL_LOCAL_APPDATA, layout.localAppData},
        {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
        {CSIDL_PROGRAM_FILES_COMMON, u"C:\\Program Files\\Common Files"},
        {CSIDL_WINDOWS, u"C:\\Windows"},
        {CSIDL_SYSTEM, u"C:\\Windows\\system32"},
    };
    for (const auto& [csidl, path] : expected) {
      WCHAR buffer[MAX_PATH];
      ASSERT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK) << layout.machine;
      EXPECT_EQ(std::u16string(buffer), path) << layout.machine;
    }
  }
}

TEST_F(PathsTest, MissingFolderIsCreatedOnlyWhenAsked) {
  zel::prefix::Ensure();
  WCHAR buffer[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer), S_OK);
  std::string host = *zel::prefix::ToHost(buffer);
  std::filesystem::remove_all(host);

  // Once the folder is removed, a lookup without CSIDL_FLAG_CREATE fails and leaves it missing.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer), static_cast<HRESULT>(0x80070003));
  EXPECT_FALSE(std::filesystem::exists(host));
  // With CSIDL_FLAG_CREATE the same lookup succeeds and makes the folder again.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buffer), S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(host));
  // An unknown folder number is refused with E_INVALIDARG.
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0099, nullptr, 0, buffer), E_INVALIDARG);

  WCHAR small[4];
  // A buffer too small gets the size it needs including the terminator: 10 characters plus 1.
  UINT needed = GetWindowsDirectoryW(small, 4);
  EXPECT_EQ(needed, 11u);  // "C:\Windows" and its terminator
  // With room enough, the result is the length without the terminator.
  EXPECT_EQ(GetWindowsDirectoryW(buffer, needed), 10u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Windows");
  char narrow[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(narrow, MAX_PATH), 10u);
  EXPECT_STREQ(narrow, "C:\\Windows");
  std::u16string temp = u"C:\\Documents and Settings\\User\\Local Settings\\Temp\\";
  // The temporary path keeps its trailing backslash, and its length is what the call returns.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), temp.size());
  EXPECT_EQ(std::u16string(buffer), temp);
}

}  // namespace
