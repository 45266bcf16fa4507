// The records of the programs of the prefix that run: each program started by
// CreateProcessW (ShellExecuteExW starts programs through it) or by zel-run leaves a small
// record under <prefix>/.state/programs/, which `zel-run --list` reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel::programs {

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
