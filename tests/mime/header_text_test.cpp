// Header field bodies with RFC 2047 encoded words to wide text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Encodings.h"

namespace {

// Counts, then fills a buffer of the count plus the NUL plus a guard unit.
std::u16string Decode(const char* text, const char* charset = "us-ascii") {
  int cch = DecodeHeaderText(text, charset, nullptr);
  std::vector<WCHAR> out(cch + 2, 0xFFFF);
  EXPECT_EQ(DecodeHeaderText(text, charset, out.data()), cch);
  EXPECT_EQ(out[cch], 0) << "no NUL behind the text";
  EXPECT_EQ(out[cch + 1], 0xFFFF) << "wrote past the NUL";
  return std::u16string(out.data(), cch);
}

TEST(DecodeHeaderText, EncodedWords) {
  struct Case {
    const char* text;
    const char* charset;
    std::u16string wide;
  } cases[] = {
      {"=?utf-8?B?w6lwaWMg8J+YgA==?=", "us-ascii", u"\u00E9pic \U0001F600"},
      {"=?utf-8?B?w6lwaWM=?= ", "us-ascii", u"\u00E9pic "},
      {"=?utf-8?Q?a?=ab", "us-ascii", u"aab"},
      {"=?utf-8?Q?a?=!", "us-ascii", u"a!"},
      {"Re: =?utf-8?Q?caf=C3=A9?= ist zu", "us-ascii", u"Re: caf\u00E9 ist zu"},
      {"Is this spam? =?utf-8?B?w6k=?=", "us-ascii", u"Is this spam? \u00E9"},
      // 'Q' words: '_' is a space, "=5F" an underscore.
      {"=?UTF-8?q?caf=C3=A9_ol=C3=A9_=5F?=", "us-ascii", u"caf\u00E9 ol\u00E9 _"},
      // Base64 words without their padding keep their tail.
      {"=?utf-8?B?w6lwaWM?=", "us-ascii", u"\u00E9pic"},
      {"=?utf-8?b?w6k?=", "us-ascii", u"\u00E9"},
      // Every word is decoded; blanks (folds too) between two words are dropped, others kept.
      {"=?utf-8?Q?one?= =?utf-8?Q?_two?=", "us-ascii", u"one two"},
      {"=?utf-8?Q?a?=\r\n\t=?iso-8859-1?Q?=E9?=  =?utf-8?B?w6k=?=", "us-ascii", u"a\u00E9\u00E9"},
      {"=?utf-8?Q?a?= - =?utf-8?Q?b?= c", "us-ascii", u"a - b c"},
      {"=?utf-8?Q?a?==?utf-8?Q?b?=", "us-ascii", u"ab"},
      // Text around the words is in the message's charset, each word in its own.
      {"caf\xC3\xA9: =?iso-8859-1?Q?=E9?= \xC3\xA9t\xC3\xA9", "utf-8", u"caf\u00E9: \u00E9 \u00E9t\u00E9"},
      {"caf\xC3\xA9: =?utf-8?Q?=C3=A9?= \xC3\xA9t\xC3\xA9", "us-ascii", u"caf  : \u00E9   t  "},
      {"=?koi8-r?B?8NLJ?= =?Shift_JIS?B?gqA=?=", "us-ascii", u"\u041F\u0440\u0438\u3042"},
      {"=?utf-8*en?Q?caf=C3=A9?=", "us-ascii", u"caf\u00E9"},  // an RFC 2231 language
      {"=?x-unknown?Q?caf=E9?=", "utf-8", u"caf "},  // no known charset: plain ASCII
      {"=?utf-8?Q?" "?=", "us-ascii", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text, c.charset), c.wide) << c.text;
}

// What is not a well-formed encoded word stays as it stands, in the message's charset.
TEST(DecodeHeaderText, MalformedWordsStayAsWritten) {
  const char* texts[] = {
      "Hello?utf-8?Q?caf=C3=A9?=",  // no leading '='
      "=?utf-8?caf\xC3\xA9?=",       // no encoding letter
      "=?utf-8?X?caf?=",
      "=?" "?Q?caf?=",                // no charset
      "=?*en?Q?caf?=",
      "=?utf-8?Q?caf\xC3\xA9?=",     // 8-bit bytes and blanks are no encoded text
      "=?utf-8?Q?two words?=",
      "=?utf 8?Q?caf?=",
      "=?utf-8?Q?caf=?=",             // does not decode cleanly
      "=?utf-8?B?w6*l?=",
      "=?utf-8?Q?open",
      "=?utf-8?Q?open?",
      "=?utf-8?Q",
      "=?",
  };
  for (const char* text : texts) {
    std::u16string widened;
    for (const char* p = text; *p; ++p) widened += static_cast<char16_t>(static_cast<unsigned char>(*p));
    EXPECT_EQ(Decode(text, "iso-8859-1"), widened) << text;
  }
  // A malformed word does not hide a good one behind it.
  EXPECT_EQ(Decode("=?utf-8?Q?a b?= =?utf-8?Q?=C3=A9?=", "us-ascii"), u"=?utf-8?Q?a b?= \u00E9");
  EXPECT_EQ(Decode("=?=?utf-8?Q?=C3=A9?=", "us-ascii"), u"=?\u00E9");
}

TEST(DecodeHeaderText, TextWithoutAnEncodedWordIsTakenWhole) {
  EXPECT_EQ(Decode("Why? Because \xC3\xA9", "utf-8"), u"Why? Because \u00E9");
  EXPECT_EQ(Decode("Why?=Because", "utf-8"), u"Why?=Because");
  EXPECT_EQ(Decode("plain\ttext", "us-ascii"), u"plain text");
  EXPECT_EQ(Decode("\xC3\xA9", nullptr), u"  ");
}

TEST(DecodeHeaderText, EmptyOrNullGivesNothing) {
  WCHAR out[2] = {0xFFFF, 0xFFFF};
  EXPECT_EQ(DecodeHeaderText("", "utf-8", out), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(DecodeHeaderText(nullptr, "utf-8", nullptr), 0);
}

TEST(DecodeHeaderText, LongCharsetNamesAndLongWords) {
  std::string text = "=?utf-8" + std::string(200, 'x') + "?Q?a=C3=A9?=";
  EXPECT_EQ(Decode(text.c_str(), "utf-8"), u"a  ");  // no known charset: plain ASCII
  // A large word decodes outside the stack buffer, and every word in turn.
  std::string large = "=?utf-8?Q?" + std::string(2000, 'x') + "?= =?utf-8?B?";
  for (int i = 0; i < 250; ++i) large += "YWJj";
  std::u16string wide = Decode((large + "?=").c_str(), "us-ascii");
  std::u16string abc;
  for (int i = 0; i < 250; ++i) abc += u"abc";
  EXPECT_EQ(wide, std::u16string(2000, u'x') + abc);
}

}  // namespace
