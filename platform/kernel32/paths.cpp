// Path arguments of the file functions, host errors as Win32 errors, and the functions
// that report the machine's standard folders.
#include "kernel32/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "common/layout.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A drive path needs a letter, a colon and a separator, so "c:/x" qualifies but "C:" and "C:x" do
// not; ResolvePath handles those two forms on its own.
bool IsDrivePath(std::u16string_view p) {
  return p.size() >= 3 && p[1] == u':' && IsSeparator(p[2]) &&
         ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

// Characters no Win32 file name may hold. Wildcards are refused too unless a search
// pattern is expected, where they may appear in its last component.
bool HasInvalidCharacters(std::u16string_view rest, bool allowWildcards) {
  size_t lastSeparator = std::u16string_view::npos, lastWildcard = std::u16string_view::npos;
  for (size_t i = 0; i < rest.size(); ++i) {
    char16_t c = rest[i];
    // Everything that could be forbidden, a separator or a wildcard lies at or below '?', apart
    // from '|' and '\\'. So the common character at or above 0x80, or any letter, passes this
    // single test, while '/', '*' and '.' fall through to the checks below.
    if (c >= 0x80 || (c > u'?' && c != u'|' && c != u'\\')) continue;  // the common case, in one test
    // The colon is refused here, which is why callers pass the text after the drive's "X:".
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') return true;
    if (c == u'\\' || c == u'/') lastSeparator = i;
    if (c == u'*' || c == u'?') lastWildcard = i;
  }
  if (lastWildcard == std::u16string_view::npos) return false;
  // Wildcards are allowed only in the last component: for "\a*\b" the wildcard index 2 is before
  // the separator index 3, so it is refused, while "\a\b*" passes.
  return !allowWildcards || (lastSeparator != std::u16string_view::npos && lastWildcard < lastSeparator);
}

// Whether a drive path already is in its normal form: backslashes only, single, none at
// the end, and no "." or ".." component.
bool IsNormal(std::u16string_view full) {
  // A lower-case drive letter counts as not normal, so NormalWindows is what upper-cases it.
  if (full[0] < u'A' || full[0] > u'Z') return false;
  // This starts as a backslash because index 2 is the drive's separator, so a "." component right
  // after it is checked too.
  char16_t previous = u'\\';
  for (size_t i = 3; i < full.size(); ++i) {
    char16_t c = full[i];
    if (c == u'/') return false;
    if (c == u'\\' && previous == u'\\') return false;
    // Only a whole "." or ".." component counts; ".git" or "a.b" do not make the path non-normal.
    if (c == u'.' && previous == u'\\') {
      size_t end = full.find(u'\\', i);
      std::u16string_view part = full.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i);
      if (part == u"." || part == u"..") return false;
    }
    previous = c;
  }
  // A trailing backslash is not normal except in the bare root "C:\".
  return previous != u'\\' || full.size() == 3;
}

// "C:\a\.\b\..\c" → "C:\a\c", keeping a trailing separator out.
std::u16string NormalWindows(std::u16string_view full) {
  if (IsNormal(full)) return std::u16string(full);
  std::vector<std::u16string_view> parts;
  // Empty parts, left by doubled or trailing separators, are dropped along with "."; a ".." at the
  // root has nothing to pop, so "C:\..\a" becomes "C:\a".
  size_t i = 3;
  while (i < full.size()) {
    size_t end = i;
    while (end < full.size() && !IsSeparator(full[end])) ++end;
    std::u16string_view part = full.substr(i, end - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    // At the end of the text this steps past size(), which ends the loop.
    i = end + 1;
  }
  std::u16string out;
  // With no parts left the result is the root alone, "C:\".
  out += UpperCase(full[0]);
  out += u":\\";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += u'\\';
    out += parts[k];
  }
  return out;
}

std::u16string CurrentFolder() {
  char buffer[PATH_MAX];
  // When getcwd fails, the root of C is taken as the current folder.
  if (!getcwd(buffer, sizeof buffer)) return u"C:\\";
  return prefix::ToWindows(buffer);
}

// Paths resolved as spelt, which depend on nothing but the text and the prefix: the same
// few paths come again and again (a log file, its settings file).
struct SpeltMemo {
  // There are eight entries, and Add overwrites them in turn (next % kSize), oldest first.
  static constexpr size_t kSize = 8;
  struct Entry {
    unsigned flags = 0;
    std::u16string given;
    std::string root;
    ResolvedPath resolved;
  };
  Entry entries[kSize];
  size_t next = 0;

  // The prefix root is part of the key, so a changed root never gets a result resolved under the
  // old one.
  const ResolvedPath* Find(std::u16string_view given, unsigned flags, const std::string& root) const {
    for (const Entry& e : entries)
      if (e.flags == flags && e.given == given && e.root == root && !e.resolved.windows.empty()) return &e.resolved;
    return nullptr;
  }
  void Add(std::u16string_view given, unsigned flags, const std::string& root, const ResolvedPath& resolved) {
    Entry& e = entries[next++ % kSize];
    e.flags = flags;
    e.given = given;
    e.root = root;
    e.resolved = resolved;
  }
};

}  // namespace

std::optional<ResolvedPath> ResolvePath(LPCWSTR path, unsigned flags) {
  std::u16string_view given(path ? path : u"");
  if (given.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  // Each thread has its own memo, so it needs no lock.
  thread_local SpeltMemo memo;
  // Only drive paths are memoised: a relative path depends on the current folder, which may change
  // between calls.
  const bool memoised = (flags & kAsSpelt) && IsDrivePath(given);  // not relative to the current folder
  if (memoised)
    if (const ResolvedPath* known = memo.Find(given, flags, prefix::Root())) return *known;
  std::u16string full;
  // "C:" and "C:\x" both become "X:\" plus whatever follows index 2: "C:" gives "C:\" and "c:/a"
  // gives "c:\a".
  if (IsDrivePath(given) || (given.size() == 2 && given[1] == u':')) {
    full = std::u16string(given.substr(0, 2)) + u"\\" + std::u16string(given.substr(std::min<size_t>(3, given.size())));
  } else if (IsSeparator(given[0])) {
    // A path starting with two separators, such as a UNC or device path, is refused.
    if (given.size() > 1 && IsSeparator(given[1])) {  // UNC and device paths: no network here
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    // A rooted path takes the current folder's drive: with "D:\w" current, "\x" becomes "D:\x".
    full = CurrentFolder().substr(0, 2) + std::u16string(given);
  } else if (given.size() >= 2 && given[1] == u':') {
    // "C:x": relative to the drive's current folder; only the current drive has one here.
    std::u16string cwd = CurrentFolder();
    // For another drive this yields "E:\" + "\" + "x"; NormalWindows then drops the empty part.
    if (UpperCase(cwd[0]) != UpperCase(given[0])) cwd = std::u16string(given.substr(0, 2)) + u"\\";
    full = cwd + u"\\" + std::u16string(given.substr(2));
  } else {
    full = CurrentFolder() + u"\\" + std::u16string(given);
  }
  // The check skips the drive letter and colon, which would otherwise be refused as ':'.
  if (HasInvalidCharacters(std::u16string_view(full).substr(2), flags & kAllowWildcards)) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  ResolvedPath resolved;
  resolved.windows = NormalWindows(full);
  if (UpperCase(resolved.windows[0]) == u'C') prefix::EnsureOnce();
  // kAsSpelt picks prefix::ToHostAsSpelt over prefix::ToHost for the host translation.
  auto host = (flags & kAsSpelt) ? prefix::ToHostAsSpelt(resolved.windows) : prefix::ToHost(resolved.windows);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  resolved.host = std::move(*host);
  // Only successful results are memoised; failures are computed again on each call.
  if (memoised) memo.Add(given, flags, prefix::Root(), resolved);
  return resolved;
}

// This translates the Windows path again with prefix::ToHost, and returns true only when the host
// path changed.
bool Respell(ResolvedPath& path) {
  auto host = prefix::ToHost(path.windows);
  if (!host || *host == path.host) return false;
  path.host = std::move(*host);
  return true;
}

bool NamesNothing(int error) { return error == ENOENT || error == ENOTDIR; }

// A missing file whose parent folder exists is ERROR_FILE_NOT_FOUND, otherwise
// ERROR_PATH_NOT_FOUND: "/a/b" with "/a" a folder gives the first. A slash at index 0 makes the
// parent "/".
DWORD NotFoundError(const std::string& host) {
  size_t slash = host.find_last_of('/');
  std::string parent = slash == 0 ? "/" : host.substr(0, slash);
  struct stat st;
  return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD ErrorFromErrno(int error, const std::string& host) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return NotFoundError(host);
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
  }
}

// This follows the Win32 size rule: a buffer that is too small or null gets the size needed,
// counting the terminator, and a fit returns the length without it. For a 10-character text, size
// 10 returns 11, and size 11 copies and returns 10.
DWORD CopyToBuffer(std::u16string_view text, LPWSTR buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

DWORD CopyToBufferA(std::string_view text, LPSTR buffer, DWORD size) {
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::u16string FromAnsi(LPCSTR text) {
  if (!text || !*text) return {};
  // With -1 as the length, the count includes the terminator, which the resize below removes
  // again.
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::u16string wide(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length) - 1);
  return wide;
}

std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  // An explicit length means no terminator is counted, so no resize is needed.
  int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// Either separator ends a component, so "C:\a/b" gives "b" and a path ending in a separator gives
// an empty string.
std::u16string_view LastComponent(std::u16string_view path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace zel

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return zel::CopyToBuffer(zel::prefix::FolderPath(zel::prefix::Folder::Windows), lpBuffer, uSize);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  // The folder is converted through the ANSI code page, so sizes and results count bytes, not
  // characters.
  return zel::CopyToBufferA(zel::ToAnsi(zel::prefix::FolderPath(zel::prefix::Folder::Windows)), lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return zel::CopyToBuffer(zel::prefix::FolderPath(zel::prefix::Folder::System), lpBuffer, uSize);
}

// The user's temporary folder of the machine's layout, with the trailing backslash that
// GetTempPath always gives. The host's TMP and TEMP name host folders, so they are not read.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  zel::prefix::EnsureOnce();
  return zel::CopyToBuffer(zel::prefix::FolderPath(zel::prefix::Folder::Temp) + u"\\", lpBuffer, nBufferLength);
}
