// A hive: one root of the registry kept in one .reg file of the prefix. Reads see the
// latest committed file; every change is a read-modify-write under an exclusive lock,
// committed by renaming a complete temporary file into place.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "advapi32/regtext.h"

namespace zel::registry {

class Hive {
 public:
  // fileName: the file in the prefix ("system.reg"); rootName: its sections' first
  // component ("HKEY_LOCAL_MACHINE").
  Hive(std::string fileName, std::u16string rootName);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  // Runs read on the latest committed state and returns its result, or
  // ERROR_CANTREAD when the file exists but cannot be read.
  LONG Read(const std::function<LONG(const Key& root)>& read);

  // Runs change on a copy of the latest state under the lock; when it returns
  // ERROR_SUCCESS having set changed, the copy is committed to the file. A failed commit
  // returns ERROR_CANTWRITE; a file that does not parse is not overwritten
  // (ERROR_REGISTRY_CORRUPT), so that a damaged hive loses nothing more.
  LONG Modify(const std::function<LONG(Key& root, bool& changed)>& change);

  // When the file was last committed, as a FILETIME (zero when there is no file).
  FILETIME LastWriteTime();

 private:
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Identity&) const = default;
  };

  std::string FilePath() const;
  LONG Refresh();  // brings root_ up to the file's state; mutex_ held
  LONG Commit(const Key& root);  // mutex_ and the file lock held
  void Forget();  // drops the cache so that the next access reads the file
  static Identity IdentityOf(int fd);

  const std::string fileName_;
  const std::u16string rootName_;
  std::mutex mutex_;
  std::string cachedPath_;
  Identity cachedIdentity_;
  // The file the cache was read from stays open: while it is, no later file can reuse
  // its inode number, so a changed inode always means a new commit.
  int cachedFd_ = -1;
  Key root_;
  bool corrupt_ = false;
};

// The hives of the prefix.
Hive& MachineHive();  // HKEY_LOCAL_MACHINE, system.reg
Hive& UserHive();     // HKEY_CURRENT_USER, user.reg
Hive& UsersHive();    // HKEY_USERS, users.reg

// Merges .reg text whose sections lie under HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or
// HKEY_USERS into the hives, as regedit's import does: keys and values are added or
// replaced, nothing is removed. With keepExisting, a value that is already there keeps
// its data. Text that cannot be read changes nothing and gives ERROR_INVALID_DATA, with
// the reason in *problem; a hive's own failure gives its error.
LONG ImportRegText(std::string_view text, bool keepExisting, std::string* problem = nullptr);

}  // namespace zel::registry
