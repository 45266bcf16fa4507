// Share-mode marks: open-file-description locks on reserved offsets of the file, taken and
// tested under one prefix-wide lock so that two opens never both pass the check.
#include "kernel32/sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "zel/prefix.h"

namespace zel::share {
namespace {

// Far beyond any file the system writes, and below the largest lockable offset.
constexpr off_t kHasBase = off_t{1} << 62;  // + bit index: "a handle has this access"
constexpr off_t kDeniesBase = kHasBase + 8;  // + bit index: "a handle denies this access"
constexpr off_t kImage = kDeniesBase + 8;     // "a loaded module maps the file"

off_t Offset(off_t base, unsigned bit) {
  return base + (bit == kRead ? 0 : bit == kWrite ? 1 : 2);
}

bool Mark(int lockFd, off_t offset) {
  struct flock mark = {};
  mark.l_type = F_RDLCK;  // shared: many handles may hold the same mark
  mark.l_whence = SEEK_SET;
  mark.l_start = offset;
  mark.l_len = 1;
  return fcntl(lockFd, F_OFD_SETLK, &mark) == 0;
}

bool Held(int probeFd, off_t offset) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;  // conflicts with any lock another open file holds there
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = 1;
  if (fcntl(probeFd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

}  // namespace

PrefixLock::PrefixLock() {
  std::string path = prefix::StateDir() + "/share.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;  // without the lock the check is still made, only not atomically
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

PrefixLock::~PrefixLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the flock
}

bool Conflicts(int probeFd, unsigned access, unsigned share) {
  if ((access & kAll) == 0) return false;  // a handle without data access is never checked
  for (unsigned bit : {kRead, kWrite, kDelete}) {
    if ((access & bit) && Held(probeFd, Offset(kDeniesBase, bit))) return true;
    if (!(share & bit) && Held(probeFd, Offset(kHasBase, bit))) return true;
  }
  return false;
}

bool Take(int lockFd, unsigned access, unsigned share) {
  if ((access & kAll) == 0) return true;  // nor does it count against others
  for (unsigned bit : {kRead, kWrite, kDelete}) {
    for (off_t offset : {(access & bit) ? Offset(kHasBase, bit) : off_t{-1},
                         (share & bit) ? off_t{-1} : Offset(kDeniesBase, bit)}) {
      if (offset >= 0 && !Mark(lockFd, offset)) return false;
    }
  }
  return true;
}

bool TakeImage(int lockFd) { return Mark(lockFd, Offset(kDeniesBase, kWrite)) && Mark(lockFd, kImage); }

bool IsImage(int probeFd) { return Held(probeFd, kImage); }

}  // namespace zel::share
