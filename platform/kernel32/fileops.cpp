// Operations on files and folders by name: delete, attributes, folders, move (also put off
// until restart), copy, and the short-name query. Removing or renaming a file respects the
// share modes of the handles open on it, as on Windows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel32/changes.h"
#include "kernel32/file.h"
#include "kernel32/paths.h"
#include "kernel32/sharing.h"
#include "zel/pending.h"
#include "zel/text.h"

namespace zel {
namespace {

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Why the regular file `host` may not be removed: some handle open on it denies delete
// access (ERROR_SHARING_VIOLATION; such a file cannot be renamed either), or a loaded module
// maps it (ERROR_ACCESS_DENIED, as Windows refuses to delete an image in use, which may
// still be renamed). 0 when it may. Call under share::PrefixLock.
DWORD RemovalRefused(const std::string& host) {
  int probe = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (probe < 0) return 0;
  DWORD refused = share::Conflicts(probe, share::kDelete, share::kAll) ? ERROR_SHARING_VIOLATION
                  : share::IsImage(probe)                              ? ERROR_ACCESS_DENIED
                                                                       : 0;
  close(probe);
  return refused;
}

std::string ParentOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return slash == 0 ? "/" : host.substr(0, slash);
}

// Copies an open file's data into another, with its last-write time, as CopyFile does.
bool CopyFileData(const FileObject& from, const FileObject& to) {
  bool copied = CopyData(from.fd, to.fd);
  to.Changed();
  if (!copied) return Fail(ErrorFromErrno(errno, to.host));
  struct stat st;
  if (fstat(from.fd, &st) == 0) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(to.fd, times);
  }
  return true;
}

// A move to another file system: copy, then remove the original.
bool CopyThenDelete(const std::string& from, const std::string& to) {
  auto in = OpenFile(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (!in) return false;
  struct stat st;
  bool readOnly = fstat(in->fd, &st) == 0 && IsReadOnlyMode(st.st_mode);
  auto out = OpenFile(to, GENERIC_WRITE, 0, CREATE_ALWAYS, readOnly ? FILE_ATTRIBUTE_READONLY : 0);
  if (!out || !CopyFileData(*in, *out)) return false;
  if (unlink(from.c_str()) != 0) return Fail(ErrorFromErrno(errno, from));
  changes::NamesChanged();
  return true;
}

bool RecordDelayedMove(const ResolvedPath& from, LPCWSTR lpNewFileName, DWORD flags) {
  if (flags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
  pending::Operation op;
  op.from = from.windows;
  if (lpNewFileName) {
    auto to = ResolvePath(lpNewFileName);
    if (!to) return false;
    op.to = to->windows;
    op.replace = flags & MOVEFILE_REPLACE_EXISTING;
  }
  if (!pending::Add(op)) return Fail(ERROR_ACCESS_DENIED);
  return true;
}

bool Move(const ResolvedPath& from, const ResolvedPath& to, DWORD flags) {
  struct stat source;
  if (lstat(from.host.c_str(), &source) != 0) return Fail(ErrorFromErrno(errno, from.host));
  // The name as the caller wrote it, in the folder where it resolves: "a.txt" → "A.TXT"
  // renames in place, and a new name keeps its spelling.
  std::string target = ParentOf(to.host) + "/" + ToUtf8(LastComponent(to.windows));

  int error = 0;
  {
    share::PrefixLock lock;
    if (S_ISREG(source.st_mode) && RemovalRefused(from.host) == ERROR_SHARING_VIOLATION)
      return Fail(ERROR_SHARING_VIOLATION);
    struct stat existing;
    if (lstat(to.host.c_str(), &existing) == 0 &&
        !(existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)) {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(existing.st_mode) || S_ISDIR(source.st_mode) || IsReadOnlyMode(existing.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
      if (S_ISREG(existing.st_mode) && RemovalRefused(to.host)) return Fail(ERROR_ACCESS_DENIED);
      target = to.host;
    }
    if (rename(from.host.c_str(), target.c_str()) == 0) {
      changes::NamesChanged();
      return true;
    }
    error = errno;
  }
  // The copy opens both files itself, under the lock of its own.
  if (error == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(source.st_mode))
    return CopyThenDelete(from.host, target);
  if (error == ENOENT) return Fail(NotFoundError(target));
  return Fail(ErrorFromErrno(error, target));
}

}  // namespace

bool CopyData(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

}  // namespace zel

using zel::Fail;

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  auto path = zel::ResolvePath(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  if (lstat(path->host.c_str(), &st) != 0) return Fail(zel::ErrorFromErrno(errno, path->host));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && zel::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  zel::share::PrefixLock lock;
  if (DWORD refused = S_ISREG(st.st_mode) ? zel::RemovalRefused(path->host) : 0) return Fail(refused);
  if (unlink(path->host.c_str()) != 0) return Fail(zel::ErrorFromErrno(errno, path->host));
  zel::changes::NamesChanged();
  return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  auto path = zel::ResolvePath(lpFileName);
  if (!path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(path->host.c_str(), &st) != 0) {
    SetLastError(zel::ErrorFromErrno(errno, path->host));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // The archive bit is what Windows shows for a file written since its last backup.
  return FILE_ATTRIBUTE_ARCHIVE | (zel::IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : 0);
}

// Only the read-only attribute is kept, as the file's write permission; the others are
// accepted without effect. On a folder it is a display hint on Windows, so it is ignored.
BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  auto path = zel::ResolvePath(lpFileName);
  if (!path) return FALSE;
  struct stat st;
  if (stat(path->host.c_str(), &st) != 0) return Fail(zel::ErrorFromErrno(errno, path->host));
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (wanted != mode && chmod(path->host.c_str(), wanted) != 0) return Fail(zel::ErrorFromErrno(errno, path->host));
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  auto path = zel::ResolvePath(lpPathName);
  if (!path) return FALSE;
  if (mkdir(path->host.c_str(), 0777) == 0) {
    zel::changes::NamesChanged();
    return TRUE;
  }
  if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
  if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(zel::ErrorFromErrno(errno, path->host));
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  auto path = zel::ResolvePath(lpPathName);
  if (!path) return FALSE;
  if (path->windows.size() <= 3) return Fail(ERROR_ACCESS_DENIED);  // a drive's root
  struct stat st;
  if (lstat(path->host.c_str(), &st) != 0) return Fail(zel::ErrorFromErrno(errno, path->host));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (rmdir(path->host.c_str()) != 0) return Fail(zel::ErrorFromErrno(errno, path->host));
  zel::changes::NamesChanged();
  return TRUE;
}

BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (!lpExistingFileName) return Fail(ERROR_INVALID_PARAMETER);
  auto from = zel::ResolvePath(lpExistingFileName);
  if (!from) return FALSE;
  if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) return zel::RecordDelayedMove(*from, lpNewFileName, dwFlags);
  if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);
  auto to = zel::ResolvePath(lpNewFileName);
  if (!to) return FALSE;
  return zel::Move(*from, *to, dwFlags);
}

BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  auto from = zel::ResolvePath(lpExistingFileName);
  if (!from) return FALSE;
  auto to = zel::ResolvePath(lpNewFileName);
  if (!to) return FALSE;
  auto in = zel::OpenFile(from->host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (!in) return FALSE;
  struct stat st;
  bool readOnly = fstat(in->fd, &st) == 0 && zel::IsReadOnlyMode(st.st_mode);
  auto out = zel::OpenFile(to->host, GENERIC_WRITE, 0, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           readOnly ? FILE_ATTRIBUTE_READONLY : 0);
  if (!out) return FALSE;
  if (!zel::CopyFileData(*in, *out)) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Volumes here have no 8.3 names, so the short form of an existing path is the path itself,
// as Windows answers on such a volume.
DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string given(lpszLongPath);  // the buffers may be one and the same
  auto path = zel::ResolvePath(lpszLongPath);
  if (!path) return 0;
  struct stat st;
  if (stat(path->host.c_str(), &st) != 0) {
    SetLastError(zel::ErrorFromErrno(errno, path->host));
    return 0;
  }
  return zel::CopyToBuffer(given, lpszShortPath, cchBuffer);
}

DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
  if (!lpszLongPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string longPath = zel::FromAnsi(lpszLongPath);
  DWORD needed = GetShortPathNameW(longPath.c_str(), nullptr, 0);
  if (needed == 0) return 0;
  std::u16string shortPath(needed, u'\0');
  DWORD length = GetShortPathNameW(longPath.c_str(), shortPath.data(), needed);
  shortPath.resize(length);
  return zel::CopyToBufferA(zel::ToAnsi(shortPath), lpszShortPath, cchBuffer);
}
