// The Windows version the prefix pretends to be: machine.ini's Version ("major.minor.build",
// default 5.1.2600), Platform ("NT", or "Windows" for the Windows 95 family) and, optionally,
// ServicePack (the text of szCSDVersion).
#include <cstdio>
#include <string>

#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

struct Version {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  bool nt = true;
  std::u16string servicePack;
};

// What a machine of that version usually reports when machine.ini names no service pack.
std::string DefaultServicePack(DWORD major, DWORD minor, DWORD build) {
  if (major == 5 && minor == 1) return "Service Pack 2";
  if (major == 6 && minor == 0 && (build == 6001 || build == 6002)) return "Service Pack " + std::to_string(build - 6000);
  if (major == 6 && minor == 1 && build == 7601) return "Service Pack 1";
  return "";
}

Version ConfiguredVersion() {
  Version v;
  std::string text = zel::prefix::MachineValue("Version", "5.1.2600");
  unsigned major = 0, minor = 0, build = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &build) < 1) {
    major = 5;  // unreadable: the default machine
    minor = 1;
    build = 2600;
  }
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.nt = !zel::EqualsNoCase(zel::ToUtf16(zel::prefix::MachineValue("Platform", "NT")), u"Windows");
  v.servicePack = zel::ToUtf16(zel::prefix::MachineValue("ServicePack", DefaultServicePack(major, minor, build)));
  return v;
}

// "Service Pack 2" → 2; anything else → 0.
WORD ServicePackMajor(const std::u16string& text) {
  std::string narrow = zel::ToUtf8(text);
  unsigned number = 0;
  return std::sscanf(narrow.c_str(), "Service Pack %u", &number) == 1 ? static_cast<WORD>(number) : 0;
}

}  // namespace

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Version v = ConfiguredVersion();
  lpVersionInformation->dwMajorVersion = v.major;
  lpVersionInformation->dwMinorVersion = v.minor;
  // The Windows 95 family puts the version into the high word of the build number.
  lpVersionInformation->dwBuildNumber = v.nt ? v.build : ((v.major & 0xFF) << 24) | ((v.minor & 0xFF) << 16) | (v.build & 0xFFFF);
  lpVersionInformation->dwPlatformId = v.nt ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
  WCHAR* csd = lpVersionInformation->szCSDVersion;
  size_t n = 0;
  for (; n < v.servicePack.size() && n + 1 < std::size(lpVersionInformation->szCSDVersion); ++n) csd[n] = v.servicePack[n];
  for (; n < std::size(lpVersionInformation->szCSDVersion); ++n) csd[n] = 0;
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(lpVersionInformation);
    ex->wServicePackMajor = v.nt ? ServicePackMajor(v.servicePack) : 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = v.nt ? VER_NT_WORKSTATION : 0;
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD WINAPI GetVersion() {
  Version v = ConfiguredVersion();
  DWORD low = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
  // NT: the build number in bits 16-30. The Windows 95 family sets the top bit instead.
  return v.nt ? low | ((v.build & 0x7FFF) << 16) : low | 0x80000000u;
}
