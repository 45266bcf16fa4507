// user32's functions are found through its module as a program finds them at run time.
#include <utility>

#include "desktop_fixture.h"

namespace {

using namespace zel::user32test;
using Exports = DesktopTest;

TEST_F(Exports, GetProcAddressFindsTheWindowFunctions) {
  // user32 is already loaded in the test process, so GetModuleHandleW finds it without
  // LoadLibraryW.
  HMODULE user32 = GetModuleHandleW(u"user32.dll");
  ASSERT_NE(user32, nullptr);
  // Each name is paired with the address of the function this test is linked against, and the
  // run-time lookup must return that same address.
  const std::pair<const char*, FARPROC> functions[] = {
      {"CreateWindowExW", reinterpret_cast<FARPROC>(&CreateWindowExW)},
      {"SendMessageW", reinterpret_cast<FARPROC>(&SendMessageW)},
      {"SendMessageTimeoutW", reinterpret_cast<FARPROC>(&SendMessageTimeoutW)},
      {"GetMessageW", reinterpret_cast<FARPROC>(&GetMessageW)},
      {"SetTimer", reinterpret_cast<FARPROC>(&SetTimer)},
      {"KillTimer", reinterpret_cast<FARPROC>(&KillTimer)},
      {"SetParent", reinterpret_cast<FARPROC>(&SetParent)},
      {"RegisterWindowMessageW", reinterpret_cast<FARPROC>(&RegisterWindowMessageW)},
      {"RegisterClassExW", reinterpret_cast<FARPROC>(&RegisterClassExW)},
      {"SetWindowsHookExW", reinterpret_cast<FARPROC>(&SetWindowsHookExW)},
      {"OpenClipboard", reinterpret_cast<FARPROC>(&OpenClipboard)},
      {"MessageBoxW", reinterpret_cast<FARPROC>(&MessageBoxW)},
      {"TrackPopupMenu", reinterpret_cast<FARPROC>(&TrackPopupMenu)},
  };
  // Streaming the name labels a failing lookup with the function it was for.
  for (const auto& [name, address] : functions) EXPECT_EQ(GetProcAddress(user32, name), address) << name;
  // kernel32 answers the same way for SetEvent.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), "SetEvent"), reinterpret_cast<FARPROC>(&SetEvent));
  // An unknown name answers null and sets ERROR_PROC_NOT_FOUND as the last error.
  EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

}  // namespace
