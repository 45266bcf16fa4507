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

// The other names mail uses for the same charsets.
TEST(CharsetToCodePage, Aliases) {
  struct Row {
    const char* name;
    UINT codePage;
  } rows[] = {
      {"Shift_JIS", 932},       {"MS_Kanji", 932},        {"x-sjis", 932},          {"utf8", 65001},
      {"csUTF8", 65001},        {"latin1", 1252},         {"ISO_8859-1:1987", 1252}, {"l1", 1252},
      {"cp1252", 1252},         {"latin2", 1250},         {"iso-ir-109", 1254},     {"latin4", 1257},
      {"cyrillic", 1251},       {"ASMO-708", 1256},       {"greek", 1253},          {"hebrew", 1255},
      {"latin5", 1254},         {"Latin-9", 28605},       {"csISO2022JP", 50220},   {"csBig5", 950},
      {"csEUCKR", 949},         {"KS_C_5601-1989", 949},  {"korean", 949},          {"GBK", 936},
      {"csGB2312", 936},        {"csGB18030", 54936},     {"csKOI8R", 20866},       {"csKOI8U", 21866},
      {"csUTF7", 65000},        {"cswindows874", 874},    {"cswindows1251", 1251},  {"cp1258", 1258},
      {"csEUCPkdFmtJapanese", 51932}, {"x-euc-jp", 51932}, {"ascii", 337},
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
      // Each malformed, overlong or cut-short sequence is one U+FFFD, and the text goes on.
      {"Caf\xE9 is open", u"Caf\uFFFD is open"},
      {"ab\x80\x41", u"ab\uFFFDA"},  // a stray continuation byte is no lead byte
      {"ab\xA9\xA9\x41", u"ab\uFFFD\uFFFDA"},
      {"ab\xC3(", u"ab\uFFFD("},
      {"ab\xE2\x82", u"ab\uFFFD"},
      {"ab\xF0\x9F\x98", u"ab\uFFFD"},
      {"ab\xF0\x9F\x98z", u"ab\uFFFDz"},
      {"ab\xE2\x82\xE2\x82\xAC", u"ab\uFFFD\u20AC"},
      {"ab\xF4\x90\x80\x80", u"ab\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"ab\xF8\x88\x80\x80\x80", u"ab\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"ab\xFF", u"ab\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong forms of '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xC1\xBF", u"\uFFFD\uFFFD"},
      {"\xE0\xA0\x80\xF0\x90\x80\x80", u"\u0800\U00010000"},  // the shortest forms are fine
      {"\xED\xA0\x80\xED\x9F\xBF", u"\uFFFD\uFFFD\uFFFD\uD7FF"},  // surrogates are no characters
  };
  for (const Case& c : cases) EXPECT_EQ(Wide(c.bytes, CP_UTF8), c.wide) << c.bytes;
}

TEST(TextToWide, NulBytesAndEmptyText) {
  EXPECT_EQ(Wide(std::string_view("a\0\xC3\0b", 5), CP_UTF8), std::u16string(u"a\0\uFFFD\0b", 5));
  EXPECT_EQ(Wide("", CP_UTF8), u"");
  EXPECT_EQ(Wide("", 1252), u"");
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
