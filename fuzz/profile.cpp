// Fuzzes profile (INI) files through the profile functions: the first byte picks the struct
// size to ask for, the rest is the file, written to a tmpfs folder under a new name each
// run (the functions take file names only). Every name listed reads, and a value written
// reads back as written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win/windows.h"
#include "zel/prefix.h"

namespace {

std::string gFolder;  // host path of the folder the files go to
unsigned gRun = 0;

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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const UINT structSize = data[0] % 16;
  const std::string host = gFolder + "/f" + std::to_string(gRun++) + ".ini";
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  std::string file = "Z:" + host;
  for (char& c : file)
    if (c == '/') c = '\\';

  static char buffer[16384];
  DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
  if (length > sizeof buffer - 2) abort();
  for (const std::string& section : Names(buffer, length)) {
    std::vector<char> keys(4096);
    DWORD keysLength = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), 4096, file.c_str());
    for (const std::string& key : Names(keys.data(), keysLength)) {
      char value[64];
      if (GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value, file.c_str()) >= sizeof value)
        abort();
      BYTE bytes[16];
      GetPrivateProfileStructA(section.c_str(), key.c_str(), bytes, structSize, file.c_str());
      GetPrivateProfileIntA(section.c_str(), key.c_str(), 0, file.c_str());
    }
  }
  if (!WritePrivateProfileStringA("zelfuzz", "key", "written", file.c_str())) abort();
  char value[16];
  GetPrivateProfileStringA("zelfuzz", "key", "", value, sizeof value, file.c_str());
  if (std::strcmp(value, "written") != 0) abort();
  unlink(host.c_str());
  return 0;
}
