// Streams over global memory (CreateStreamOnHGlobal) and task memory.
#include <cstring>
#include <string>

#include "testing.h"
#include "win/objbase.h"
#include "win/windows.h"

namespace {

// Seek takes a signed LARGE_INTEGER move, so negative offsets such as -4 from the end can be
// written inline.
LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER li;
  li.QuadPart = value;
  return li;
}

// Reads from the current position until a Read fails or gives 0 bytes; an 18-byte text comes in 7,
// 7 and 4 bytes, then 0.
std::string ReadAll(IStream* stream) {
  std::string out;
  char chunk[7];  // small, so that reads end inside the data
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) out.append(chunk, got);
  return out;
}

TEST(HGlobalStream, WritesSeeksAndReadsEveryByte) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // With length 18 the string also takes the literal's closing NUL, so the text has 17 written
  // bytes plus that NUL at the end.
  const std::string text("head\0er\r\n\r\nbody\0\xff", 18);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  EXPECT_EQ(written, text.size());
  ULARGE_INTEGER position{};
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 0u);
  EXPECT_EQ(ReadAll(stream), text);

  STATSTG stat{};
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, text.size());
  EXPECT_EQ(stat.pwcsName, nullptr);

  // Seeks from each origin; one before the start fails and leaves the position.
  ASSERT_EQ(stream->Seek(Offset(-4), STREAM_SEEK_END, &position), S_OK);
  // Seeking -4 from the end of 18 bytes gives 14; the +2 move below gives 16.
  EXPECT_EQ(position.QuadPart, text.size() - 4);
  ASSERT_EQ(stream->Seek(Offset(2), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, text.size() - 2);
  // -100 from 16 would land before the start; the later ReadAll still returns the last two bytes,
  // showing the position stayed at 16.
  EXPECT_EQ(stream->Seek(Offset(-100), STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
  // 7 is none of STREAM_SEEK_SET, STREAM_SEEK_CUR or STREAM_SEEK_END; the position pointer may be
  // null.
  EXPECT_EQ(stream->Seek(Offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(ReadAll(stream), text.substr(text.size() - 2));

  // A write past the end leaves zero bytes in between.
  ASSERT_EQ(stream->Seek(Offset(3), STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(stream->Write("!", 1, nullptr), S_OK);
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadAll(stream), text + std::string(3, '\0') + "!");

  // A clone shares the bytes, not the position; the block is the stream's.
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(clone->Write("HEAD", 4, nullptr), S_OK);
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // The fifth byte is still the NUL from "head\0", since the clone overwrote only four bytes.
  EXPECT_EQ(ReadAll(stream).substr(0, 5), std::string("HEAD\0", 5));
  HGLOBAL memory = nullptr;
  // The clone reports the same global block, and its first four bytes show the clone's write went
  // into it.
  ASSERT_EQ(GetHGlobalFromStream(clone, &memory), S_OK);
  auto* bytes = static_cast<const char*>(GlobalLock(memory));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::memcmp(bytes, "HEAD", 4), 0);
  GlobalUnlock(memory);
  // Clone and stream each hold their own reference count, so each Release reaches 0 on its own.
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(stream->Release(), 0u);
}

TEST(HGlobalStream, OverAGivenBlockThatTheCallerKeeps) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(memory), "hello", 5);
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // FALSE leaves the block with the caller; the stream reads its five bytes from the start.
  ASSERT_EQ(CreateStreamOnHGlobal(memory, FALSE, &stream), S_OK);
  EXPECT_EQ(ReadAll(stream), "hello");
  // A null source buffer is refused before anything is written.
  EXPECT_EQ(stream->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  stream->Release();
  // Not freed with the stream.
  EXPECT_EQ(GlobalSize(memory), 5u);
  EXPECT_EQ(GlobalFree(memory), nullptr);
}

TEST(TaskMemory, EmptyBlocksAreDistinctAndReallocKeepsBytes) {
  // Zero-byte allocations still return distinct non-null blocks, each freed on its own.
  void* a = CoTaskMemAlloc(0);
  void* b = CoTaskMemAlloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  CoTaskMemFree(a);
  CoTaskMemFree(b);
  // Realloc of null works as a plain allocation; growing to 1000 bytes keeps the first three.
  auto* p = static_cast<char*>(CoTaskMemRealloc(nullptr, 3));
  std::memcpy(p, "abc", 3);
  p = static_cast<char*>(CoTaskMemRealloc(p, 1000));
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  // Realloc to size 0 frees p and returns null, so p is not used afterwards; freeing null does
  // nothing.
  EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);
  CoTaskMemFree(nullptr);
}

}  // namespace
