// The Windows version reported from the prefix's machine configuration.
#include <string>

#include "testing.h"
#include "win/windows.h"

namespace {

class Version : public zel::testing::PrefixTest {
 protected:
  // Replaces the prefix's machine.ini with a [Machine] section holding the given CRLF-terminated
  // lines.
  void Machine(const std::string& lines) { zel::testing::WriteFile(hostPath("machine.ini"), "[Machine]\r\n" + lines); }
};

TEST_F(Version, ReportsTheConfiguredNtVersion) {
  // There is no ServicePack line here, yet Service Pack 2 and the workstation product type are
  // expected.
  Machine("Version=6.0.6002\r\nPlatform=NT\r\n");
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The EX structure is passed through the base pointer type the call takes, and its larger size
  // is accepted.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 0u);
  EXPECT_EQ(ex.dwBuildNumber, 6002u);
  EXPECT_EQ(ex.dwPlatformId, DWORD{VER_PLATFORM_WIN32_NT});
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 2");
  EXPECT_EQ(ex.wServicePackMajor, 2);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(GetVersion(), 0x17720006u);  // build 6002 in the high word, 6.0 in the low

  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwBuildNumber, 6002u);

  // Without a machine configuration: Windows XP with its service pack.
  std::remove(hostPath("machine.ini").c_str());
  ASSERT_TRUE(GetVersionExW(&plain));
  EXPECT_EQ(plain.dwMajorVersion, 5u);
  EXPECT_EQ(plain.dwMinorVersion, 1u);
  EXPECT_EQ(plain.dwBuildNumber, 2600u);
  EXPECT_EQ(std::u16string(plain.szCSDVersion), u"Service Pack 2");
}

TEST_F(Version, ReportsTheWindows95Family) {
  // The ServicePack value is trimmed, so " A " is reported as A.
  Machine("Version=4.10.2222\r\nPlatform=Windows\r\nServicePack= A \r\n");
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, DWORD{VER_PLATFORM_WIN32_WINDOWS});
  EXPECT_EQ(info.dwMajorVersion, 4u);
  EXPECT_EQ(info.dwMinorVersion, 10u);
  EXPECT_EQ(info.dwBuildNumber, 0x040A08AEu);  // version in the high word, build 2222 in the low
  EXPECT_EQ(std::u16string(info.szCSDVersion), u"A");
  // The high bit marks the non-NT platform and carries no build. The low byte is major version 4,
  // and the next byte is minor 10 (0x0A).
  EXPECT_EQ(GetVersion(), 0x80000A04u);
}

TEST_F(Version, RefusesOtherStructureSizes) {
  // Zero, one byte short of the plain structure, and four bytes past the EX one are each refused.
  for (DWORD size : {DWORD{0}, DWORD{sizeof(OSVERSIONINFOW) - 1}, DWORD{sizeof(OSVERSIONINFOEXW) + 4}}) {
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex))) << size;
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER}) << size;
    // A refused call leaves the structure untouched.
    EXPECT_EQ(ex.dwMajorVersion, 0u) << size;
  }
}

}  // namespace
