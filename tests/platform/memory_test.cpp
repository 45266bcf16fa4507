// The process heap and local memory: zeroing, sizes, and growing a block in place of another.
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
