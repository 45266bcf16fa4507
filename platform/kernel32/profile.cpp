// kernel32: private profile (INI) files, read and written the way Windows does, so that a
// file written by either side reads on the other. Lines we do not change are written back
// byte for byte; writers in several processes are serialised and replace the file atomically.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <string_view>
#include <variant>
#include <vector>

#include "win/windows.h"
#include "win/winnls.h"
#include "kernel32/changes.h"
#include "kernel32/paths.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

// ---------------------------------------------------------------------------------------
// Text helpers. A profile file is either ANSI bytes (char) or UTF-16LE with a byte-order
// mark (char16_t); the parser works on the file's own code units.

template <class Ch>
using Str = std::basic_string<Ch>;
template <class Ch>
using View = std::basic_string_view<Ch>;

std::u16string AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  // No ANSI code page gives more UTF-16 units than bytes: one call into a buffer that
  // large does, without counting first.
  std::u16string out(text.size(), u'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Conversions between the caller's ANSI text and the file's code units.
template <class Ch>
Str<Ch> FromAnsi(std::string_view text);
template <>
std::string FromAnsi<char>(std::string_view text) { return std::string(text); }
template <>
std::u16string FromAnsi<char16_t>(std::string_view text) { return AnsiToWide(text); }

std::string ToAnsi(std::string_view text) { return std::string(text); }
std::string ToAnsi(std::u16string_view text) { return WideToAnsi(text); }

template <class Ch>
bool IsBlank(Ch c) {
  return c == Ch(' ') || c == Ch('\t') || c == Ch('\r') || c == Ch('\v') || c == Ch('\f');
}

template <class Ch>
View<Ch> Trim(View<Ch> s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Section and key names compare case-insensitively, as Windows does through Unicode. The
// bytes before the first non-ASCII one are characters of their own in every code page, so
// a difference there settles the answer.
bool SameName(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) >= 0x80) break;
    if (AsciiUpper(static_cast<char>(x)) != AsciiUpper(static_cast<char>(y))) return false;
  }
  if (i == n && zel::IsAscii(a.substr(i)) && zel::IsAscii(b.substr(i))) return a.size() == b.size();
  return zel::EqualsNoCase(AnsiToWide(a), AnsiToWide(b));
}
bool SameName(std::u16string_view a, std::u16string_view b) { return zel::EqualsNoCase(a, b); }

// ---------------------------------------------------------------------------------------
// The parsed file.

enum class Kind { Blank, Comment, Section, Entry };

template <class Ch>
struct Line {
  Str<Ch> raw;  // the line as in the file, terminator included
  Kind kind = Kind::Blank;
  size_t nameBegin = 0, nameEnd = 0;    // section name or key, within raw
  size_t valueBegin = 0, valueEnd = 0;  // value of an entry, within raw

  View<Ch> Name() const { return View<Ch>(raw).substr(nameBegin, nameEnd - nameBegin); }
  View<Ch> Value() const { return View<Ch>(raw).substr(valueBegin, valueEnd - valueBegin); }
  bool Terminated() const { return !raw.empty() && raw.back() == Ch('\n'); }
  // The line's terminator as written ("\r\n", "\n" or nothing on a last line).
  Str<Ch> Ending() const {
    if (!Terminated()) return {};
    if (raw.size() >= 2 && raw[raw.size() - 2] == Ch('\r')) return Str<Ch>{Ch('\r'), Ch('\n')};
    return Str<Ch>{Ch('\n')};
  }
};

template <class Ch>
Str<Ch> Crlf() {
  return Str<Ch>{Ch('\r'), Ch('\n')};
}

// Classifies one line; `skip` code units at its start are not text (a UTF-8 byte-order mark).
template <class Ch>
Line<Ch> ParseLine(Str<Ch> raw, size_t skip) {
  Line<Ch> line;
  line.raw = std::move(raw);
  View<Ch> all(line.raw);
  size_t end = all.size();
  if (end > 0 && all[end - 1] == Ch('\n')) --end;
  size_t begin = skip;
  while (begin < end && IsBlank(all[begin])) ++begin;
  while (end > begin && IsBlank(all[end - 1])) --end;
  if (begin == end) return line;
  if (all[begin] == Ch(';')) {
    line.kind = Kind::Comment;
    return line;
  }
  if (all[begin] == Ch('[')) {
    size_t close = all.find(Ch(']'), begin + 1);
    if (close == View<Ch>::npos || close > end) close = end;
    View<Ch> name = Trim(all.substr(begin + 1, close - begin - 1));
    line.kind = Kind::Section;
    line.nameBegin = name.empty() ? begin + 1 : static_cast<size_t>(name.data() - all.data());
    line.nameEnd = line.nameBegin + name.size();
    return line;
  }
  line.kind = Kind::Entry;
  size_t eq = all.substr(0, end).find(Ch('='), begin);
  View<Ch> key = Trim(all.substr(begin, (eq == View<Ch>::npos ? end : eq) - begin));
  line.nameBegin = key.empty() ? begin : static_cast<size_t>(key.data() - all.data());
  line.nameEnd = line.nameBegin + key.size();
  if (eq != View<Ch>::npos) {
    View<Ch> value = Trim(all.substr(eq + 1, end - eq - 1));
    line.valueBegin = value.empty() ? eq + 1 : static_cast<size_t>(value.data() - all.data());
    line.valueEnd = line.valueBegin + value.size();
  } else {
    line.valueBegin = line.valueEnd = end;
  }
  return line;
}

template <class Ch>
struct Document {
  using CharType = Ch;
  std::vector<Line<Ch>> lines;
  static constexpr size_t npos = static_cast<size_t>(-1);

  static Document Parse(View<Ch> text, size_t skipFirst) {
    Document doc;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t nl = text.find(Ch('\n'), pos);
      size_t next = nl == View<Ch>::npos ? text.size() : nl + 1;
      doc.lines.push_back(ParseLine<Ch>(Str<Ch>(text.substr(pos, next - pos)), pos == 0 ? skipFirst : 0));
      pos = next;
    }
    return doc;
  }

  Str<Ch> Text() const {
    Str<Ch> out;
    for (const auto& line : lines) out += line.raw;
    return out;
  }

  size_t FindSection(View<Ch> name) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Kind::Section && SameName(lines[i].Name(), name)) return i;
    return npos;
  }

  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Kind::Section) ++i;
    return i;
  }

  size_t FindKey(size_t header, View<Ch> key) const {
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
      if (lines[i].kind == Kind::Entry && SameName(lines[i].Name(), key)) return i;
    return npos;
  }

  std::vector<Str<Ch>> SectionNames() const {
    std::vector<Str<Ch>> names;
    for (const auto& line : lines)
      if (line.kind == Kind::Section && !line.Name().empty()) names.emplace_back(line.Name());
    return names;
  }

  std::vector<Str<Ch>> KeyNames(size_t header) const {
    std::vector<Str<Ch>> names;
    size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
      if (lines[i].kind == Kind::Entry && !lines[i].Name().empty()) names.emplace_back(lines[i].Name());
    return names;
  }

  // Inserts a line before `at`, making sure the line before it is terminated.
  void Insert(size_t at, Str<Ch> text) {
    if (at > 0 && !lines[at - 1].Terminated()) lines[at - 1].raw += Crlf<Ch>();
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), ParseLine<Ch>(std::move(text), 0));
  }

  // Sets `key` in `section`: an existing entry is rewritten in place (keeping the key's
  // spelling and the line's terminator), a new one goes after the section's last
  // non-blank line, a new section at the end of the file.
  void Set(View<Ch> section, View<Ch> key, View<Ch> value) {
    Str<Ch> eq(1, Ch('='));
    size_t header = FindSection(section);
    if (header == npos) {
      Insert(lines.size(), Str<Ch>(1, Ch('[')) + Str<Ch>(section) + Str<Ch>(1, Ch(']')) + Crlf<Ch>());
      Insert(lines.size(), Str<Ch>(key) + eq + Str<Ch>(value) + Crlf<Ch>());
      return;
    }
    size_t at = FindKey(header, key);
    if (at != npos) {
      Line<Ch>& line = lines[at];
      line = ParseLine<Ch>(Str<Ch>(line.Name()) + eq + Str<Ch>(value) + line.Ending(), 0);
      return;
    }
    size_t last = header;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (lines[i].kind != Kind::Blank) last = i;
    Insert(last + 1, Str<Ch>(key) + eq + Str<Ch>(value) + Crlf<Ch>());
  }

  void DeleteKey(View<Ch> section, View<Ch> key) {
    size_t header = FindSection(section);
    if (header == npos) return;
    size_t at = FindKey(header, key);
    if (at != npos) lines.erase(lines.begin() + static_cast<ptrdiff_t>(at));
  }

  void DeleteSection(View<Ch> section) {
    size_t header = FindSection(section);
    if (header == npos) return;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(header),
                lines.begin() + static_cast<ptrdiff_t>(SectionEnd(header)));
  }
};

using AnyDocument = std::variant<Document<char>, Document<char16_t>>;

// ---------------------------------------------------------------------------------------
// Files.

// The path of a profile file named in the ANSI code page: a bare name lies in the Windows
// folder, other paths are resolved as the file functions do (with `flags`). Sets the last
// error on failure.
std::optional<zel::ResolvedPath> ProfilePath(LPCSTR fileName, unsigned flags = 0) {
  std::u16string name = AnsiToWide(fileName ? std::string_view(fileName) : std::string_view("win.ini"));
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (name.find_first_of(u"\\/:") == std::u16string::npos) {
    WCHAR windows[MAX_PATH];
    UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    name = std::u16string(windows, n) + u"\\" + name;
  }
  return zel::ResolvePath(name.c_str(), flags);
}

// The path of a profile file to read, resolved as spelt. The same few files are read again
// and again, so the answers for ASCII names that do not depend on the current folder are
// kept per thread. The result stays valid on this thread until the next call.
const zel::ResolvedPath* ReadPath(LPCSTR fileName) {
  struct Known {
    std::string name, root;
    zel::ResolvedPath path;
    bool reusable = false;
  };
  constexpr size_t kKept = 4;
  thread_local Known known[kKept];
  thread_local size_t next = 0;
  std::string_view name = fileName ? std::string_view(fileName) : std::string_view("win.ini");
  const bool absolute = name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
  const bool bare = name.find_first_of("\\/:") == std::string_view::npos;
  const bool reusable = (absolute || bare) && zel::IsAscii(name);
  const std::string& root = zel::prefix::Root();
  if (reusable)
    for (const Known& k : known)
      if (k.reusable && k.name == name && k.root == root) return &k.path;
  auto resolved = ProfilePath(fileName, zel::kAsSpelt);
  if (!resolved) return nullptr;
  Known& slot = known[next++ % kKept];
  slot.name = name;
  slot.root = root;
  slot.path = std::move(*resolved);
  slot.reusable = reusable;
  return &slot.path;
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Reads a whole file; nullopt with errno set when it cannot be opened or read.
std::optional<std::string> ReadAll(const std::string& path) {
  Fd f(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::nullopt;
  std::string bytes;
  char buf[16384];
  for (;;) {
    ssize_t n = read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

bool IsUtf16(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xFE;
}

AnyDocument Decode(std::string_view bytes) {
  if (IsUtf16(bytes)) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Document<char16_t>::Parse(text, 0);
  }
  bool utf8Bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  return Document<char>::Parse(bytes, utf8Bom ? 3 : 0);
}

std::string Encode(const AnyDocument& doc) {
  if (const auto* ansi = std::get_if<Document<char>>(&doc)) return ansi->Text();
  std::u16string text = std::get<Document<char16_t>>(doc).Text();
  std::string bytes("\xFF\xFE", 2);
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Parsed files of recent reads. A file parsed before is used again while the table of
// changes says that no name of the prefix moved and the file was not written, and it was
// compared with the disk less than kRecheck ago (for changes made behind the platform's
// back); otherwise one stat tells whether the file is still the one parsed. Every write
// through the profile functions replaces a file by renaming a new one over it.
constexpr int64_t kRecheckNs = 100'000'000;

struct ReadCache {
  std::mutex lock;
  struct Entry {
    std::string host;  // where the path led when last looked at
    struct stat seen;
    zel::changes::Stamp stamp;
    int64_t checked;  // when it was last compared with the disk
    std::shared_ptr<const AnyDocument> doc;
  };
  std::unordered_map<std::string, Entry> entries;  // by the host path as spelt
};

bool Unchanged(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int64_t MonotonicNs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Loads a profile file: null (last error set) when it does not exist or cannot be read.
std::shared_ptr<const AnyDocument> Load(const zel::ResolvedPath& spelt) {
  static ReadCache* cache = new ReadCache;  // never destroyed: used until exit
  const std::string& key = spelt.host;
  const int64_t now = MonotonicNs();
  std::optional<ReadCache::Entry> known;
  {
    std::lock_guard guard(cache->lock);
    auto it = cache->entries.find(key);
    if (it != cache->entries.end()) {
      const ReadCache::Entry& entry = it->second;
      if (now - entry.checked < kRecheckNs && entry.stamp == zel::changes::Current(entry.seen.st_dev, entry.seen.st_ino))
        return entry.doc;
      known = entry;
    }
  }
  // The counts are taken before the disk is looked at: a change after this point shows.
  zel::changes::Stamp stamp = known ? zel::changes::Current(known->seen.st_dev, known->seen.st_ino) : zel::changes::Stamp{};
  zel::ResolvedPath path = spelt;
  struct stat seen {};
  int found = stat(path.host.c_str(), &seen);
  if (found != 0 && zel::NamesNothing(errno) && zel::Respell(path)) found = stat(path.host.c_str(), &seen);
  if (found != 0) {  // a missing file needs no open to be missing
    SetLastError(zel::ErrorFromErrno(errno, path.host));
    return nullptr;
  }
  if (known && known->host == path.host && Unchanged(known->seen, seen)) {
    std::lock_guard guard(cache->lock);
    auto it = cache->entries.find(key);
    if (it != cache->entries.end() && it->second.doc == known->doc) {
      it->second.stamp = stamp;
      it->second.checked = now;
    }
    return known->doc;
  }
  stamp = zel::changes::Current(seen.st_dev, seen.st_ino);
  auto bytes = ReadAll(path.host);
  if (!bytes) {
    SetLastError(zel::ErrorFromErrno(errno, path.host));
    return nullptr;
  }
  auto doc = std::make_shared<const AnyDocument>(Decode(*bytes));
  // Only what was read from the file that was stat'ed may be kept.
  struct stat after {};
  if (stat(path.host.c_str(), &after) == 0 && Unchanged(seen, after) &&
      static_cast<size_t>(after.st_size) == bytes->size()) {
    std::lock_guard guard(cache->lock);
    if (cache->entries.size() > 64) cache->entries.clear();
    cache->entries[key] = {path.host, after, stamp, now, doc};
  }
  return doc;
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// Writes `bytes` to a new file beside `path` (with the mode of the file it replaces, `old`,
// when there is one) and renames it over `path`, so that readers see the old or the new
// file, never a partial one. Nothing is flushed, as Windows flushes no profile write: a
// flush costs a journal commit, about a millisecond, on every write. A power cut still
// leaves the old or the new file where the file system writes a file's data before a
// rename over another file commits (ext4 does so by default).
DWORD ReplaceFile(const std::string& path, const std::string& bytes, const struct stat* old) {
  static std::atomic<unsigned> counter{0};
  std::string temp = Folder(path) + "/.~" + path.substr(path.rfind('/') + 1) + "." + std::to_string(getpid()) +
                     "." + std::to_string(GetCurrentThreadId()) + "." + std::to_string(counter++) + ".tmp";
  Fd f(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (f.fd < 0) return zel::ErrorFromErrno(errno, temp);
  if (old) fchmod(f.fd, old->st_mode & 07777);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      DWORD err = zel::ErrorFromErrno(n < 0 ? errno : ENOSPC, temp);
      unlink(temp.c_str());
      return err;
    }
    done += static_cast<size_t>(n);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    DWORD err = zel::ErrorFromErrno(errno, path);
    unlink(temp.c_str());
    return err;
  }
  return ERROR_SUCCESS;
}

// Holds an exclusive lock on the file's folder for one read-modify-write, shared by all
// processes (and threads: every lock is its own open file description). The file itself
// cannot carry the lock because it is replaced by a rename.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.fd < 0) return;
    while (flock(fd_.fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_.fd);
        fd_.fd = -1;
        return;
      }
    }
  }
  bool Held() const { return fd_.fd >= 0; }

 private:
  Fd fd_;  // closing it releases the lock
};

// Runs one change of a profile file under the lock. A deletion in a file that does not
// exist leaves it missing.
template <class Change>
BOOL ModifyProfile(LPCSTR fileName, Change change) {
  auto resolved = ProfilePath(fileName);
  if (!resolved) return FALSE;
  const std::string* path = &resolved->host;
  FolderLock lock(Folder(*path));
  if (!lock.Held()) {
    SetLastError(zel::NamesNothing(errno) ? ERROR_PATH_NOT_FOUND : zel::ErrorFromErrno(errno, *path));
    return FALSE;
  }
  // Resolve a symbolic link so that the rename replaces the file, not the link.
  std::string target = *path;
  struct stat st {};
  int looked = lstat(path->c_str(), &st);
  if (looked == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path->c_str(), nullptr)) {
      target = real;
      free(real);
    }
    looked = stat(target.c_str(), &st);
  }
  bool exists = looked == 0;
  if (exists && (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string before;
  if (exists) {
    auto bytes = ReadAll(target);
    if (!bytes) {
      SetLastError(zel::ErrorFromErrno(errno, target));
      return FALSE;
    }
    before = std::move(*bytes);
  }
  AnyDocument doc = Decode(before);
  std::visit(change, doc);
  std::string after = Encode(doc);
  if (after == before) return TRUE;
  DWORD err = ReplaceFile(target, after, exists ? &st : nullptr);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  zel::changes::NamesChanged();  // the name now leads to the new file
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// Results in the caller's buffer.

// Copies a value, truncated to nSize - 1 characters; returns the count copied.
DWORD CopyValue(LPSTR out, DWORD nSize, std::string_view value) {
  size_t n = std::min<size_t>(value.size(), nSize - 1);
  value.copy(out, n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// Copies a list of names, each terminated, with a second terminator at the end. When the
// buffer is too small the last name is cut, two terminators close the buffer and the
// result is nSize - 2.
DWORD CopyList(LPSTR out, DWORD nSize, const std::vector<std::string>& names) {
  if (nSize < 2) {
    out[0] = '\0';
    return 0;
  }
  size_t pos = 0;
  for (const auto& name : names) {
    if (pos + name.size() + 2 > nSize) {
      size_t room = nSize - 2 > pos ? nSize - 2 - pos : 0;
      name.copy(out + pos, room);
      out[nSize - 2] = '\0';
      out[nSize - 1] = '\0';
      return nSize - 2;
    }
    name.copy(out + pos, name.size());
    pos += name.size();
    out[pos++] = '\0';
  }
  out[pos] = '\0';
  if (pos == 0) out[1] = '\0';
  return static_cast<DWORD>(pos);
}

// The value of an entry as the caller sees it: trimmed, one pair of enclosing quotes removed.
template <class Ch>
View<Ch> Unquote(View<Ch> value) {
  if (value.size() >= 2 && (value.front() == Ch('"') || value.front() == Ch('\'')) && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Looks a value up; nullopt (last error ERROR_FILE_NOT_FOUND) when the file, the section
// or the key is missing.
std::optional<std::string> ReadValue(LPCSTR section, LPCSTR key, LPCSTR fileName) {
  const zel::ResolvedPath* path = ReadPath(fileName);
  if (!path) return std::nullopt;
  auto doc = Load(*path);
  if (!doc) return std::nullopt;
  std::string_view sectionName = Trim<char>(section), keyName = Trim<char>(key);
  auto found = std::visit(
      [&](const auto& d) -> std::optional<std::string> {
        using Ch = typename std::decay_t<decltype(d)>::CharType;
        Str<Ch> s = FromAnsi<Ch>(sectionName), k = FromAnsi<Ch>(keyName);
        size_t header = d.FindSection(s);
        if (header == d.npos) return std::nullopt;
        size_t at = d.FindKey(header, k);
        if (at == d.npos) return std::nullopt;
        return ToAnsi(Unquote<Ch>(d.lines[at].Value()));
      },
      *doc);
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
  return found;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                      LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpAppName && lpKeyName) {
    if (auto value = ReadValue(lpAppName, lpKeyName, lpFileName)) return CopyValue(lpReturnedString, nSize, *value);
    std::string_view fallback = lpDefault ? lpDefault : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
    return CopyValue(lpReturnedString, nSize, fallback);
  }
  std::vector<std::string> names;
  if (const zel::ResolvedPath* path = ReadPath(lpFileName)) {
    if (auto doc = Load(*path)) {
      std::visit(
          [&](const auto& d) {
            using Ch = typename std::decay_t<decltype(d)>::CharType;
            std::vector<Str<Ch>> found;
            if (!lpAppName) {
              found = d.SectionNames();
            } else {
              size_t header = d.FindSection(FromAnsi<Ch>(Trim<char>(lpAppName)));
              if (header != d.npos) found = d.KeyNames(header);
            }
            for (const auto& name : found) names.push_back(ToAnsi(View<Ch>(name)));
          },
          *doc);
    }
  }
  return CopyList(lpReturnedString, nSize, names);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  auto value = ReadValue(lpAppName, lpKeyName, lpFileName);
  if (!value || value->empty()) return static_cast<UINT>(nDefault);
  // Leading sign, then decimal digits or "0x" and hexadecimal ones, up to the first other character.
  std::string_view s = *value;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint32_t result = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) break;
    result = result * base + static_cast<uint32_t>(d);
  }
  return negative ? static_cast<UINT>(0u - result) : result;
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return TRUE;  // a flush: nothing is cached
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string section(Trim<char>(lpAppName));
  std::string key = lpKeyName ? std::string(Trim<char>(lpKeyName)) : std::string();
  return ModifyProfile(lpFileName, [&](auto& doc) {
    using Ch = typename std::decay_t<decltype(doc)>::CharType;
    Str<Ch> s = FromAnsi<Ch>(section);
    if (!lpKeyName)
      doc.DeleteSection(s);
    else if (!lpString)
      doc.DeleteKey(s, FromAnsi<Ch>(key));
    else
      doc.Set(s, FromAnsi<Ch>(key), FromAnsi<Ch>(lpString));
  });
}

BOOL WINAPI GetPrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpStruct, UINT uSizeStruct,
                                     LPCSTR szFile) {
  if (!lpszSection || !lpszKey || !lpStruct) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto value = ReadValue(lpszSection, lpszKey, szFile);
  if (!value) return FALSE;
  if (value->size() != 2 * static_cast<size_t>(uSizeStruct) + 2) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  BYTE small[256];  // the usual struct is small; a large one gets the heap
  std::vector<BYTE> large;
  BYTE* bytes = small;
  if (uSizeStruct + 1 > sizeof small) {
    large.resize(uSizeStruct + 1);
    bytes = large.data();
  }
  for (size_t i = 0; i <= uSizeStruct; ++i) {
    int hi = HexDigit((*value)[2 * i]), lo = HexDigit((*value)[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    bytes[i] = static_cast<BYTE>(hi << 4 | lo);
  }
  BYTE sum = 0;
  for (UINT i = 0; i < uSizeStruct; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
  if (sum != bytes[uSizeStruct]) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::copy(bytes, bytes + uSizeStruct, static_cast<BYTE*>(lpStruct));
  return TRUE;
}

BOOL WINAPI WritePrivateProfileStructA(LPCSTR lpszSection, LPCSTR lpszKey, LPVOID lpStruct, UINT uSizeStruct,
                                       LPCSTR szFile) {
  if (!lpszSection) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lpszKey || !lpStruct) return WritePrivateProfileStringA(lpszSection, lpszKey, nullptr, szFile);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * static_cast<size_t>(uSizeStruct) + 3);
  BYTE sum = 0;
  const BYTE* bytes = static_cast<const BYTE*>(lpStruct);
  for (UINT i = 0; i <= uSizeStruct; ++i) {
    BYTE b = i < uSizeStruct ? bytes[i] : sum;
    sum = static_cast<BYTE>(sum + b);
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return WritePrivateProfileStringA(lpszSection, lpszKey, text.c_str(), szFile);
}
