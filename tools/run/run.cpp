// zel-run: starts a program of the prefix as a shell would, by its Windows path or its
// name, and becomes it (exec): the program keeps zel-run's process, so its exit code,
// its signals (Ctrl+C) and a shell's job control reach it directly. Each program started
// so leaves a small record under <prefix>/.state/programs/, which --list reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tool.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/process.h"
#include "zel/text.h"

namespace {

namespace fs = std::filesystem;
using zel::tool::UsageError;

constexpr std::string_view kUsage = R"(usage: zel-run PROGRAM [ARGS...]
       zel-run --list [--json]

Runs a program of the prefix ($ZEL_PREFIX) in this process and ends with its exit code;
every argument after PROGRAM goes to the program unchanged. Put it in the background
with the shell's '&'; Ctrl+C reaches the program.

PROGRAM is a Windows path ("C:\Program Files\Outlook Express\msimn.exe"; a path without
a drive is taken from the current folder) or a name ("msimn", ".exe" implied when the name
has no extension), looked for in this order, names ignoring case:
  1. the default value of HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\NAME.exe
  2. the system folder (C:\Windows\system32), then the Windows folder (C:\Windows)
  3. the Program Files folder and its subfolders three levels down, shallower folders
     first, folders of one level in alphabetical order

  --list    the programs of the prefix started by zel-run that are running:
            process id, start time (UTC) and Windows path
  --json    with --list: the same as a JSON array

Exit status: the program's; 127 when there is no such program, 126 when it cannot be
run, 2 for a bad command line.)";

constexpr int kNotFound = 127;
constexpr int kCannotRun = 126;

struct Program {
  std::u16string windows;  // as the program sees its own path
  std::string host;
};

bool IsProgramFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<Program> ProgramAt(std::u16string_view windowsPath) {
  auto host = zel::prefix::ToHost(windowsPath);
  if (!host || !IsProgramFile(*host)) return std::nullopt;
  return Program{zel::prefix::ToWindows(*host), *host};
}

bool HasDrive(std::u16string_view path) { return path.size() >= 2 && path[1] == u':'; }

// A path without a drive, as Windows takes it: rooted ("\x") on the current folder's
// drive, else below the current folder.
std::u16string FromCurrentFolder(std::u16string_view path) {
  std::error_code ec;
  std::u16string current = zel::prefix::ToWindows(fs::current_path(ec).string());
  if (path.front() == u'\\' || path.front() == u'/') return current.substr(0, 2) + std::u16string(path);
  return current + u"\\" + std::u16string(path);
}

std::u16string FolderOf(int csidl) {
  WCHAR path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? std::u16string(path)
                                                                                           : std::u16string();
}

// The folder variables an App Paths entry uses ("%ProgramFiles%\Outlook Express\msimn.exe").
std::u16string ExpandFolders(std::u16string text) {
  const struct {
    std::u16string_view name;
    int csidl;
  } kFolders[] = {{u"%ProgramFiles%", CSIDL_PROGRAM_FILES},
                  {u"%CommonProgramFiles%", CSIDL_PROGRAM_FILES_COMMON},
                  {u"%SystemRoot%", CSIDL_WINDOWS},
                  {u"%windir%", CSIDL_WINDOWS}};
  for (const auto& folder : kFolders) {
    for (size_t at = 0; at + folder.name.size() <= text.size(); ++at) {
      if (!zel::EqualsNoCase(std::u16string_view(text).substr(at, folder.name.size()), folder.name)) continue;
      std::u16string path = FolderOf(folder.csidl);
      text.replace(at, folder.name.size(), path);
      at += path.size();
    }
  }
  return text;
}

// The program an App Paths key names for a file name, quotes taken off.
std::optional<Program> FromAppPaths(const std::u16string& file) {
  std::u16string key = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + file;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::nullopt;
  WCHAR value[MAX_PATH * 2] = {};
  DWORD type = 0, size = sizeof value - sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(h);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::u16string path(value, zel::WideLength(value, size / sizeof(WCHAR)));
  if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
  if (type == REG_EXPAND_SZ) path = ExpandFolders(path);
  return HasDrive(path) ? ProgramAt(path) : std::nullopt;
}

// Upper-cased, for an order of names that ignores case.
std::u16string SortKey(std::u16string name) {
  for (char16_t& c : name) c = zel::UpperCase(c);
  return name;
}

// Breadth-first through a host folder and its subfolders `depth` levels down: the first
// regular file named `file` (ignoring case), folders of one level in alphabetical order.
std::optional<std::string> SearchBelow(const std::string& top, const std::u16string& file, int depth) {
  std::vector<std::string> level = {top};
  for (int d = 0; d <= depth && !level.empty(); ++d) {
    std::vector<std::string> next;
    for (const std::string& folder : level) {
      std::vector<std::pair<std::u16string, std::string>> folders;
      std::error_code ec;
      for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::u16string name = zel::ToUtf16(entry.path().filename().string());
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
          folders.emplace_back(SortKey(name), entry.path().string());
        else if (zel::EqualsNoCase(name, file) && IsProgramFile(entry.path().string()))
          return entry.path().string();
      }
      std::sort(folders.begin(), folders.end());
      for (auto& [key, path] : folders) next.push_back(std::move(path));
    }
    level = std::move(next);
  }
  return std::nullopt;
}

std::optional<Program> ByName(std::u16string_view name) {
  std::u16string file(name);
  if (file.find(u'.') == std::u16string::npos) file += u".exe";
  if (auto found = FromAppPaths(file)) return found;
  for (int csidl : {CSIDL_SYSTEM, CSIDL_WINDOWS})
    if (auto found = ProgramAt(FolderOf(csidl) + u"\\" + file)) return found;
  auto programFiles = zel::prefix::ToHost(FolderOf(CSIDL_PROGRAM_FILES));
  if (!programFiles) return std::nullopt;
  if (auto host = SearchBelow(*programFiles, file, 3)) return Program{zel::prefix::ToWindows(*host), *host};
  return std::nullopt;
}

std::optional<Program> FindProgram(std::string_view argument) {
  std::u16string text = zel::ToUtf16(argument);
  if (text.find_first_of(u"\\/:") == std::u16string::npos) return ByName(text);
  return ProgramAt(HasDrive(text) ? text : FromCurrentFolder(text));
}

// ---- The records of running programs ----

std::string RecordsDir() { return zel::prefix::StateDir() + "/programs"; }

struct Record {
  uint32_t pid = 0;
  uint64_t startTicks = 0;
  std::string started;  // UTC, ISO 8601
  std::string path;     // Windows path, UTF-8
};

std::string UtcNow() {
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Written aside and renamed into place: --list never reads half a record.
std::string WriteRecord(const Program& program) {
  std::error_code ec;
  fs::create_directories(RecordsDir(), ec);
  uint32_t pid = static_cast<uint32_t>(getpid());
  std::string file = RecordsDir() + "/" + std::to_string(pid);
  std::string temp = RecordsDir() + "/." + std::to_string(pid) + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << zel::ProcessStartTime(pid) << '\n' << UtcNow() << '\n' << zel::ToUtf8(program.windows) << '\n';
    if (!out) return "";
  }
  return std::rename(temp.c_str(), file.c_str()) == 0 ? file : "";
}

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

// The records whose process still runs; those of ended processes are removed.
std::vector<Record> RunningPrograms() {
  std::vector<Record> running;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(RecordsDir(), ec)) {
    if (entry.path().filename().string().front() == '.') continue;  // being written
    auto record = ReadRecord(entry.path());
    if (record && record->startTicks != 0 && zel::ProcessStartTime(record->pid) == record->startTicks)
      running.push_back(*record);
    else
      fs::remove(entry.path(), ec);
  }
  std::sort(running.begin(), running.end(),
            [](const Record& a, const Record& b) { return a.startTicks != b.startTicks ? a.startTicks < b.startTicks : a.pid < b.pid; });
  return running;
}

int List(bool json) {
  std::vector<Record> running = RunningPrograms();
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < running.size(); ++i)
      std::printf("%s{\"pid\": %u, \"path\": %s, \"started\": %s}", i ? ", " : "", running[i].pid,
                  zel::tool::JsonString(running[i].path).c_str(), zel::tool::JsonString(running[i].started).c_str());
    std::printf("]\n");
    return 0;
  }
  if (!running.empty()) std::printf("%-8s %-21s %s\n", "PID", "STARTED", "PROGRAM");
  for (const Record& r : running) std::printf("%-8u %-21s %s\n", r.pid, r.started.c_str(), r.path.c_str());
  return 0;
}

int Start(int argc, char** argv, int first) {
  const std::string name = argv[first];
  if (name.empty()) throw UsageError{"empty program name"};
  auto program = FindProgram(name);
  if (!program) {
    std::fprintf(stderr, "zel-run: no program %s in the prefix\n", name.c_str());
    return kNotFound;
  }
  // The program finds the same prefix even when zel-run found it through $HOME.
  setenv("ZEL_PREFIX", zel::prefix::Root().c_str(), 1);
  std::string windows = zel::ToUtf8(program->windows);
  std::vector<char*> args = {windows.data()};
  for (int i = first + 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  std::string record = WriteRecord(*program);
  std::fflush(nullptr);
  execv(program->host.c_str(), args.data());
  int error = errno;
  if (!record.empty()) unlink(record.c_str());
  std::fprintf(stderr, "zel-run: cannot run %s: %s\n", windows.c_str(), std::strerror(error));
  return kCannotRun;
}

int Body(int argc, char** argv) {
  // Options come before PROGRAM: everything after it is the program's, "--help" included.
  bool list = false, json = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a.substr(0, 2) != "--") break;
    if (a == "--help") {
      std::printf("%.*s\n", static_cast<int>(kUsage.size()), kUsage.data());
      return 0;
    }
    if (a == "--list") list = true;
    else if (a == "--json") json = true;
    else throw UsageError{"unknown option " + std::string(a)};
  }
  if (list) {
    if (i < argc) throw UsageError{"--list takes no program"};
    return List(json);
  }
  if (json) throw UsageError{"--json goes with --list"};
  if (i >= argc) throw UsageError{"missing PROGRAM (zel-run --help shows the usage)"};
  return Start(argc, argv, i);
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-run", Body, argc, argv); }
