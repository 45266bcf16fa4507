// Fuzzes profile (INI) files through the profile functions: the first byte picks the struct
// size to ask for, the rest is the file. The functions take file names only, so the file
// is written (through the platform, which the profile cache then sees at once) to a tmpfs
// folder of the run. Every name listed reads, and a value written reads back as written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

std::string gFolder;  // host path of the folder the file goes in
std::string gFile;    // the file's Windows name
std::u16string gWideFile;

// The names in a list that GetPrivateProfileStringA returns: each terminated, the list by
// an empty name.
std::vector<std::string> Names(const char* list, DWORD length) {
  std::vector<std::string> names;
  for (DWORD at = 0; at < length;) {
    std::string name(list + at);
    at += static_cast<DWORD>(name.size()) + 1;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/dev/shm/zel-fuzz-profile.XXXXXX";
  if (!mkdtemp(folder)) abort();
  gFolder = folder;
  std::atexit([] { std::filesystem::remove_all(gFolder); });
  setenv("ZEL_PREFIX", (gFolder + "/prefix").c_str(), 1);
  zel::prefix::Ensure();
  gFile = "Z:" + gFolder + "/fuzz.ini";
  for (char& c : gFile)
    if (c == '/') c = '\\';
  gWideFile = zel::ToUtf16(gFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const UINT structSize = data[0] % 16;
  HANDLE out = CreateFileW(gWideFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (out == INVALID_HANDLE_VALUE || !WriteFile(out, data + 1, static_cast<DWORD>(size - 1), &written, nullptr)) abort();
  CloseHandle(out);
  const char* file = gFile.c_str();

  static char buffer[16384];
  DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, file);
  if (length > sizeof buffer - 2) abort();
  for (const std::string& section : Names(buffer, length)) {
    std::vector<char> keys(4096);
    DWORD keysLength = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), 4096, file);
    for (const std::string& key : Names(keys.data(), keysLength)) {
      char value[64];
      if (GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, file) >= sizeof value)
        abort();
      BYTE bytes[16];
      GetPrivateProfileStructA(section.c_str(), key.c_str(), bytes, structSize, file);
      GetPrivateProfileIntA(section.c_str(), key.c_str(), 0, file);
    }
  }
  if (!WritePrivateProfileStringA("zelfuzz", "key", "written", file)) abort();
  char value[16];
  GetPrivateProfileStringA("zelfuzz", "key", "", value, sizeof value, file);
  if (std::strcmp(value, "written") != 0) abort();
  return 0;
}
