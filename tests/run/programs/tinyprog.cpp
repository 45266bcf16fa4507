// A program of the prefix for the tests of zel-run: prints what it sees of itself (its
// module path, its version, a registry value of the prefix, its arguments), then either
// exits with the code an argument "exit=N" asks for or, given "wait", waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "win/windows.h"
#include "win/winver.h"
#include "zel/text.h"

namespace {

std::string ModulePath() {
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return zel::ToUtf8(std::u16string_view(path, n));
}

std::string FileVersion(const std::string& path) {
  std::u16string wide = zel::ToUtf16(path);
  DWORD size = GetFileVersionInfoSizeW(wide.c_str(), nullptr);
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfoW(wide.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&info), &length))
    return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
                static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
  return text;
}

std::string Greeting() {
  WCHAR value[64] = {};
  DWORD size = sizeof value - sizeof(WCHAR);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ZelTests", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "none";
  LSTATUS status = RegQueryValueExW(key, u"Greeting", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? zel::ToUtf8(value) : "none";
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = ModulePath();
  std::printf("path=%s\nversion=%s\ngreeting=%s\n", path.c_str(), FileVersion(path).c_str(), Greeting().c_str());
  int code = 0;
  bool wait = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::printf("arg=[%s]\n", argv[i]);
    if (arg.substr(0, 5) == "exit=") code = std::atoi(argv[i] + 5);
    if (arg == "wait") wait = true;
  }
  std::fflush(stdout);
  if (wait)
    for (;;) pause();
  return code;
}
