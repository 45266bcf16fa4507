// Programs of the prefix: ELF executables under their Windows names in drive_c. How a
// program is found by its Windows path or its name, and the records of the programs that
// run, shared by ShellExecuteExW and zel-run so that both start and list programs alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/windows.h"

namespace zel::programs {

struct Program {
  std::u16string windows;  // as the program sees its own path
  std::string host;
};

// The program that a path or a name stands for. A path ("C:\x\y.exe"; without a drive,
// taken from the current folder) is taken as it is; a name ("msimn", ".exe" implied when it
// has no extension) is looked for in this order, names ignoring case:
//   1. the default value of HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\NAME
//   2. the system folder, then the Windows folder
//   3. the Program Files folder and its subfolders three levels down, shallower folders
//      first, folders of one level in alphabetical order
// nullopt when there is no such regular file; *error (when given) then says why, as
// Windows would: ERROR_PATH_NOT_FOUND when the path's folder (or drive) is not there,
// else ERROR_FILE_NOT_FOUND.
std::optional<Program> Find(std::u16string_view pathOrName, DWORD* error = nullptr);

// A program's record: which process runs which program since when.
struct Record {
  uint32_t pid = 0;
  uint64_t startTicks = 0;
  std::string started;  // UTC, ISO 8601
  std::string path;     // Windows path, UTF-8
};

// Records that process pid runs the program; returns the record's host path ("" when it
// could not be written), which the caller removes if the program never starts.
std::string WriteRecord(uint32_t pid, const std::u16string& windowsPath);

// The records whose process still runs, oldest first; those of ended processes are removed.
std::vector<Record> Running();

}  // namespace zel::programs
