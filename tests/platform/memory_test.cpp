// The process heap, local and global memory: zeroing, sizes, growing a block in place of
// another, and the lock counts of moveable global blocks.
#include <cstring>

#include "testing.h"
#include "win/windows.h"

namespace {

TEST(Heap, ZeroesSizesAndReallocates) {
  HANDLE heap = GetProcessHeap();
  auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, block), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0) << i;
  std::memset(block, 0xAB, 100);

  // Growing keeps the contents and, when asked, zeroes only what was added.
  block = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 5000));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, block), 5000u);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(block[99], 0xAB);
  EXPECT_EQ(block[100], 0);
  EXPECT_EQ(block[4999], 0);
  block = static_cast<unsigned char*>(HeapReAlloc(heap, 0, block, 10));
  EXPECT_EQ(HeapSize(heap, 0, block), 10u);
  EXPECT_EQ(block[9], 0xAB);
  EXPECT_TRUE(HeapFree(heap, 0, block));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));

  void* empty = HeapAlloc(heap, 0, 0);  // a real, distinct block
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, empty), 0u);
  HeapFree(heap, 0, empty);

  EXPECT_EQ(HeapAlloc(heap, 0, ~SIZE_T{0}), nullptr);  // too large, and no overflow
  EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(0x1234), 0, 8), nullptr);
}

TEST(Heap, LocalMemory) {
  auto* block = static_cast<char*>(LocalAlloc(LPTR, 64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(LocalFree(block), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace

namespace {

// Global memory: a moveable block behind its handle with a lock count, a fixed block whose
// handle is its address, resizing under the moving rules, and handles that are not blocks.
TEST(GlobalMemory, MoveableBlocksCountTheirLocks) {
  HGLOBAL handle = GlobalAlloc(GHND, 10);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GlobalSize(handle), 10u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(static_cast<void*>(bytes), handle);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GlobalLock(handle), bytes);
  EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 2u);

  // Locked twice: the first unlock leaves it locked, the second unlocks (FALSE, no error),
  // a third is an error.
  EXPECT_TRUE(GlobalUnlock(handle));
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(GlobalUnlock(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  // Unlocked, it may move as it grows; the handle stays and the new bytes are zero.
  std::memset(GlobalLock(handle), 0xAB, 10);
  GlobalUnlock(handle);
  EXPECT_EQ(GlobalReAlloc(handle, 4000, GMEM_ZEROINIT), handle);
  bytes = static_cast<unsigned char*>(GlobalLock(handle));
  EXPECT_EQ(GlobalSize(handle), 4000u);
  EXPECT_EQ(bytes[9], 0xAB);
  EXPECT_EQ(bytes[10], 0);
  // Locked, it grows only when allowed to move.
  EXPECT_EQ(GlobalReAlloc(handle, 8000, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(handle), 4000u);
  EXPECT_EQ(GlobalReAlloc(handle, 8000, GMEM_MOVEABLE), handle);
  EXPECT_EQ(GlobalSize(handle), 8000u);
  EXPECT_EQ(GlobalFree(handle), nullptr);  // freed although locked

  // A moveable block of size 0 is discarded: it has a handle but nothing to lock.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
  EXPECT_EQ(GlobalFlags(empty), static_cast<UINT>(GMEM_DISCARDED));
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(GlobalMemory, FixedBlocksAreTheirAddress) {
  HGLOBAL block = GlobalAlloc(GPTR, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(GlobalFlags(block), 0u);  // a fixed block's lock count stays 0
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_EQ(GlobalSize(block), 16u);
  EXPECT_EQ(static_cast<char*>(block)[15], 0);

  // A fixed block shrinks in place, and grows only when it may move.
  EXPECT_EQ(GlobalReAlloc(block, 8, 0), block);
  EXPECT_EQ(GlobalSize(block), 8u);
  EXPECT_EQ(GlobalReAlloc(block, 100000, 0), nullptr);
  HGLOBAL grown = GlobalReAlloc(block, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(GlobalSize(grown), 100000u);
  EXPECT_EQ(static_cast<char*>(grown)[99999], 0);
  EXPECT_EQ(GlobalFree(grown), nullptr);
}

TEST(GlobalMemory, RefusesWhatIsNoBlock) {
  HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 4);
  GlobalFree(freed);
  int local = 0;
  for (HGLOBAL bogus : {freed, static_cast<HGLOBAL>(&local)}) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(bogus), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(bogus), 0u);
    EXPECT_FALSE(GlobalUnlock(bogus));
    EXPECT_EQ(GlobalFree(bogus), bogus);  // a second free is refused, not carried out
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(GlobalReAlloc(block, 8, GMEM_MODIFY), nullptr);  // not supported
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  GlobalFree(block);
}

}  // namespace
