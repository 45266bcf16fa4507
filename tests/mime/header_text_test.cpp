// Header field bodies with an RFC 1522 encoded word to wide text.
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

TEST(DecodeHeaderText, EncodedWord) {
  struct Case {
    const char* text;
    const char* charset;
    std::u16string wide;
  } cases[] = {
      {"=?utf-8?B?w6lwaWMg8J+YgA==?=", "us-ascii", u"\u00E9pic \U0001F600"},
      {"=?UTF-8?q?caf=C3=A9_ol=C3=A9?=", "us-ascii", u"caf\u00E9_ol\u00E9"},
      {"=?utf-8?B?w6lwaWM=?= ", "us-ascii", u"\u00E9pic"},  // one byte behind the word is dropped
      {"=?utf-8?Q?a?=ab", "us-ascii", u"aab"},
      {"Re: =?utf-8?Q?caf=C3=A9?= ist zu", "us-ascii", u"Re: caf\u00E9 ist zu"},
      // Text around the word is in the message's charset, the word in its own.
      {"caf\xC3\xA9: =?iso-8859-1?Q?=E9?= \xC3\xA9t\xC3\xA9", "utf-8", u"caf\u00E9: \u00E9 \u00E9t\u00E9"},
      {"caf\xC3\xA9: =?utf-8?Q?=C3=A9?= \xC3\xA9t\xC3\xA9", "us-ascii", u"caf  : \u00E9   t  "},
      // Only the first word is decoded; the second stays as it is, in the default charset.
      {"=?utf-8?Q?one?= =?utf-8?Q?two?=", "us-ascii", u"one =?utf-8?Q?two?="},
      // An encoded word without its leading '=' starts at the '?'.
      {"Hello?utf-8?Q?=C3=A9?=", "us-ascii", u"Hello\u00E9"},
      // Without an encoding letter the text is taken undecoded in the word's charset.
      {"=?utf-8?caf\xC3\xA9?=", "us-ascii", u"caf\u00E9"},
      // Undecodable words are shown as they stand, as plain ASCII.
      {"=?utf-8?Q?caf\xC3\xA9=?=", "utf-8", u"caf  ="},
      {"=?utf-8?B?w6*l?=", "utf-8", u"w6*l"},
      {"=?utf-8?X?caf\xC3\xA9?=", "utf-8", u"caf  "},
      {"=?x-unknown?Q?caf=E9?=", "utf-8", u"caf "},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text, c.charset), c.wide) << c.text;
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

TEST(DecodeHeaderText, LongCharsetNamesAreCut) {
  std::string text = "=?utf-8" + std::string(200, 'x') + "?Q?a=C3=A9?=";
  EXPECT_EQ(Decode(text.c_str(), "utf-8"), u"a  ");  // no known charset: plain ASCII
}

}  // namespace
