// Directory searches: FindFirstFileW/FindNextFileW/FindClose. The folder is read once, the
// names matched against the pattern with Windows' wildcards ignoring case, and the matches
// handed out in the order NTFS keeps them (by upper-cased name).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "kernel32/file.h"
#include "kernel32/handles.h"
#include "kernel32/paths.h"
#include "zel/text.h"

namespace zel {
namespace {

struct Entry {
  std::u16string name;
  WIN32_FIND_DATAW data;
};

struct FindObject : KernelObject {
  std::vector<Entry> entries;
  size_t next = 0;
};

std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = UpperCase(c);
  return out;
}

// '*' matches any run of characters, '?' exactly one; both patterns and names upper-cased.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// Windows reads "*.*" as "every name", dotted or not, as MS-DOS did.
bool PatternMatches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*.*") return true;
  return Matches(pattern, name);
}

FILETIME ToFileTime(const timespec& t) {
  // 100-ns intervals since 1601-01-01.
  ULONGLONG value = (static_cast<ULONGLONG>(t.tv_sec) + 11644473600ull) * 10000000ull + t.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFF), static_cast<DWORD>(value >> 32)};
}

WIN32_FIND_DATAW Describe(std::u16string_view name, const struct stat& st) {
  WIN32_FIND_DATAW data = {};
  if (S_ISDIR(st.st_mode)) {
    data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE | (IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : 0);
    data.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
    data.nFileSizeLow = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) & 0xFFFFFFFF);
  }
  // The host keeps no creation time that stat reports; the oldest stamp stands in for it.
  data.ftCreationTime = ToFileTime(st.st_mtim.tv_sec < st.st_ctim.tv_sec ? st.st_mtim : st.st_ctim);
  data.ftLastAccessTime = ToFileTime(st.st_atim);
  data.ftLastWriteTime = ToFileTime(st.st_mtim);
  size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
  name.substr(0, length).copy(data.cFileName, length);
  return data;
}

bool HasWildcards(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace
}  // namespace zel

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  using namespace zel;
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string_view given(lpFileName ? lpFileName : u"");
  // "C:\dir\" names no file: Windows finds nothing rather than the folder.
  if (!given.empty() && (given.back() == u'\\' || given.back() == u'/')) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto path = ResolvePath(lpFileName, kAllowWildcards | kAsSpelt);
  if (!path) return INVALID_HANDLE_VALUE;
  if (path->windows.size() <= 3) {  // a drive's root is not an entry of any folder
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (!HasWildcards(LastComponent(path->windows))) {
    // A plain name: the one entry it resolves to, under its name on disk; the search then
    // has nothing more to hand out.
    int found = stat(path->host.c_str(), &st);
    if (found != 0 && NamesNothing(errno) && Respell(*path)) found = stat(path->host.c_str(), &st);
    if (found != 0) {
      SetLastError(ErrorFromErrno(errno, path->host));
      return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = Describe(ToUtf16(path->host.substr(path->host.find_last_of('/') + 1)), st);
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<FindObject>());
  }
  std::u16string pattern = Upper(LastComponent(path->windows));
  const bool atRoot = path->windows.find(u'\\', 3) == std::u16string::npos;
  auto search = std::make_shared<FindObject>();
  {
    auto folderOf = [&] {
      size_t slash = path->host.find_last_of('/');
      return slash == 0 ? std::string("/") : path->host.substr(0, slash);
    };
    std::string folder = folderOf();
    DIR* dir = opendir(folder.c_str());
    if (!dir && NamesNothing(errno) && Respell(*path)) dir = opendir((folder = folderOf()).c_str());
    if (!dir) {
      SetLastError(NamesNothing(errno) ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, folder));
      return INVALID_HANDLE_VALUE;
    }
    while (dirent* e = readdir(dir)) {
      std::string_view hostName = e->d_name;
      // A drive's root lists no "." or ".."; every other folder lists both first.
      if (atRoot && (hostName == "." || hostName == "..")) continue;
      std::u16string name = ToUtf16(hostName);
      if (!PatternMatches(pattern, Upper(name))) continue;
      if (stat(Join(folder, e->d_name).c_str(), &st) != 0) continue;  // vanished, or a dangling link
      search->entries.push_back({name, Describe(name, st)});
    }
    closedir(dir);
    std::sort(search->entries.begin(), search->entries.end(), [](const Entry& a, const Entry& b) {
      auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
      if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
      return Upper(a.name) < Upper(b.name);
    });
  }
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = search->entries[0].data;
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return InsertHandle(std::move(search));
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto search = zel::LookupHandleAs<zel::FindObject>(hFindFile);
  if (!search) return FALSE;
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = search->entries[search->next++].data;
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!zel::LookupHandleAs<zel::FindObject>(hFindFile)) return FALSE;
  return zel::RemoveHandle(hFindFile) ? TRUE : FALSE;
}
