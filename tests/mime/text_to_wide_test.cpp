// Charset names to code pages, and byte text in a code page to UTF-16: the own ASCII,
// UTF-7 and UTF-8 converters, the system conversion with its fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Encodings.h"

namespace {

// Counts, then converts into a buffer of exactly the counted size plus a guard unit, the
// way callers size their buffers; both calls must agree and nothing may pass the count.
std::u16string Wide(std::string_view bytes, UINT uCodePage) {
  int cch = TextToWide(bytes.data(), static_cast<int>(bytes.size()), nullptr, uCodePage);
  std::vector<WCHAR> out(cch + 1, 0xFFFF);
  EXPECT_EQ(TextToWide(bytes.data(), static_cast<int>(bytes.size()), out.data(), uCodePage), cch);
  EXPECT_EQ(out[cch], 0xFFFF) << "wrote past the counted units";
  return std::u16string(out.data(), cch);
}

TEST(CharsetToCodePage, EveryRowOfTheTable) {
  struct Row {
    const char* name;
    UINT codePage;
  } rows[] = {
      {"us-ascii", 337},         {"iso-8859-1", 1252},  {"iso-8859-2", 1250},    {"iso-8859-3", 1254},
      {"iso-8859-4", 1257},      {"iso-8859-5", 1251},  {"iso-8859-6", 1256},    {"iso-8859-7", 1253},
      {"iso-8859-8", 1255},      {"iso-8859-9", 1254},  {"iso-8859-15", 28605},  {"iso-2022-jp", 50220},
      {"big5", 950},             {"euc-kr", 949},       {"gb2312", 936},         {"gb18030", 54936},
      {"hz-gb-2312", 936},       {"koi8-r", 20866},     {"koi8-u", 21866},       {"ks_c_5601-1987", 949},
      {"shift-jis", 932},        {"utf-7", 65000},      {"utf-8", 65001},        {"windows-874", 874},
      {"windows-1250", 1250},    {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
      {"windows-1254", 1254},    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
      {"windows-1258", 1258},    {"euc-jp", 51932},     {"Other", 337},
  };
  for (const Row& row : rows) EXPECT_EQ(CharsetToCodePage(row.name), row.codePage) << row.name;
}

TEST(CharsetToCodePage, WholeNamesInAnyCaseElseAscii) {
  EXPECT_EQ(CharsetToCodePage("UTF-8"), 65001u);
  EXPECT_EQ(CharsetToCodePage("Windows-1251"), 1251u);
  EXPECT_EQ(CharsetToCodePage("other"), 337u);
  for (const char* name : {"x-unknown", "utf-8 ", "utf", "utf-88", "", "iso-8859-10"})
    EXPECT_EQ(CharsetToCodePage(name), 337u) << name;
  EXPECT_EQ(CharsetToCodePage(nullptr), 337u);
}

TEST(TextToWide, PlainAsciiKeepsPrintableBytesAndBlanksTheRest) {
  std::string_view bytes("a\tb c\x7f\x80\xff\r\n~!\0z", 14);
  EXPECT_EQ(Wide(bytes, 337), std::u16string(u"a b c   \r\n~!\0z", 14));
  EXPECT_EQ(TextToWide("abc", 0, nullptr, 337), 0);
}

TEST(TextToWide, Utf7) {
  struct Case {
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {"Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!"},
      {"A+ImIDkQ.", u"A\u2262\u0391."},  // the run ends at the first byte outside base64
      {"+ZeVnLIqe-", u"\u65E5\u672C\u8A9E"},
      {"1 +- 1", u"1 + 1"},
      {"+2D3eAA-!", u"\U0001F600!"},  // a surrogate pair passes through as two units
      {"a+AG-b", u"ab"},              // 12 bits make no unit
      {"a+ b", u"a b"},              // an empty run
      {"a+", u"a"},
      {"+AGE--", u"a-"},  // only the first '-' ends the run
  };
  for (const Case& c : cases) EXPECT_EQ(Wide(c.bytes, CP_UTF7), c.wide) << c.bytes;
}

TEST(TextToWide, Utf8) {
  struct Case {
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
      // Four-byte sequences are characters beyond the 16-bit range: surrogate pairs.
      {"Hi \xF0\x9F\x98\x80 there", u"Hi \U0001F600 there"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"x\xF0\x90\x80\x80", u"x\U00010000"},
      // The conversion stops at the first malformed or truncated sequence.
      {"ab\x80\x41", u"ab"},                 // a stray continuation byte is no lead byte
      {"ab\xA9\xA9\x41", u"ab"},
      {"ab\xC3(", u"ab"},
      {"ab\xE2\x82", u"ab"},
      {"ab\xF0\x9F\x98", u"ab"},
      {"ab\xF0\x9F\x98z", u"ab"},
      {"ab\xF4\x90\x80\x80", u"ab"},  // beyond U+10FFFF
      {"ab\xF8\x88\x80\x80\x80", u"ab"},
      {"ab\xFF", u"ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Wide(c.bytes, CP_UTF8), c.wide) << c.bytes;
}

TEST(TextToWide, NothingConvertedFallsBackToWidenedBytesUpToNul) {
  EXPECT_EQ(Wide(std::string_view("\x80\xE9z\0tail", 8), CP_UTF8), u"\u0080\u00E9z");
  EXPECT_EQ(Wide(std::string_view("\xC3", 1), CP_UTF8), u"\u00C3");
  EXPECT_EQ(Wide("", CP_UTF8), u"");
}

TEST(TextToWide, SystemCodePages) {
  struct Case {
    const char* charset;
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {"iso-8859-1", "\x80 \xE9", u"\u20AC \u00E9"},  // ISO Latin-1 is read as windows-1252
      {"iso-8859-2", "\x8A\xB9", u"\u0160\u0105"},
      {"windows-1251", "\xCF\xF0\xE8", u"\u041F\u0440\u0438"},
      {"koi8-r", "\xF0\xD2\xC9", u"\u041F\u0440\u0438"},
      {"iso-8859-15", "\xA4", u"\u20AC"},
      {"shift-jis", "\x82\xA0\x93\xFA", u"\u3042\u65E5"},
      {"euc-jp", "\xA4\xA2", u"\u3042"},
      {"iso-2022-jp", "\x1B$B$\"\x1B(B", u"\u3042"},
      {"gb2312", "\xC4\xE3", u"\u4F60"},
      {"gb18030", "\x81\x30\x81\x30", u"\u0080"},
      {"big5", "\xA4\xA4", u"\u4E2D"},
      {"euc-kr", "\xC7\xD1", u"\uD55C"},
  };
  for (const Case& c : cases) EXPECT_EQ(Wide(c.bytes, CharsetToCodePage(c.charset)), c.wide) << c.charset;
}

TEST(TextToWide, UnknownCodePageUsesTheAnsiCodePage) {
  std::string_view bytes("caf\xE9 \x80", 6);
  std::vector<WCHAR> ansi(16);
  int cch = MultiByteToWideChar(CP_ACP, 0, bytes.data(), 6, ansi.data(), 16);
  ASSERT_GT(cch, 0);
  EXPECT_EQ(Wide(bytes, 12345), std::u16string(ansi.data(), cch));
}

}  // namespace
