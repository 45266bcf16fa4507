// The process heap and the local-memory functions, over the C allocator. Every block carries
// its requested size in a small header, because HeapSize answers the size asked for (not
// what the allocator rounded it up to) and HeapReAlloc must know how much it may zero.
#include <cstdlib>
#include <cstring>
#include <limits>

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
