// Changes made through the platform to the files of the prefix, counted in a small table
// that every process of the prefix maps. A cache of a file's content compares the counts
// instead of asking the disk: it holds while no name of the prefix was added, removed or
// moved and the file itself was not written. Files changed behind the platform's back (by
// a host program) are not counted; such caches also look at the disk now and then.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace zel::changes {

struct Stamp {
  uint64_t names = 0;  // changes to names anywhere in the prefix
  uint64_t file = 0;   // changes to the file's content (its slot of the table)
  bool valid = false;  // false when the table is not available: nothing can be trusted
  bool operator==(const Stamp& other) const {
    return valid && other.valid && names == other.names && file == other.file;
  }
};

// The counts for the file (device, inode), taken before the file is looked at.
Stamp Current(dev_t device, ino_t inode);

// A name was created, removed or moved, or a name now leads to another file.
void NamesChanged();

// The content of the file (device, inode) changed.
void FileChanged(dev_t device, ino_t inode);

}  // namespace zel::changes
