// File handles: CreateFileW with its dispositions, rights and share modes, and the I/O
// on an open handle (read, write, file pointer, size, end of file, flush).
#include "kernel32/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel32/changes.h"
#include "kernel32/paths.h"
#include "kernel32/sharing.h"

namespace zel {
namespace {

constexpr DWORD kFileExecute = 0x0020;
constexpr DWORD kReadControl = 0x00020000;

// Generic rights expanded into the specific ones, as the file object's mapping does.
DWORD SpecificRights(DWORD access) {
  // The mask keeps the specific and standard rights named directly and drops the generic bits,
  // which the lines below turn into specific ones. For example, GENERIC_READ alone masks to 0,
  // then gains FILE_READ_DATA, FILE_READ_ATTRIBUTES, kReadControl and SYNCHRONIZE.
  DWORD rights = access & 0x01FFFFFF;
  if (access & GENERIC_READ) rights |= FILE_READ_DATA | FILE_READ_ATTRIBUTES | kReadControl | SYNCHRONIZE;
  if (access & GENERIC_WRITE)
    rights |= FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | kReadControl | SYNCHRONIZE;
  if (access & GENERIC_EXECUTE) rights |= kFileExecute | FILE_READ_ATTRIBUTES | kReadControl | SYNCHRONIZE;
  if (access & GENERIC_ALL)
    rights |= FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | kFileExecute | FILE_READ_ATTRIBUTES |
              FILE_WRITE_ATTRIBUTES | DELETE | kReadControl | SYNCHRONIZE;
  return rights;
}

// The data accesses that share modes are about.
unsigned ShareAccess(DWORD rights) {
  unsigned access = 0;
  // Execute access is grouped with read, so an execute-only handle is checked against read
  // sharing.
  if (rights & (FILE_READ_DATA | kFileExecute)) access |= share::kRead;
  // Append counts as write for sharing, so an append-only handle needs others to allow writing.
  if (rights & (FILE_WRITE_DATA | FILE_APPEND_DATA)) access |= share::kWrite;
  if (rights & DELETE) access |= share::kDelete;
  return access;
}

// Puts FILE_SHARE_* flags in the same share:: bit space as ShareAccess, so the two can be
// compared. Other bits of shareMode are ignored.
unsigned ShareBits(DWORD shareMode) {
  unsigned bits = 0;
  if (shareMode & FILE_SHARE_READ) bits |= share::kRead;
  if (shareMode & FILE_SHARE_WRITE) bits |= share::kWrite;
  if (shareMode & FILE_SHARE_DELETE) bits |= share::kDelete;
  return bits;
}

// Lets a failing path set the last error and return false (FALSE to BOOL callers) in one
// statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Empties an open file even when its handle was opened for reading only (CREATE_ALWAYS
// with GENERIC_READ overwrites too).
bool Truncate(const FileObject& file) {
  // ftruncate fails on a read-only descriptor. The fallback opens a write-only descriptor through
  // /proc/self/fd, which reaches the already open file rather than looking the name up again. It
  // truncates through that descriptor and then closes it.
  if (ftruncate(file.fd, 0) == 0) return true;
  std::string self = "/proc/self/fd/" + std::to_string(file.fd);
  int writable = open(self.c_str(), O_WRONLY | O_CLOEXEC);
  // Returns false with open's errno left for OpenFile to report.
  if (writable < 0) return false;
  bool done = ftruncate(writable, 0) == 0;
  close(writable);
  return done;
}

}  // namespace

// Runs when the last owner of the shared object lets go. The descriptor is closed first, then the
// stored host name is unlinked for delete-on-close, and only a successful unlink is reported as a
// name change.
FileObject::~FileObject() {
  if (fd >= 0) close(fd);
  if (deleteOnClose && unlink(host.c_str()) == 0) changes::NamesChanged();
}

// Keyed by device and inode, so handles opened on the same file under different names record the
// same entry.
void FileObject::Changed() const { changes::FileChanged(device, inode); }

// Only FILE_READ_DATA counts. A GENERIC_EXECUTE handle has a readable descriptor but ReadFile
// still refuses it.
bool FileObject::CanRead() const { return rights & FILE_READ_DATA; }
bool FileObject::CanWrite() const { return rights & (FILE_WRITE_DATA | FILE_APPEND_DATA); }

// Only the owner's write bit is tested: 0444 is read-only, 0644 is not.
bool IsReadOnlyMode(unsigned mode) { return (mode & S_IWUSR) == 0; }

std::shared_ptr<FileObject> OpenFile(const std::string& host, DWORD desiredAccess, DWORD shareMode,
                                     DWORD disposition, DWORD flagsAndAttributes, bool* namesNothing) {
  // Cleared first, so a caller sees true only from the early return before anything is created.
  if (namesNothing) *namesNothing = false;
  // The five dispositions are consecutive values, CREATE_NEW through TRUNCATE_EXISTING. Any other
  // value fails before any host call.
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Delete-on-close implies DELETE, so the share check below treats this handle as wanting delete
  // access.
  if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) desiredAccess |= DELETE;
  const DWORD rights = SpecificRights(desiredAccess);
  const unsigned access = ShareAccess(rights);
  const bool wantsWrite = access & share::kWrite;
  const bool overwrites = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // TRUNCATE_EXISTING needs FILE_WRITE_DATA itself; an append-only request is rejected even though
  // it counts as writing for sharing.
  if (disposition == TRUNCATE_EXISTING && !(rights & FILE_WRITE_DATA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  // The lock lives until return, so the look, the open, the share check and share::Take happen
  // while it is held.
  share::PrefixLock lock;
  auto file = std::make_shared<FileObject>();
  file->rights = rights;
  file->host = host;
  // The descriptor is always readable (O_RDONLY or O_RDWR), so write-only access still opens
  // O_RDWR.
  int openFlags = (wantsWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  // Append without write data: O_APPEND sends every write to the end, whatever the file pointer
  // says.
  if ((rights & FILE_APPEND_DATA) && !(rights & FILE_WRITE_DATA)) openFlags |= O_APPEND;

  // Decides three things later: the share check, whether truncation happens and whether
  // ERROR_ALREADY_EXISTS is reported.
  bool existed = false;
  // Two rounds at most: a file that appears between the look and the exclusive create is
  // then opened as an existing one.
  for (int round = 0; round < 2 && file->fd < 0; ++round) {
    struct stat st;
    // stat follows symbolic links, so a link to a file counts as existing. On failure, errno
    // drives the else branch.
    existed = stat(host.c_str(), &st) == 0;
    if (existed) {
      file->device = st.st_dev;
      file->inode = st.st_ino;
      if (disposition == CREATE_NEW) return SetLastError(ERROR_FILE_EXISTS), nullptr;
      if (S_ISDIR(st.st_mode)) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
      // Refuses a read-only file both for write access and for overwriting. For example, a 0444
      // file opened with GENERIC_READ and CREATE_ALWAYS gets ERROR_ACCESS_DENIED.
      if ((wantsWrite || overwrites) && IsReadOnlyMode(st.st_mode)) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
      file->fd = open(host.c_str(), openFlags);
      // The name vanished between stat and open, so the next round looks again and may create it.
      // Other open errors fall through to the check below.
      if (file->fd < 0 && errno == ENOENT) continue;
    } else {
      // Applies only when the caller passed namesNothing and NamesNothing accepts stat's errno. It
      // returns before any creation, so the caller can respell and retry.
      if (namesNothing && NamesNothing(errno)) {
        *namesNothing = true;
        return nullptr;
      }
      if (errno != ENOENT) return SetLastError(ErrorFromErrno(errno, host)), nullptr;
      if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)
        return SetLastError(NotFoundError(host)), nullptr;
      // FILE_ATTRIBUTE_READONLY creates the file as 0444; the process umask still applies to
      // either mode.
      mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
      // O_EXCL makes creation fail with EEXIST rather than open a file that appeared after the
      // stat.
      file->fd = open(host.c_str(), openFlags | O_CREAT | O_EXCL, mode);
      // With OPEN_ALWAYS or CREATE_ALWAYS, a file that appeared meanwhile is opened as an existing
      // one in the next round. CREATE_NEW falls through and fails.
      if (file->fd < 0 && errno == EEXIST && disposition != CREATE_NEW) continue;
      if (file->fd >= 0) {
        changes::NamesChanged();
        // Identity is taken from the new descriptor, so it describes the file just created.
        if (fstat(file->fd, &st) == 0) {
          file->device = st.st_dev;
          file->inode = st.st_ino;
        }
      }
    }
    // Outside CREATE_NEW, an error that maps to ERROR_FILE_EXISTS is reported as
    // ERROR_ACCESS_DENIED instead.
    if (file->fd < 0) {
      DWORD error = ErrorFromErrno(errno, host);
      return SetLastError(error == ERROR_FILE_EXISTS && disposition != CREATE_NEW ? ERROR_ACCESS_DENIED : error),
             nullptr;
    }
  }
  // Reached when both rounds end without a descriptor, for example when the name keeps vanishing
  // and reappearing between the look and the open.
  if (file->fd < 0) return SetLastError(ERROR_ACCESS_DENIED), nullptr;

  // Only a file that existed before is checked against other handles' share marks; a file created
  // here skips the check.
  if (existed && share::Conflicts(file->fd, access, ShareBits(shareMode)))
    return SetLastError(ERROR_SHARING_VIOLATION), nullptr;
  // A loaded module's file keeps its content (writing it is refused above) and its name.
  if (existed && (overwrites || (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE)) && share::IsImage(file->fd))
    return SetLastError(overwrites ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED), nullptr;
  // Records this handle's access and share mode on the descriptor. It comes before truncation, so
  // a refused open never empties the file.
  if (!share::Take(file->fd, access, ShareBits(shareMode))) return SetLastError(ErrorFromErrno(errno, host)), nullptr;

  if (existed && overwrites) {
    // Truncation happens only after every share check has passed.
    if (!Truncate(*file)) return SetLastError(ErrorFromErrno(errno, host)), nullptr;
    file->Changed();
    // Overwriting gives the file the attributes asked for.
    if (disposition == CREATE_ALWAYS && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) fchmod(file->fd, 0444);
  }
  // Set last on purpose. Every earlier return drops the object, and its destructor would otherwise
  // unlink a file this call was refused.
  file->deleteOnClose = flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE;
  // OPEN_EXISTING on an existing file, or any newly created file, ends with ERROR_SUCCESS.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return file;
}

}  // namespace zel

using zel::FileObject;

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  // The path as spelt first; only a name that is not there needs the search ignoring case.
  auto path = zel::ResolvePath(lpFileName, zel::kAsSpelt);
  if (!path) return INVALID_HANDLE_VALUE;
  bool namesNothing = false;
  auto file = zel::OpenFile(path->host, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes,
                            &namesNothing);
  // namesNothing is only set before anything was created. The second call passes no flag, so it
  // may create the file under the respelt path.
  if (namesNothing) {
    zel::Respell(*path);
    file = zel::OpenFile(path->host, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes);
  }
  if (!file) return INVALID_HANDLE_VALUE;
  // Saved and restored around InsertHandle, so the caller still sees OpenFile's outcome, such as
  // ERROR_ALREADY_EXISTS.
  DWORD outcome = GetLastError();
  HANDLE handle = zel::InsertHandle(std::move(file));
  SetLastError(outcome);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  // Zeroed first, so every failure reports no bytes read.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return FALSE;
  // Overlapped I/O is refused. A null buffer is accepted only with a zero count.
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) return zel::Fail(ERROR_INVALID_PARAMETER);
  if (!file->CanRead()) return zel::Fail(ERROR_ACCESS_DENIED);
  auto* out = static_cast<char*>(lpBuffer);
  DWORD done = 0;
  // Short host reads are joined until the count is met or end of file. For example, with 4 bytes
  // left and 8 asked, the loop reports 4 and returns TRUE.
  while (done < nNumberOfBytesToRead) {
    ssize_t n = read(file->fd, out + done, nNumberOfBytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return zel::Fail(zel::ErrorFromErrno(errno, file->host));
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return FALSE;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) return zel::Fail(ERROR_INVALID_PARAMETER);
  if (!file->CanWrite()) return zel::Fail(ERROR_ACCESS_DENIED);
  const auto* in = static_cast<const char*>(lpBuffer);
  DWORD done = 0;
  while (done < nNumberOfBytesToWrite) {
    ssize_t n = write(file->fd, in + done, nNumberOfBytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    // A failure after a partial write still reports the bytes written and records the change.
    if (n < 0) {
      if (done) file->Changed();
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return zel::Fail(zel::ErrorFromErrno(errno, file->host));
    }
    done += static_cast<DWORD>(n);
  }
  // A zero-byte write records no change.
  if (done) file->Changed();
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  return TRUE;
}

namespace {

// Moves the handle's pointer; the new position must not be negative.
bool Seek(const FileObject& file, LONGLONG distance, DWORD method, LONGLONG* position) {
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return zel::Fail(ERROR_INVALID_PARAMETER);
  // For current and end, the base comes from seeking zero bytes from that point, which returns the
  // pointer or the size.
  off_t base = whence == SEEK_SET ? 0 : lseek(file.fd, 0, whence);
  if (base < 0) return zel::Fail(zel::ErrorFromErrno(errno, file.host));
  LONGLONG target;
  // Overflow or a negative result fails. For example, a pointer at 100 moved by -200 gives -100
  // and ERROR_NEGATIVE_SEEK.
  if (__builtin_add_overflow(static_cast<LONGLONG>(base), distance, &target) || target < 0)
    return zel::Fail(ERROR_NEGATIVE_SEEK);
  // A target past the end is accepted, as lseek allows.
  if (lseek(file.fd, static_cast<off_t>(target), SEEK_SET) < 0) return zel::Fail(zel::ErrorFromErrno(errno, file.host));
  *position = target;
  return true;
}

}  // namespace

// Example: a high part of 1 and a low part of 0x10 give a distance of 0x100000010. A high part of
// -1 and a low part of 0xFFFFFFFF give -1.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value and the result must fit in
  // 32 bits; with one, the two halves form a signed 64-bit distance.
  LONGLONG distance = lpDistanceToMoveHigh
                          ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                                  static_cast<DWORD>(lDistanceToMove))
                          : static_cast<LONGLONG>(lDistanceToMove);
  if (!lpDistanceToMoveHigh) {
    // Only the base that the method moves from is looked up.
    LONGLONG base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
      base = lseek(file->fd, 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
      struct stat st {};
      // If fstat fails, the base is taken as 0.
      base = fstat(file->fd, &st) == 0 ? st.st_size : 0;
    }
    // Only FILE_BEGIN, FILE_CURRENT and FILE_END get this check; other methods are rejected by
    // Seek. Example: size 0xFFFFFFF0, FILE_END and distance 0x20 reach 0x100000010, which gives
    // ERROR_INVALID_PARAMETER.
    if (dwMoveMethod <= FILE_END && base + distance > 0xFFFFFFFFll) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
  }
  LONGLONG position = 0;
  if (!Seek(*file, distance, dwMoveMethod, &position)) return INVALID_SET_FILE_POINTER;
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
  // Without a high part, a position of exactly 0xFFFFFFFF is allowed and returns the failure value
  // with NO_ERROR.
  DWORD low = static_cast<DWORD>(position & 0xFFFFFFFF);
  // A low part that looks like the failure value is told apart by the last error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

// Has no 32-bit limit; the new pointer is written only if the caller asked for it.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return FALSE;
  LONGLONG position = 0;
  if (!Seek(*file, liDistanceToMove.QuadPart, dwMoveMethod, &position)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

// Needs FILE_WRITE_DATA, so append-only handles are refused. ftruncate at the pointer shortens the
// file, or lengthens it with zeros when the pointer lies past the end.
BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return FALSE;
  if (!(file->rights & FILE_WRITE_DATA)) return zel::Fail(ERROR_ACCESS_DENIED);
  off_t here = lseek(file->fd, 0, SEEK_CUR);
  if (here < 0 || ftruncate(file->fd, here) != 0) return zel::Fail(zel::ErrorFromErrno(errno, file->host));
  file->Changed();
  return TRUE;
}

namespace {

// fstat on the descriptor counts writes made through any handle on the same file.
bool FileSize(HANDLE hFile, LONGLONG* size) {
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return false;
  struct stat st;
  if (fstat(file->fd, &st) != 0) return zel::Fail(zel::ErrorFromErrno(errno, file->host));
  *size = st.st_size;
  return true;
}

}  // namespace

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LONGLONG size = 0;
  if (!FileSize(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size & 0xFFFFFFFF);
  // Example: size 0x1FFFFFFFF gives high part 1 and low part 0xFFFFFFFF. NO_ERROR marks that as
  // success.
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  // Checked before the handle is looked up.
  if (!lpFileSize) return zel::Fail(ERROR_INVALID_PARAMETER);
  LONGLONG size = 0;
  if (!FileSize(hFile, &size)) return FALSE;
  lpFileSize->QuadPart = size;
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto file = zel::LookupHandleAs<FileObject>(hFile);
  if (!file) return FALSE;
  // Write access is required, then fsync pushes the file's data and metadata to storage.
  if (!file->CanWrite()) return zel::Fail(ERROR_ACCESS_DENIED);
  if (fsync(file->fd) != 0) return zel::Fail(zel::ErrorFromErrno(errno, file->host));
  return TRUE;
}
