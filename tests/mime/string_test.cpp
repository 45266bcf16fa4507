// DwString: capacity rule, sharing and copy-on-write, clamped positions, searching and
// comparing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DwString.h"

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// The capacity is the smallest power of two, at least 16, that holds the bytes asked for.
TEST(DwString, CapacityFollowsTheDoublingRule) {
  EXPECT_EQ(DwString().capacity(), 16u);
  struct {
    DWORD cbNeeded;
    DWORD dwCapacity;
  } cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {1000, 1024}};
  // Example: 1000 is above 512 and at most 1024, so it gives 1024; 17 gives 32.
  for (auto c : cases) EXPECT_EQ(DwStringCapacityFor(c.cbNeeded), c.dwCapacity) << c.cbNeeded;
  // 15 bytes and the NUL fit 16; 16 bytes and the NUL need 32.
  EXPECT_EQ(DwString(15, 'x').capacity(), 16u);
  EXPECT_EQ(DwString(16, 'x').capacity(), 32u);
  EXPECT_EQ(DwString("0123456789abcdef").capacity(), 32u);
}

// A copy and a substring share the original buffer until one of them is written to. Writing gives
// the writer a buffer of its own, so the other strings keep their bytes.
TEST(DwString, CopiesAndSubstringsShareUntilOneChanges) {
  DwString original("Subject: hello world");
  DwString copy(original);
  DwString sub = original.substr(9, 5);
  EXPECT_TRUE(copy.SharesBufferWith(original));
  EXPECT_TRUE(sub.SharesBufferWith(original));
  EXPECT_EQ(sub.data(), original.data() + 9);  // no bytes copied
  EXPECT_EQ(Str(sub), "hello");

  copy.append("!");
  EXPECT_FALSE(copy.SharesBufferWith(original));
  EXPECT_EQ(Str(copy), "Subject: hello world!");
  EXPECT_EQ(Str(original), "Subject: hello world");

  sub.replace(0, 1, "J", 1);
  EXPECT_EQ(Str(sub), "Jello");
  EXPECT_EQ(Str(original), "Subject: hello world");
}

// An unshared buffer with room is edited where it is. "abcdef" turned into "a---cdef" is 8 bytes
// and fits 16; with 20 more bytes plus the NUL it needs 29, so the capacity becomes 32.
TEST(DwString, EditsAPrivateBufferInPlace) {
  DwString s("abc");
  const char* pBefore = s.data();
  s.append("def");
  s.replace(1, 1, 3, '-');
  EXPECT_EQ(s.data(), pBefore);
  EXPECT_EQ(Str(s), "a---cdef");
  s.append(std::string(20, 'z').c_str());  // no longer fits 16: a new buffer
  EXPECT_EQ(s.capacity(), 32u);
  EXPECT_EQ(Str(s), "a---cdef" + std::string(20, 'z'));
}

// The appended bytes come from the string's own buffer, so they must be read before that buffer
// can move or grow.
TEST(DwString, AppendingToItselfIsSafe) {
  DwString s("0123456789");
  s.append(s.data() + 2, 5);
  EXPECT_EQ(Str(s), "012345678923456");
  s.append(s);
  EXPECT_EQ(Str(s), "012345678923456012345678923456");
}

// The substring "From: a" shares its buffer with the text. A NUL written in place would overwrite
// the '\r' after it, so c_str() copies first.
TEST(DwString, CStrCopiesOnlyASharedBuffer) {
  DwString text("From: a\r\nTo: b\r\n");
  DwString from = text.substr(0, 7);
  const char* psz = from.c_str();
  EXPECT_STREQ(psz, "From: a");
  EXPECT_FALSE(from.SharesBufferWith(text));  // it had to write a NUL: copy first
  EXPECT_EQ(Str(text), "From: a\r\nTo: b\r\n");

  // Once the whole string is dropped, the substring owns the buffer alone, and c_str() may write
  // its NUL in place.
  DwString alone("xyz123");
  DwString tail = alone.substr(0, 3);
  alone = DwString();  // tail is the only owner now
  const char* pData = tail.data();
  EXPECT_STREQ(tail.c_str(), "xyz");
  EXPECT_EQ(tail.c_str(), pData);  // NUL written in place
  EXPECT_STREQ(DwString().c_str(), "");
}

// Positions past the end are clamped: substr() from beyond the end is empty, counts stop at the
// end, operator[] gives '\0' at or past the length, erase() there does nothing and insert() there
// appends.
TEST(DwString, PositionsAreClamped) {
  DwString s("hello");
  EXPECT_EQ(Str(s.substr(3, 100)), "lo");
  EXPECT_EQ(Str(s.substr(9)), "");
  EXPECT_EQ(s.substr(5).capacity(), 16u);  // an empty substring keeps no large buffer
  EXPECT_FALSE(s.substr(5).SharesBufferWith(s));
  EXPECT_EQ(s[4], 'o');
  EXPECT_EQ(s[5], '\0');
  EXPECT_EQ(s[1000], '\0');
  DwString t(s);
  t.replace(3, 100, "p!", 2);
  EXPECT_EQ(Str(t), "help!");
  t.erase(10, 1);
  EXPECT_EQ(Str(t), "help!");
  t.insert(100, "?", 1);
  EXPECT_EQ(Str(t), "help!?");
}

// find() starts at its position and rfind() searches from its position backward. Each gives npos
// when nothing is found or the start lies past the end.
TEST(DwString, Finds) {
  DwString s("a=b; c=d; e");
  EXPECT_EQ(s.find('='), 1u);
  EXPECT_EQ(s.find('=', 2), 6u);
  EXPECT_EQ(s.find('x'), DwString::npos);
  EXPECT_EQ(s.find('a', 100), DwString::npos);
  EXPECT_EQ(s.rfind('='), 6u);
  EXPECT_EQ(s.rfind('=', 5), 1u);
  EXPECT_EQ(s.rfind('a', 0), 0u);
  EXPECT_EQ(DwString().rfind('a'), DwString::npos);
  EXPECT_EQ(s.find_first_of(";="), 1u);
  EXPECT_EQ(s.find_first_of(";", 4), 8u);
  EXPECT_EQ(s.find_first_not_of("a=b"), 3u);
  EXPECT_EQ(s.find_first_not_of("abcde=; "), DwString::npos);
  EXPECT_EQ(s.find("c=d"), 5u);
  // With an explicit length the NUL is an ordinary byte, so find() looks past it.
  DwString withNul("a\0b", 3);
  EXPECT_EQ(withNul.find('b'), 2u);
  EXPECT_EQ(withNul.length(), 3u);
}

// compare() orders by unsigned byte values, and a prefix comes before the longer string.
// CompareNoCase() folds only A to Z, so "\xC4" and "\xE4" still differ.
TEST(DwString, Compares) {
  struct {
    const char* a;
    const char* b;
    int sign;
    int signNoCase;
  } cases[] = {
      {"abc", "abc", 0, 0},       {"abc", "abd", -1, -1},   {"ab", "abc", -1, -1},
      {"ABC", "abc", -1, 0},      {"Content-Type", "content-type", -1, 0},
      {"\xC4", "\xE4", -1, -1},  // only A to Z fold
      {"b", "A", 1, 1},
  };
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (auto c : cases) {
    EXPECT_EQ(sign(DwString(c.a).compare(DwString(c.b))), c.sign) << c.a << " " << c.b;
    EXPECT_EQ(sign(DwString(c.a).compare(c.b)), c.sign) << c.a << " " << c.b;
    EXPECT_EQ(sign(DwString(c.a).CompareNoCase(c.b)), c.signNoCase) << c.a << " " << c.b;
    // Swapping the operands must flip the sign.
    EXPECT_EQ(sign(DwString(c.b).CompareNoCase(DwString(c.a))), -c.signNoCase) << c.a << " " << c.b;
  }
  EXPECT_EQ(DwString("\x80").compare("a") > 0, true);  // byte values, not signed chars
}

// A null pointer gives an empty string, assigning a string to itself keeps its text, and assign(s,
// 7, 4) takes 4 bytes from position 7.
TEST(DwString, ConstructorsAndAssignment) {
  EXPECT_EQ(Str(DwString(3, '-')), "---");
  EXPECT_EQ(Str(DwString("abc", 2)), "ab");
  EXPECT_EQ(Str(DwString((const char*)nullptr)), "");
  EXPECT_STREQ(DwString().ClassName(), "DwString");
  DwString s("x");
  s = "longer than sixteen bytes";
  EXPECT_EQ(Str(s), "longer than sixteen bytes");
  s = s;
  EXPECT_EQ(Str(s), "longer than sixteen bytes");
  DwString t;
  t.assign(s, 7, 4);
  EXPECT_EQ(Str(t), "than");
  t += '!';
  t += DwString("?");
  EXPECT_EQ(Str(t), "than!?");
}

// Copies made and dropped on many threads at once: the counts must neither leak nor free
// a buffer that is still in use (the sanitizer build sees either).
TEST(DwString, SharedCountsAreAtomic) {
  // Four threads each make 20000 copies and substrings of this one shared buffer. Every copy
  // raises its count and every drop lowers it.
  DwString shared(std::string(1000, 'm').c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        DwString copy(shared);
        DwString sub = copy.substr(10, 20);
        ASSERT_EQ(sub.length(), 20u);
      }
    });
  }
  for (auto& t : threads) t.join();
  // After all threads are joined, the buffer must still be alive and shareable with its full 1000
  // bytes.
  DwString last(shared);
  EXPECT_TRUE(last.SharesBufferWith(shared));
  EXPECT_EQ(shared.length(), 1000u);
}

}  // namespace
