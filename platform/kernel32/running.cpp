// The records of the programs that run, one file per process, named by its id.
#include "kernel32/running.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "zel/prefix.h"
#include "zel/process.h"
#include "zel/text.h"

namespace zel::programs {
namespace {

namespace fs = std::filesystem;

// Every record lives in this one directory, one file per process id, beside the dot-named
// temporary files of records still being written.
std::string RecordsDir() { return zel::prefix::StateDir() + "/programs"; }

// Gives the current time in UTC to the second with a trailing Z; the 20 characters fit easily in
// the 32-byte buffer.
std::string UtcNow() {
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Only a file name made wholly of digits is a record, so the temporary files and anything else
// there are rejected; its three lines must be start ticks, start time and Windows path, in the
// order WriteRecord writes them, and a missing line rejects the file.
std::optional<Record> ReadRecord(const fs::path& file) {
  Record r;
  const std::string name = file.filename().string();
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  r.pid = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
  std::ifstream in(file, std::ios::binary);
  std::string ticks;
  if (!std::getline(in, ticks) || !std::getline(in, r.started) || !std::getline(in, r.path)) return std::nullopt;
  r.startTicks = std::strtoull(ticks.c_str(), nullptr, 10);
  return r;
}

}  // namespace

// Written aside and renamed into place: a reader never sees half a record.
std::string WriteRecord(uint32_t pid, const std::u16string& windowsPath) {
  std::error_code ec;
  fs::create_directories(RecordsDir(), ec);
  std::string file = RecordsDir() + "/" + std::to_string(pid);
  std::string temp = RecordsDir() + "/." + std::to_string(pid) + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // The line order must stay in step with the getline calls in ReadRecord.
    out << zel::ProcessStartTime(pid) << '\n' << UtcNow() << '\n' << zel::ToUtf8(windowsPath) << '\n';
    if (!out) return "";
  }
  // The rename replaces any older record kept under the same pid in a single step.
  return std::rename(temp.c_str(), file.c_str()) == 0 ? file : "";
}

std::vector<Record> Running() {
  std::vector<Record> running;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(RecordsDir(), ec)) {
    if (entry.path().filename().string().front() == '.') continue;  // being written
    auto record = ReadRecord(entry.path());
    // A process id can be reused, so a record is kept only while the process with that id still
    // has the start ticks written down for it; a record with zero ticks is never kept, and every
    // rejected file is deleted.
    if (record && record->startTicks != 0 && zel::ProcessStartTime(record->pid) == record->startTicks)
      running.push_back(*record);
    else
      fs::remove(entry.path(), ec);
  }
  // Oldest start first; equal ticks fall back to the lower pid, so ticks 500 with pid 9 comes
  // after ticks 500 with pid 4.
  std::sort(running.begin(), running.end(), [](const Record& a, const Record& b) {
    return a.startTicks != b.startTicks ? a.startTicks < b.startTicks : a.pid < b.pid;
  });
  return running;
}

}  // namespace zel::programs
