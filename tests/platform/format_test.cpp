// The formatter against the Windows C runtime's output for the conversions the system uses.
#include <gtest/gtest.h>

#include "win/strsafe.h"
#include "zel/format.h"

using zel::fmt::Format;

TEST(Format, IntegersAsWindowsPrintsThem) {
  EXPECT_EQ(Format(u"%d|%5d|%-5d|%05d", 42, 42, 42, -42), u"42|   42|42   |-0042");
  EXPECT_EQ(Format(u"%u %x %X %lx %08lx", 7u, 255, 255, 0xDEADBEEFu, 0x1234u), u"7 ff FF deadbeef 00001234");
  // Precision 3 is a minimum digit count; the 0 flag is ignored beside it.
  EXPECT_EQ(Format(u"%0.3u|%0.3u|%0.3u", 0u, 7u, 1234u), u"000|007|1234");
  // 32-bit conversions of wider or negative values, as on 32-bit Windows.
  EXPECT_EQ(Format(u"%u %x %d", -1, -1, 0x1FFFFFFFFll), u"4294967295 ffffffff -1");
  EXPECT_EQ(Format(u"%I64d %lld %I64u", int64_t{-5000000000}, int64_t{5000000000}, uint64_t{1} << 40),
            u"-5000000000 5000000000 1099511627776");
  EXPECT_EQ(Format(u"%+d % d %#x %#o %hd", 5, 5, 255, 8, 70000), u"+5  5 0xff 010 4464");
  EXPECT_EQ(Format(u"%*d|%-*d|%.*d", 4, 1, 4, 2, 3, 3), u"   1|2   |003");
}

TEST(Format, StringsAndCharacters) {
  const char16_t* wide = u"wide";
  const char* narrow = "narrow";
  EXPECT_EQ(Format(u"[%s][%S][%hs][%ls][%ws]", wide, narrow, narrow, wide, wide),
            u"[wide][narrow][narrow][wide][wide]");
  EXPECT_EQ(Format(u"[%15s][%-6s][%.3s]", u"zeloeplg.dll", u"ab", u"abcdef"), u"[   zeloeplg.dll][ab    ][abc]");
  EXPECT_EQ(Format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(Format(u"%c%c%%", u'A', 0x263A), u"A\u263A%");
  EXPECT_EQ(Format("%s=%s\r\n", "NUL", "C:\\X"), "NUL=C:\\X\r\n");
  // Arguments of the wrong kind never read memory they were not given.
  EXPECT_EQ(Format(u"%s %d %d", 12, u"x"), Format(u"12 %d %d", u"x"));
  EXPECT_EQ(Format(u"%f %.2f %e", 1.5, 2.0, 1e10), u"1.500000 2.00 1.000000e+10");
  EXPECT_EQ(Format(u"%n%d", 1, 2), u"2");
}

TEST(Format, StringCchCutsAndTerminates) {
  WCHAR buf[6];
  EXPECT_EQ(StringCchPrintfW(buf, 6, u"%s", u"abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(StringCchPrintfW(buf, 6, u"%d", 12345), S_OK);
  EXPECT_EQ(std::u16string(buf), u"12345");
  EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
  char narrow[4];
  EXPECT_EQ(StringCchPrintfA(narrow, 4, "%0.3u", 5u), S_OK);
  EXPECT_STREQ(narrow, "005");
}
