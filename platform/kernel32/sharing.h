// Share modes between every open file handle of every process of the prefix. Each handle
// marks the file it has open with open-file-description locks on reserved bytes far past
// any real data: one byte per access it holds and one per access it denies to others. The
// kernel keeps these per open file, sees them from all processes and drops them when a
// handle's descriptor is closed or its process dies.
#pragma once

#include <cstdint>

namespace zel::share {

// Access and share bits in one vocabulary: read, write (or append), delete.
enum : unsigned { kRead = 1, kWrite = 2, kDelete = 4, kAll = 7 };

// Serialises check-and-take across all processes and threads of the prefix: held for the
// time between looking at a file's marks and placing new ones (or removing the file).
class PrefixLock {
 public:
  PrefixLock();
  ~PrefixLock();
  PrefixLock(const PrefixLock&) = delete;
  PrefixLock& operator=(const PrefixLock&) = delete;

 private:
  int fd_ = -1;
};

// True when a new handle asking `access` and allowing `share` would clash with a handle
// already open on the file. `probeFd` is a descriptor of the file that holds no marks.
bool Conflicts(int probeFd, unsigned access, unsigned share);

// Places the marks of a handle holding `access` and allowing `share` on `lockFd`, a
// descriptor opened for reading that lives as long as the handle. False on failure (errno).
bool Take(int lockFd, unsigned access, unsigned share);

// Marks `lockFd` as the file of a loaded module, for as long as it stays open. Like
// Windows' image section it holds no access of its own but keeps everyone from writing the
// file (a sharing violation) and from deleting it (IsImage), while renaming stays allowed.
bool TakeImage(int lockFd);

// Whether a loaded module maps the file. `probeFd` holds no marks.
bool IsImage(int probeFd);

}  // namespace zel::share
