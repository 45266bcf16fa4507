// The table of changes: a file in the prefix's state folder, mapped shared by every
// process, one counter for names and a fixed number of counters for file contents, a file
// counting in the slot its identity hashes to. Two files sharing a slot only cost their
// caches a look at the disk.
#include "kernel32/changes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "zel/prefix.h"

namespace zel::changes {
namespace {

constexpr size_t kSlots = 4096;

struct Table {
  uint64_t names;
  uint64_t slots[kSlots];
};

struct Mapping {
  std::mutex lock;
  std::string root;
  Table* table = nullptr;  // mappings of earlier prefixes stay mapped: a thread may still use them
};

// Maps the table of the current prefix; null when it cannot be.
Table* MapTable() {
  std::string path = prefix::StateDir() + "/changes";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  // Growing the file is harmless when another process does it at the same time: both ask
  // for the same size and the new bytes read as zero.
  void* memory = MAP_FAILED;
  if (ftruncate(fd, sizeof(Table)) == 0)
    memory = mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  return memory == MAP_FAILED ? nullptr : static_cast<Table*>(memory);
}

// The table of the current prefix, mapped on first use; null when it cannot be.
Table* TableOfPrefix() {
  // Each thread remembers the last answer: the prefix rarely changes.
  thread_local std::string knownRoot;
  thread_local Table* known = nullptr;
  const std::string& root = prefix::Root();
  if (known && knownRoot == root) return known;
  static Mapping* mapping = new Mapping;  // never destroyed: used until exit
  std::lock_guard guard(mapping->lock);
  if (!mapping->table || mapping->root != root) {
    mapping->table = MapTable();
    mapping->root = root;
  }
  knownRoot = root;
  known = mapping->table;
  return known;
}

uint64_t& SlotOf(Table& table, dev_t device, ino_t inode) {
  uint64_t key = (static_cast<uint64_t>(inode) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(device) * 0xC2B2AE3D27D4EB4Full);
  return table.slots[(key >> 20) % kSlots];
}

uint64_t Load(uint64_t& counter) { return std::atomic_ref<uint64_t>(counter).load(std::memory_order_acquire); }
void Bump(uint64_t& counter) { std::atomic_ref<uint64_t>(counter).fetch_add(1, std::memory_order_acq_rel); }

}  // namespace

Stamp Current(dev_t device, ino_t inode) {
  Table* table = TableOfPrefix();
  if (!table) return {};
  return {Load(table->names), Load(SlotOf(*table, device, inode)), true};
}

void NamesChanged() {
  if (Table* table = TableOfPrefix()) Bump(table->names);
}

void FileChanged(dev_t device, ino_t inode) {
  if (Table* table = TableOfPrefix()) Bump(SlotOf(*table, device, inode));
}

}  // namespace zel::changes
