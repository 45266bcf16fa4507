// zel-prefix: sets up the simulated machine, shows it, and restarts it (carrying out the
// file operations that were put off until the next restart).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool.h"
#include "win/shlobj.h"
#include "win/windows.h"
#include "zel/pending.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

using zel::tool::UsageError;

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }
void Print(std::u16string_view line) { Print(zel::ToUtf8(line)); }
void Warn(const std::string& line) { std::fprintf(stderr, "zel-prefix: %s\n", line.c_str()); }

// When GetWindowsDirectoryW fails (returns 0) or needs more than MAX_PATH, the folder is dropped
// and only "\WinInit.Ini" remains.
std::u16string WinInitPath() {
  WCHAR windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  return std::u16string(windows, n < MAX_PATH ? n : 0) + u"\\WinInit.Ini";
}

// Spaces and tabs may come before '[', and the name ends at the first ']'; "  [Rename] x" gives
// "Rename".
bool IsSection(const std::string& line, std::string* name) {
  size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos || line[b] != '[') return false;
  size_t e = line.find(']', b);
  if (e == std::string::npos) return false;
  *name = line.substr(b + 1, e - b - 1);
  return true;
}

// The comparison ignores case, so "[RENAME]" counts too.
bool IsRenameSection(const std::string& name) { return strcasecmp(name.c_str(), "rename") == 0; }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  // Space, tab and CR are stripped from both ends, and a line of only those becomes empty.
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The "[rename]" entries of WinInit.Ini, "key=value" each, key and value in the ANSI code
// page as Windows 95 wrote and read them.
struct WinInitEntry {
  // The key is the target; the use sites compare it with "NUL" ignoring case.
  std::u16string target;  // "NUL": delete
  std::u16string source;
};

std::u16string FromAnsi(const std::string& bytes) {
  if (bytes.empty()) return {};
  // The first call only measures the length and the second converts; when the length is 0 or less,
  // the result is empty.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return wide;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  // getline splits at '\n' and the '\r' of CRLF is dropped, so both line endings work; a last line
  // without a newline is kept, and a final newline adds no empty line.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<WinInitEntry> WinInitEntries(const std::string& text) {
  std::vector<WinInitEntry> entries;
  bool inRename = false;
  for (const std::string& line : Lines(text)) {
    std::string section;
    if (IsSection(line, &section)) {
      inRename = IsRenameSection(section);
      continue;
    }
    size_t eq = line.find('=');
    // Lines before any section header, lines outside "[rename]" and lines without '=' are skipped;
    // because only the first '=' splits, "a=b=c" gives target "a" and source "b=c".
    if (!inRename || eq == std::string::npos) continue;
    entries.push_back({FromAnsi(Trim(line.substr(0, eq))), FromAnsi(Trim(line.substr(eq + 1)))});
  }
  return entries;
}

// The file without its "[rename]" sections.
std::string WithoutRenameSections(const std::string& text) {
  std::string out;
  bool inRename = false;
  for (const std::string& line : Lines(text)) {
    std::string section;
    // The flag is set before the check, so a "[rename]" header is dropped along with its lines,
    // and the next header ends the skipping.
    if (IsSection(line, &section)) inRename = IsRenameSection(section);
    // Each kept line ends in CRLF, whatever its original ending was.
    if (!inRename) out += line + "\r\n";
  }
  return out;
}

std::string ReadHostFile(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream ss;
  // A file that is missing or cannot be read gives an empty string, which yields no entries.
  ss << in.rdbuf();
  return ss.str();
}

std::string HostOf(std::u16string_view windows) {
  auto host = zel::prefix::ToHost(windows);
  // An empty string means the Windows path has no host path; Remove and Rename treat that as not
  // found.
  return host ? *host : std::string();
}

// Removes a file or an empty folder, as the restart does for a move to nowhere.
bool Remove(std::u16string_view path) {
  std::string host = HostOf(path);
  struct stat st;
  // lstat does not follow a symbolic link, so the link itself is what gets deleted.
  if (host.empty() || lstat(host.c_str(), &st) != 0) {
    Warn("cannot delete " + zel::ToUtf8(path) + ": not found");
    return false;
  }
  // Folders go to rmdir, which fails unless they are empty; everything else goes to unlink.
  if ((S_ISDIR(st.st_mode) ? rmdir(host.c_str()) : unlink(host.c_str())) != 0) {
    Warn("cannot delete " + zel::ToUtf8(path) + ": " + std::strerror(errno));
    return false;
  }
  Print(u"deleted " + std::u16string(path));
  return true;
}

bool Rename(std::u16string_view from, std::u16string_view to, bool replace) {
  std::string source = HostOf(from);
  std::string target = HostOf(to);
  struct stat st;
  if (source.empty() || lstat(source.c_str(), &st) != 0) {
    Warn("cannot move " + zel::ToUtf8(from) + ": not found");
    return false;
  }
  // Without replace, an existing target stops the move; with replace, rename() overwrites it.
  if (!replace && !target.empty() && lstat(target.c_str(), &st) == 0) {
    Warn("cannot move " + zel::ToUtf8(from) + ": " + zel::ToUtf8(to) + " exists");
    return false;
  }
  if (target.empty() || rename(source.c_str(), target.c_str()) != 0) {
    Warn("cannot move " + zel::ToUtf8(from) + " to " + zel::ToUtf8(to) + ": " + std::strerror(errno));
    return false;
  }
  Print(u"moved " + std::u16string(from) + u" -> " + std::u16string(to));
  return true;
}

int Create() {
  zel::prefix::Ensure();
  Print(zel::prefix::Root());
  return 0;
}

int Show() {
  zel::prefix::Ensure();
  Print("root: " + zel::prefix::Root());
  Print("version: " + zel::prefix::MachineValue("Version", "5.1.2600") + " (" +
        zel::prefix::MachineValue("Platform", "NT") + ")");
  WCHAR buffer[MAX_PATH];
  auto folder = [&](const char* label, std::u16string_view path) { Print(std::string(label) + ": " + zel::ToUtf8(path)); };
  // On success the W calls return the length without the terminator, which becomes the string's
  // length; a failure returns 0 and gives an empty path.
  folder("windows", std::u16string(buffer, GetWindowsDirectoryW(buffer, MAX_PATH)));
  folder("system", std::u16string(buffer, GetSystemDirectoryW(buffer, MAX_PATH)));
  folder("temp", std::u16string(buffer, GetTempPathW(MAX_PATH, buffer)));
  const std::pair<const char*, int> shell[] = {
      {"program files", CSIDL_PROGRAM_FILES}, {"common files", CSIDL_PROGRAM_FILES_COMMON},
      {"application data", CSIDL_APPDATA},    {"local application data", CSIDL_LOCAL_APPDATA},
      {"common application data", CSIDL_COMMON_APPDATA}};
  for (const auto& [label, csidl] : shell)
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) folder(label, buffer);
  auto operations = zel::pending::List();
  auto winInit = WinInitEntries(ReadHostFile(HostOf(WinInitPath())));
  // The count adds the recorded operations to the WinInit.Ini entries.
  Print("pending operations: " + std::to_string(operations.size() + winInit.size()));
  for (const auto& op : operations)
    Print(op.to.empty() ? u"  delete " + op.from
                        : u"  move " + op.from + u" -> " + op.to + (op.replace ? u" (replace)" : u""));
  for (const auto& entry : winInit)
    Print(zel::EqualsNoCase(entry.target, u"NUL") ? u"  delete " + entry.source + u" (WinInit.Ini)"
                                                   : u"  move " + entry.source + u" -> " + entry.target + u" (WinInit.Ini)");
  return 0;
}

// What Windows does while it starts: the recorded operations in order, then WinInit.Ini's
// "[rename]" section; both are consumed whether or not each step succeeded.
int Restart() {
  zel::prefix::Ensure();
  for (const auto& op : zel::pending::TakeAll()) {
    if (op.to.empty())
      Remove(op.from);
    else
      Rename(op.from, op.to, op.replace);
  }
  std::string winInitHost = HostOf(WinInitPath());
  std::string text = ReadHostFile(winInitHost);
  auto entries = WinInitEntries(text);
  for (const auto& entry : entries) {
    if (zel::EqualsNoCase(entry.target, u"NUL"))
      Remove(entry.source);
    else
      Rename(entry.source, entry.target, true);
  }
  // The file is rewritten when it has entries or anything to strip; a file with LF endings or no
  // final CRLF also counts, since the rebuilt text always uses CRLF.
  if (!entries.empty() || text != WithoutRenameSections(text)) {
    std::ofstream out(winInitHost, std::ios::binary | std::ios::trunc);
    out << WithoutRenameSections(text);
  }
  return 0;
}

int Body(int argc, char** argv) {
  // No options are accepted, and exactly one positional argument is required.
  zel::tool::Args args(argc, argv, {}, {});
  const std::string& command = args.need(0, "command (create, show or restart)");
  if (args.positional().size() > 1) throw UsageError{"unexpected argument: " + args.positional()[1]};
  if (command == "create") return Create();
  if (command == "show") return Show();
  if (command == "restart") return Restart();
  throw UsageError{"unknown command: " + command + " (create, show or restart)"};
}

}  // namespace

int main(int argc, char** argv) {
  return zel::tool::Main("zel-prefix", "usage: zel-prefix create | show | restart", Body, argc, argv);
}
