// lstrlen and lstrcmpi: lengths, null strings, and case-insensitive order in both forms.
#include "testing.h"
#include "win/windows.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// A fresh prefix: the ANSI code page is the default machine's.
class Lstr : public zel::testing::PrefixTest {};

TEST_F(Lstr, LengthsAndCaseInsensitiveOrder) {
  EXPECT_EQ(lstrlenW(u"abc\u00e9"), 4);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenA("abc"), 3);
  EXPECT_EQ(lstrlenA(nullptr), 0);

  struct Case {
    const char16_t* a;
    const char16_t* b;
    int order;
  };
  const Case cases[] = {
      {u"Junkwarden.EXE", u"junkwarden.exe", 0},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
      {u"abc", u"ABD", -1},
      {u"abcd", u"ABC", 1},  // a longer string after its prefix
      {u"", u"a", -1},
      {nullptr, u"", -1},
      {nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(lstrcmpiW(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(lstrcmpiW(c.b, c.a)), -c.order);
  }
  EXPECT_EQ(lstrcmpiA("Log.INI", "log.ini"), 0);
  EXPECT_EQ(lstrcmpiA("\xE9t\xE9", "\xC9T\xC9"), 0);  // the ANSI code page's letters too
  EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
}

}  // namespace
