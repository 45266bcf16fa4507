// Finding programs of the prefix by path or name, and the records of those that run.
#include "shell32/programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "win/shlobj.h"
#include "zel/prefix.h"
#include "zel/process.h"
#include "zel/text.h"

namespace zel::programs {
namespace {

namespace fs = std::filesystem;

// stat follows symbolic links, so a link to a regular file counts. A folder, a missing file or a
// failed stat does not.
bool IsProgramFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The Windows path in the result is rebuilt from the host path, not taken from the caller's
// spelling.
std::optional<Program> ProgramAt(std::u16string_view windowsPath) {
  auto host = zel::prefix::ToHost(windowsPath);
  if (!host || !IsProgramFile(*host)) return std::nullopt;
  return Program{zel::prefix::ToWindows(*host), *host};
}

// Only the colon in the second place is checked, not the drive letter.
bool HasDrive(std::u16string_view path) { return path.size() >= 2 && path[1] == u':'; }

// A path without a drive, as Windows takes it: rooted ("\x") on the current folder's
// drive, else below the current folder.
std::u16string FromCurrentFolder(std::u16string_view path) {
  std::error_code ec;
  std::u16string current = zel::prefix::ToWindows(fs::current_path(ec).string());
  if (path.front() == u'\\' || path.front() == u'/') return current.substr(0, 2) + std::u16string(path);
  return current + u"\\" + std::u16string(path);
}

// Gives an empty string when SHGetFolderPathW fails, so the variable is then replaced by nothing.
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
    // The bound is checked again after each replacement, because the text grows or shrinks. After
    // a replacement, `at` skips the inserted folder, so its own characters are never matched. With
    // ProgramFiles at "C:\Program Files", "%ProgramFiles%\x.exe" becomes "C:\Program Files\x.exe".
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
  // One WCHAR is held back from the size, so the zeroed buffer always keeps a terminator.
  DWORD type = 0, size = sizeof value - sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(h);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
  std::u16string path(value, zel::WideLength(value, size / sizeof(WCHAR)));
  // A value of "C:\a b\x.exe" in quotes becomes C:\a b\x.exe.
  if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') path = path.substr(1, path.size() - 2);
  if (type == REG_EXPAND_SZ) path = ExpandFolders(path);
  // Only a value with a drive is used. Any other value gives nullopt, and ByName then goes on to
  // the folders.
  return HasDrive(path) ? ProgramAt(path) : std::nullopt;
}

// Upper-cased, for an order of names that ignores case.
std::u16string SortKey(std::u16string name) {
  // Makes "beta" sort after "Alpha" even though lowercase letters sort after uppercase ones.
  for (char16_t& c : name) c = zel::UpperCase(c);
  return name;
}

// Breadth-first through a host folder and its subfolders `depth` levels down: the first
// regular file named `file` (ignoring case), folders of one level in alphabetical order.
std::optional<std::string> SearchBelow(const std::string& top, const std::u16string& file, int depth) {
  // `level` holds the host folders at depth d. Since d runs from 0 to depth, a depth of 3 searches
  // `top` and three levels of subfolders under it.
  std::vector<std::string> level = {top};
  for (int d = 0; d <= depth && !level.empty(); ++d) {
    std::vector<std::string> next;
    for (const std::string& folder : level) {
      std::vector<std::pair<std::u16string, std::string>> folders;
      std::error_code ec;
      // If a folder cannot be opened, the error leaves the iterator at its end, so that folder is
      // skipped.
      for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::u16string name = zel::ToUtf16(entry.path().filename().string());
        // Symbolically linked folders are not entered. A matching file returns at once, before any
        // subfolder of the same level.
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
          folders.emplace_back(SortKey(name), entry.path().string());
        else if (zel::EqualsNoCase(name, file) && IsProgramFile(entry.path().string()))
          return entry.path().string();
      }
      // The pairs sort by the upper-cased name first, with the host path breaking ties.
      std::sort(folders.begin(), folders.end());
      for (auto& [key, path] : folders) next.push_back(std::move(path));
    }
    level = std::move(next);
  }
  return std::nullopt;
}

std::optional<Program> ByName(std::u16string_view name) {
  std::u16string file(name);
  // Any dot counts as an extension: "msimn" becomes "msimn.exe", but "a.b" stays as it is.
  if (file.find(u'.') == std::u16string::npos) file += u".exe";
  if (auto found = FromAppPaths(file)) return found;
  for (int csidl : {CSIDL_SYSTEM, CSIDL_WINDOWS})
    if (auto found = ProgramAt(FolderOf(csidl) + u"\\" + file)) return found;
  auto programFiles = zel::prefix::ToHost(FolderOf(CSIDL_PROGRAM_FILES));
  if (!programFiles) return std::nullopt;
  if (auto host = SearchBelow(*programFiles, file, 3)) return Program{zel::prefix::ToWindows(*host), *host};
  return std::nullopt;
}

// Why a path names no program: its folder (or its drive) is missing, or only the file.
DWORD WhyNotAt(std::u16string_view windowsPath) {
  auto host = zel::prefix::ToHost(windowsPath);
  if (!host) return ERROR_PATH_NOT_FOUND;
  std::error_code ec;
  // "C:\nothere\x.exe" has no parent folder, so it gives ERROR_PATH_NOT_FOUND.
  // "C:\Windows\nothere.exe" gives ERROR_FILE_NOT_FOUND.
  return fs::is_directory(fs::path(*host).parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

std::string RecordsDir() { return zel::prefix::StateDir() + "/programs"; }

std::string UtcNow() {
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::optional<Record> ReadRecord(const fs::path& file) {
  Record r;
  const std::string name = file.filename().string();
  // Only all-digit names are records, so the ".<pid>.new" files written aside are never read as
  // records.
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  r.pid = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10));
  std::ifstream in(file, std::ios::binary);
  std::string ticks;
  // The layout matches WriteRecord: start ticks, UTC time and Windows path, one to a line.
  if (!std::getline(in, ticks) || !std::getline(in, r.started) || !std::getline(in, r.path)) return std::nullopt;
  r.startTicks = std::strtoull(ticks.c_str(), nullptr, 10);
  return r;
}

}  // namespace

std::optional<Program> Find(std::u16string_view pathOrName, DWORD* error) {
  // Empty input and names that ByName cannot find both report ERROR_FILE_NOT_FOUND. Only paths get
  // a finer reason.
  DWORD why = ERROR_FILE_NOT_FOUND;
  std::optional<Program> found;
  if (pathOrName.empty()) {
  } else if (pathOrName.find_first_of(u"\\/:") == std::u16string_view::npos) {
    found = ByName(pathOrName);
  } else {
    std::u16string path = HasDrive(pathOrName) ? std::u16string(pathOrName) : FromCurrentFolder(pathOrName);
    found = ProgramAt(path);
    if (!found) why = WhyNotAt(path);
  }
  // On success *error is left untouched.
  if (!found && error) *error = why;
  return found;
}

// Written aside and renamed into place: a reader never sees half a record.
std::string WriteRecord(uint32_t pid, const std::u16string& windowsPath) {
  std::error_code ec;
  // The error is ignored here: if the folder is missing, the write below fails and "" is returned.
  fs::create_directories(RecordsDir(), ec);
  std::string file = RecordsDir() + "/" + std::to_string(pid);
  std::string temp = RecordsDir() + "/." + std::to_string(pid) + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // The process start time ties the record to this run of pid. A later process that gets the
    // same pid has a different start time.
    out << zel::ProcessStartTime(pid) << '\n' << UtcNow() << '\n' << zel::ToUtf8(windowsPath) << '\n';
    if (!out) return "";
  }
  // rename replaces an older record for the same pid in one step.
  return std::rename(temp.c_str(), file.c_str()) == 0 ? file : "";
}

std::vector<Record> Running() {
  std::vector<Record> running;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(RecordsDir(), ec)) {
    // Files written aside start with '.', so they are skipped until they are renamed into place.
    if (entry.path().filename().string().front() == '.') continue;  // being written
    auto record = ReadRecord(entry.path());
    // A record is kept only if it reads fully, has nonzero start ticks, and those ticks still
    // match its pid. Anything else (an unreadable record, an ended process or a reused pid) is
    // deleted, so listing also cleans up.
    if (record && record->startTicks != 0 && zel::ProcessStartTime(record->pid) == record->startTicks)
      running.push_back(*record);
    else
      fs::remove(entry.path(), ec);
  }
  std::sort(running.begin(), running.end(), [](const Record& a, const Record& b) {
    // Records with equal start ticks are ordered by pid, so the order does not depend on the order
    // of the directory listing.
    return a.startTicks != b.startTicks ? a.startTicks < b.startTicks : a.pid < b.pid;
  });
  return running;
}

}  // namespace zel::programs
