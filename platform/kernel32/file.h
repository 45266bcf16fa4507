// The kernel object behind a file handle, shared by CreateFileW and the functions that
// open files on a caller's behalf (CopyFileW).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "kernel32/handles.h"

namespace zel {

struct FileObject : KernelObject {
  ~FileObject() override;
  int fd = -1;            // readable always, so that it can carry the share marks
  DWORD rights = 0;       // the specific rights granted (FILE_READ_DATA, DELETE, ...)
  std::string host;       // for FILE_FLAG_DELETE_ON_CLOSE
  bool deleteOnClose = false;
  dev_t device = 0;       // the file's identity, for the table of changes
  ino_t inode = 0;

  bool CanRead() const;
  bool CanWrite() const;
  // Records in the table of changes that the file's content changed.
  void Changed() const;
};

// Opens or creates a file as CreateFileW does, share modes enforced. On success the last
// error is ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS met an existing file,
// else 0; on failure it is the Win32 error and the result is null. With `namesNothing`,
// a host path that names nothing sets it and returns null before anything is created: the
// caller resolves the path again (a path spelt as given, see Respell) and calls once more.
std::shared_ptr<FileObject> OpenFile(const std::string& host, DWORD desiredAccess, DWORD shareMode,
                                     DWORD disposition, DWORD flagsAndAttributes, bool* namesNothing = nullptr);

// Copies what is left of `from` (from its file position on) to `to`; false on a failure (errno).
bool CopyData(int from, int to);

// Host mode bits say a file is read-only when nobody may write it.
bool IsReadOnlyMode(unsigned mode);

}  // namespace zel
