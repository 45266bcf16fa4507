// The process heap and the local- and global-memory functions, over the C allocator. Every
// block carries its requested size in a small header, because HeapSize answers the size asked
// for (not what the allocator rounded it up to) and HeapReAlloc must know how much it may zero.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "win/windows.h"

namespace {

// The header keeps the caller's memory at the allocator's own alignment.
constexpr size_t kHeader = alignof(std::max_align_t);

// The one heap of the process; any other value is not a heap handle.
HANDLE ProcessHeap() {
  static char heap;
  return &heap;
}

char* BlockOf(LPCVOID memory) { return static_cast<char*>(const_cast<void*>(memory)) - kHeader; }
size_t SizeOf(LPCVOID memory) {
  size_t size;
  std::memcpy(&size, BlockOf(memory), sizeof size);
  return size;
}
// Shrinks a block in place: the allocation stays as it was, only the size it answers changes.
void SetSizeOf(void* memory, size_t size) { std::memcpy(BlockOf(memory), &size, sizeof size); }

void* Allocate(size_t bytes, bool zero) {
  if (bytes > std::numeric_limits<size_t>::max() - kHeader) return nullptr;
  char* block = static_cast<char*>(zero ? std::calloc(1, kHeader + bytes) : std::malloc(kHeader + bytes));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kHeader;
}

void* Reallocate(void* memory, size_t bytes, bool zero) {
  if (bytes > std::numeric_limits<size_t>::max() - kHeader) return nullptr;
  size_t old = SizeOf(memory);
  char* block = static_cast<char*>(std::realloc(BlockOf(memory), kHeader + bytes));
  if (!block) return nullptr;  // the old block stays valid, as with HeapReAlloc
  std::memcpy(block, &bytes, sizeof bytes);
  if (zero && bytes > old) std::memset(block + kHeader + old, 0, bytes - old);
  return block + kHeader;
}

bool IsProcessHeap(HANDLE heap) {
  if (heap == ProcessHeap()) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

HANDLE WINAPI GetProcessHeap() { return ProcessHeap(); }

// Like Windows, HeapAlloc and HeapReAlloc leave the last error alone when they fail.
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (!IsProcessHeap(hHeap)) return nullptr;
  return Allocate(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  if (!IsProcessHeap(hHeap)) return nullptr;
  if (!lpMem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Reallocate(lpMem, dwBytes, dwFlags & HEAP_ZERO_MEMORY);
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
  if (!IsProcessHeap(hHeap)) return FALSE;
  if (lpMem) std::free(BlockOf(lpMem));
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
  if (!IsProcessHeap(hHeap)) return static_cast<SIZE_T>(-1);
  if (!lpMem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return SizeOf(lpMem);
}

// Fixed local memory: the handle is the block's address.
HANDLE WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  void* memory = Allocate(uBytes, uFlags & LMEM_ZEROINIT);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HANDLE WINAPI LocalFree(HANDLE hMem) {
  if (hMem) std::free(BlockOf(hMem));
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Global memory. Every block handed out is registered, so that a handle that is stale,
// freed twice or never was one is refused rather than followed: the clipboard hands such
// handles between code that did not allocate them.

namespace {

// A moveable block; its handle is the address of this record, never a data address.
struct Moveable {
  void* data = nullptr;  // null while discarded (a block of size 0)
  UINT locks = 0;
};

struct GlobalBlocks {
  std::mutex lock;
  std::unordered_set<void*> fixed;
  std::unordered_map<HGLOBAL, std::unique_ptr<Moveable>> moveable;

  Moveable* FindMoveable(HGLOBAL handle) {
    auto it = moveable.find(handle);
    return it == moveable.end() ? nullptr : it->second.get();
  }
};

GlobalBlocks& globalBlocks() {
  static GlobalBlocks* blocks = new GlobalBlocks;  // never destroyed: blocks may be freed during exit
  return *blocks;
}

HGLOBAL RefuseHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Resizes a block under GlobalReAlloc's rules: it may move only when `mayMove`; otherwise it
// can shrink in place but not grow. Null (last error set) leaves the block as it was.
void* Resize(void* data, size_t bytes, bool zero, bool mayMove) {
  if (!mayMove) {
    if (bytes > SizeOf(data)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    SetSizeOf(data, bytes);
    return data;
  }
  void* moved = Reallocate(data, bytes, zero);
  if (!moved) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return moved;
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  GlobalBlocks& blocks = globalBlocks();
  bool zero = uFlags & GMEM_ZEROINIT;
  if (!(uFlags & GMEM_MOVEABLE)) {
    void* data = Allocate(dwBytes, zero);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::lock_guard guard(blocks.lock);
    blocks.fixed.insert(data);
    return data;
  }
  auto block = std::make_unique<Moveable>();
  // A moveable block of size 0 starts discarded, as on Windows: it has a handle but no memory.
  if (dwBytes > 0) {
    block->data = Allocate(dwBytes, zero);
    if (!block->data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  HGLOBAL handle = block.get();
  std::lock_guard guard(blocks.lock);
  blocks.moveable.emplace(handle, std::move(block));
  return handle;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  if (uFlags & GMEM_MODIFY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool zero = uFlags & GMEM_ZEROINIT;
  bool mayMove = uFlags & GMEM_MOVEABLE;
  GlobalBlocks& blocks = globalBlocks();
  std::lock_guard guard(blocks.lock);
  if (blocks.fixed.count(hMem)) {
    void* data = Resize(hMem, dwBytes, zero, mayMove);
    if (!data) return nullptr;
    blocks.fixed.erase(hMem);
    blocks.fixed.insert(data);
    return data;
  }
  Moveable* block = blocks.FindMoveable(hMem);
  if (!block) return RefuseHandle();
  if (!block->data) {
    block->data = Allocate(dwBytes, zero);
    if (!block->data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return hMem;
  }
  void* data = Resize(block->data, dwBytes, zero, mayMove || block->locks == 0);
  if (!data) return nullptr;
  block->data = data;
  return hMem;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  GlobalBlocks& blocks = globalBlocks();
  std::lock_guard guard(blocks.lock);
  if (blocks.fixed.count(hMem)) return hMem;
  Moveable* block = blocks.FindMoveable(hMem);
  if (!block) return RefuseHandle();
  if (!block->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (block->locks < GMEM_LOCKCOUNT) ++block->locks;  // the count saturates, as on Windows
  return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  GlobalBlocks& blocks = globalBlocks();
  std::lock_guard guard(blocks.lock);
  if (blocks.fixed.count(hMem)) return TRUE;
  Moveable* block = blocks.FindMoveable(hMem);
  if (!block) {
    RefuseHandle();
    return FALSE;
  }
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);  // FALSE with no error: now unlocked
  return FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  GlobalBlocks& blocks = globalBlocks();
  std::lock_guard guard(blocks.lock);
  if (blocks.fixed.count(hMem)) return SizeOf(hMem);
  Moveable* block = blocks.FindMoveable(hMem);
  if (!block) {
    RefuseHandle();
    return 0;
  }
  return block->data ? SizeOf(block->data) : 0;
}

UINT WINAPI GlobalFlags(HGLOBAL hMem) {
  GlobalBlocks& blocks = globalBlocks();
  std::lock_guard guard(blocks.lock);
  if (blocks.fixed.count(hMem)) return 0;
  Moveable* block = blocks.FindMoveable(hMem);
  if (!block) {
    RefuseHandle();
    return GMEM_INVALID_HANDLE;
  }
  return block->locks | (block->data ? 0 : GMEM_DISCARDED);
}

// Like Windows, a locked block is freed all the same.
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  GlobalBlocks& blocks = globalBlocks();
  std::unique_ptr<Moveable> doomed;
  {
    std::lock_guard guard(blocks.lock);
    if (blocks.fixed.erase(hMem)) {
      std::free(BlockOf(hMem));
      return nullptr;
    }
    auto it = blocks.moveable.find(hMem);
    if (it == blocks.moveable.end()) {
      RefuseHandle();
      return hMem;
    }
    doomed = std::move(it->second);
    blocks.moveable.erase(it);
  }
  if (doomed->data) std::free(BlockOf(doomed->data));
  return nullptr;
}
