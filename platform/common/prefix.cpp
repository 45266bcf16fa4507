// The prefix: where the simulated machine lives on disk, its configuration (machine.ini),
// its standard folders, and the mapping between Windows paths and host paths. Windows
// resolves names case-insensitively; the host does not, so every component is looked up.
#include "zel/prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <sstream>
#include <vector>

#include "advapi32/hive.h"
#include "common/layout.h"
#include "zel/text.h"

namespace zel::prefix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDefaultMachine =
    "[Machine]\r\n"
    "Version=5.1.2600\r\n"
    "Platform=NT\r\n"
    "ACP=1252\r\n"
    "OEMCP=437\r\n"
    "LCID=1033\r\n"
    "User=User\r\n"
    "ScreenWidth=1024\r\n"
    "ScreenHeight=768\r\n";

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

std::string MachineFile() { return Root() + "/machine.ini"; }

// Writes the default configuration unless the file exists. The file is written aside and
// linked into place, so a concurrent reader never sees half of it and a second writer loses.
void WriteDefaultMachine() {
  std::string target = MachineFile();
  if (access(target.c_str(), F_OK) == 0) return;
  std::string temp = target + "." + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << kDefaultMachine;
    if (!out) return;
  }
  link(temp.c_str(), target.c_str());  // EEXIST: another process won the race
  unlink(temp.c_str());
}

bool IsWindows9x() { return EqualsAsciiNoCase(MachineValue("Platform", "NT"), "Windows"); }

int MajorVersion() {
  std::string version = MachineValue("Version", "5.1.2600");
  return std::atoi(version.c_str());
}

std::u16string User() { return ToUtf16(MachineValue("User", "User")); }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Calls `visit` with each non-empty component of a path, in order, until it returns false.
template <class Visit>
void ForEachComponent(std::u16string_view rest, Visit visit) {
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    if (i > start && !visit(rest.substr(start, i - start))) return;
  }
}

// The Windows path's components after the drive, with "." and ".." applied lexically as
// Windows does before it looks at the disk; ".." never climbs above the drive's root.
std::vector<std::u16string> NormalComponents(std::u16string_view rest) {
  std::vector<std::u16string> parts;
  ForEachComponent(rest, [&](std::u16string_view part) {
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != u".") {
      parts.emplace_back(part);
    }
    return true;
  });
  return parts;
}

// The names of a folder, kept while the folder's change time stays the same: looking for
// a name that is not there (a log file about to be created, a missing value file) would
// otherwise read the whole folder every time.
class Listing {
 public:
  std::optional<std::u16string> Find(const std::u16string& name) const {
    std::optional<std::u16string> best;
    for (const auto& original : names_)
      if (EqualsNoCase(original, name) && (!best || original < *best)) best = original;
    return best;
  }
  std::vector<std::u16string> names_;
};

struct ListingCache {
  std::mutex lock;
  struct Entry {
    struct stat seen;
    timespec read;  // when the listing was taken
    std::shared_ptr<const Listing> listing;
  };
  std::unordered_map<std::string, Entry> entries;
};

std::shared_ptr<const Listing> ReadListing(const std::string& dir) {
  auto listing = std::make_shared<Listing>();
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view candidate = e->d_name;
      if (candidate == "." || candidate == "..") continue;
      listing->names_.push_back(ToUtf16(candidate));
    }
    closedir(d);
  }
  return listing;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether `later` is at least 50 ms after `earlier`: folder times advance in clock ticks, so
// two changes a tick apart may carry one time, and only a listing taken well after the
// folder's last change is known to include it.
bool WellAfter(const timespec& later, const timespec& earlier) {
  int64_t ns = (static_cast<int64_t>(later.tv_sec) - earlier.tv_sec) * 1000000000 + (later.tv_nsec - earlier.tv_nsec);
  return ns > 50000000;
}

std::shared_ptr<const Listing> ListingOf(const std::string& dir) {
  static ListingCache* cache = new ListingCache;  // never destroyed: used until exit
  struct stat now = {};
  if (stat(dir.c_str(), &now) != 0) return std::make_shared<Listing>();
  {
    std::lock_guard guard(cache->lock);
    auto it = cache->entries.find(dir);
    if (it != cache->entries.end() && it->second.seen.st_ino == now.st_ino &&
        SameTime(it->second.seen.st_mtim, now.st_mtim) && SameTime(it->second.seen.st_ctim, now.st_ctim) &&
        WellAfter(it->second.read, now.st_mtim))
      return it->second.listing;
  }
  timespec read = {};
  clock_gettime(CLOCK_REALTIME, &read);
  auto listing = ReadListing(dir);
  std::lock_guard guard(cache->lock);
  if (cache->entries.size() > 256) cache->entries.clear();
  cache->entries[dir] = {now, read, listing};
  return listing;
}

// The entry of folder `dir` whose name equals `name` ignoring case, the first in byte order
// when several do, so that the answer is stable.
std::optional<std::string> FindListed(const std::string& dir, const std::u16string& name) {
  std::optional<std::u16string> found = ListingOf(dir)->Find(name);
  if (!found) return std::nullopt;
  return ToUtf8(*found);
}

// The same, preferring the exact spelling when it exists.
std::optional<std::string> FindEntry(const std::string& dir, const std::u16string& name) {
  std::string exact = ToUtf8(name);
  std::string probe = (dir == "/" ? "" : dir) + "/" + exact;
  if (faccessat(AT_FDCWD, probe.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  return FindListed(dir, name);
}

std::string CanonicalOrSelf(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

// Under `base` (no trailing slash) → the remainder starting with '/' or empty; else nullopt.
std::optional<std::string> Below(const std::string& path, const std::string& base) {
  if (path == base) return std::string();
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
    return path.substr(base.size());
  return std::nullopt;
}

std::u16string Backslashed(std::string_view hostTail) {
  std::u16string out = ToUtf16(hostTail);
  std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

}  // namespace

namespace {

std::string ComputeRoot() {
  std::string root;
  if (const char* p = std::getenv("ZEL_PREFIX"); p && *p) {
    root = p;
  } else {
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
      data = x;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || !*home) {
        passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "/tmp";
      }
      data = std::string(home) + "/.local/share";
    }
    root = data + "/zel/prefix";
  }
  if (root[0] != '/') root = fs::absolute(root).lexically_normal().string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The environment that decides the root, as last seen by this thread: $ZEL_PREFIX, or
// when it is unset or empty, $XDG_DATA_HOME and $HOME.
struct RootInputs {
  std::string values[3];
  bool present[3] = {};
  bool Same(int i, const char* now) const { return present[i] == (now != nullptr) && (!now || values[i] == now); }
  void Set(int i, const char* now) {
    present[i] = now != nullptr;
    values[i] = now ? now : "";
  }
};

}  // namespace

const std::string& Root() {
  // Asked for by every file function: worked out again only when the environment changed.
  thread_local RootInputs inputs;
  thread_local std::string root;
  const char* prefix = std::getenv("ZEL_PREFIX");
  const bool own = prefix && *prefix;
  if (!root.empty() && inputs.Same(0, prefix) &&
      (own || (inputs.Same(1, std::getenv("XDG_DATA_HOME")) && inputs.Same(2, std::getenv("HOME")))))
    return root;
  root = ComputeRoot();
  inputs.Set(0, prefix);
  inputs.Set(1, std::getenv("XDG_DATA_HOME"));
  inputs.Set(2, std::getenv("HOME"));
  return root;
}

void Ensure() {
  std::error_code ec;
  fs::create_directories(Root() + "/drive_c", ec);
  // The product's settings go in before the machine configuration, which tells other
  // processes that the prefix is made: whoever finds that finds the settings too. Values
  // already there stay as they are. A damaged hive is left alone.
  for (std::string_view text : ProductSettings())
    if (!text.empty()) registry::ImportRegText(text, true);
  WriteDefaultMachine();
  for (Folder f : {Folder::Windows, Folder::System, Folder::ProgramFiles, Folder::CommonFiles, Folder::AppData,
                   Folder::CommonAppData, Folder::LocalAppData, Folder::Temp}) {
    if (auto host = ToHost(FolderPath(f))) fs::create_directories(*host, ec);
  }
}

void EnsureOnce() {
  // Once per prefix and thread: every file function calls this.
  thread_local std::string ensured;
  std::string root = Root();
  if (root == ensured) return;
  if (access(MachineFile().c_str(), F_OK) != 0) Ensure();
  ensured = root;
}

std::u16string FolderPath(Folder folder) {
  const std::u16string user = User();
  const bool nt6 = !IsWindows9x() && MajorVersion() >= 6;
  const bool win9x = IsWindows9x();
  const std::u16string profile = nt6 ? u"C:\\Users\\" + user : u"C:\\Documents and Settings\\" + user;
  switch (folder) {
    case Folder::Windows:
      return u"C:\\Windows";
    case Folder::System:
      return u"C:\\Windows\\system32";
    case Folder::ProgramFiles:
      return u"C:\\Program Files";
    case Folder::CommonFiles:
      return u"C:\\Program Files\\Common Files";
    case Folder::AppData:
      if (win9x) return u"C:\\Windows\\Application Data";
      return nt6 ? profile + u"\\AppData\\Roaming" : profile + u"\\Application Data";
    case Folder::CommonAppData:
      if (win9x) return u"C:\\Windows\\All Users\\Application Data";
      return nt6 ? u"C:\\ProgramData" : u"C:\\Documents and Settings\\All Users\\Application Data";
    case Folder::LocalAppData:
      if (win9x) return u"C:\\Windows\\Local Settings\\Application Data";
      return nt6 ? profile + u"\\AppData\\Local" : profile + u"\\Local Settings\\Application Data";
    case Folder::Temp:
      if (win9x) return u"C:\\Windows\\TEMP";
      return nt6 ? profile + u"\\AppData\\Local\\Temp" : profile + u"\\Local Settings\\Temp";
  }
  return u"C:\\Windows";
}

namespace {

// The host folder of a drive: C: is the prefix's drive_c, Z: the host's root.
std::optional<std::string> DriveFolder(std::u16string_view windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != u':') return std::nullopt;
  if (windowsPath.size() > 2 && !IsSeparator(windowsPath[2])) return std::nullopt;  // "C:x" is drive-relative
  switch (UpperCase(windowsPath[0])) {
    case u'C': return Root() + "/drive_c";
    case u'Z': return std::string("/");
    default: return std::nullopt;
  }
}

void AppendComponent(std::string& host, std::u16string_view part) {
  if (host != "/") host += '/';
  AppendUtf8(host, part);
}

}  // namespace

std::optional<std::string> ToHostAsSpelt(std::u16string_view windowsPath) {
  std::optional<std::string> host = DriveFolder(windowsPath);
  if (!host) return std::nullopt;
  std::u16string_view rest = windowsPath.substr(2);
  host->reserve(host->size() + rest.size() + 8);
  bool dotted = false;
  ForEachComponent(rest, [&](std::u16string_view part) {
    dotted = part == u"." || part == u"..";
    if (!dotted) AppendComponent(*host, part);
    return !dotted;
  });
  if (dotted) {  // rare: apply them the long way
    host = DriveFolder(windowsPath);
    for (const auto& normal : NormalComponents(rest)) AppendComponent(*host, normal);
  }
  return host;
}

std::optional<std::string> ToHost(std::u16string_view windowsPath) {
  // Most paths are spelt as they are stored: one probe settles them. Next most common is
  // a new entry in an existing folder: only its last component needs a search.
  std::optional<std::string> exact = ToHostAsSpelt(windowsPath);
  if (!exact) return std::nullopt;
  if (faccessat(AT_FDCWD, exact->c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  std::string host = *DriveFolder(windowsPath);
  std::vector<std::u16string> parts = NormalComponents(windowsPath.substr(2));
  if (!parts.empty()) {
    size_t slash = exact->rfind('/');
    std::string parent = slash == 0 ? std::string("/") : exact->substr(0, slash);
    if (parts.size() == 1 || faccessat(AT_FDCWD, parent.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
      if (parts.size() == 1) parent = host;
      std::optional<std::string> entry = FindListed(parent, parts.back());  // the exact name was probed
      return (parent == "/" ? "" : parent) + "/" + (entry ? *entry : ToUtf8(parts.back()));
    }
  }
  bool existing = true;  // whether `host` names something on disk so far
  for (const std::u16string& part : parts) {
    std::optional<std::string> entry;
    if (existing) entry = FindEntry(host, part);
    existing = entry.has_value();
    if (host != "/") host += '/';
    host += entry ? *entry : ToUtf8(part);
  }
  return host;
}

std::u16string ToWindows(std::string_view hostPath) {
  fs::path absolute = hostPath.empty() ? fs::path("/") : fs::path(hostPath);
  if (absolute.is_relative()) {
    std::error_code ec;
    absolute = fs::absolute(absolute, ec);
  }
  std::string path = absolute.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  const std::string drive = Root() + "/drive_c";
  auto tail = Below(path, drive);
  if (!tail) {
    // The prefix may be reached through a symbolic link (/proc/self/exe is always resolved).
    std::string canonicalDrive = CanonicalOrSelf(drive);
    if (canonicalDrive != drive) tail = Below(CanonicalOrSelf(path), canonicalDrive);
  }
  if (tail) return tail->empty() ? u"C:\\" : u"C:" + Backslashed(*tail);
  return path == "/" ? u"Z:\\" : u"Z:" + Backslashed(path);
}

namespace {

// The machine file, parsed once and read again only when it changes on disk: code-page
// and version queries ask for its values on hot paths.
struct MachineCache {
  std::mutex lock;
  std::string path;
  struct stat seen = {};
  bool valid = false;
  std::vector<std::pair<std::string, std::string>> values;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::vector<std::pair<std::string, std::string>> ParseMachineFile(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> values;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  bool inMachine = false;
  while (in && std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[') {
      size_t close = t.find(']');
      inMachine = close != std::string::npos && EqualsAsciiNoCase(Trim(t.substr(1, close - 1)), "Machine");
      continue;
    }
    size_t eq = t.find('=');
    if (inMachine && eq != std::string::npos) values.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
  return values;
}

}  // namespace

std::string MachineValue(std::string_view key, std::string_view fallback) {
  static MachineCache* cache = new MachineCache;  // never destroyed: used until exit
  std::string file = MachineFile();
  struct stat now = {};
  bool exists = stat(file.c_str(), &now) == 0;
  std::lock_guard guard(cache->lock);
  if (!exists) {
    cache->valid = false;
    return std::string(fallback);
  }
  if (!cache->valid || cache->path != file || !SameFile(cache->seen, now)) {
    cache->values = ParseMachineFile(file);
    cache->path = file;
    cache->seen = now;
    cache->valid = true;
  }
  for (const auto& [name, value] : cache->values)
    if (EqualsAsciiNoCase(name, key)) return value;
  return std::string(fallback);
}

std::string StateDir() {
  thread_local std::string created;
  std::string dir = Root() + "/.state";
  if (dir != created) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    created = dir;
  }
  return dir;
}

std::string Tag() {
  // FNV-1a over the resolved root: the same prefix gives the same tag in every process,
  // however its path was spelt.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : CanonicalOrSelf(Root())) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char text[13];
  std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFull));
  return text;
}

}  // namespace zel::prefix
