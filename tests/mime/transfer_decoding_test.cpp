// The quoted-printable and base64 decoders: what they keep, drop and mark malformed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Encodings.h"

namespace {

using Decoder = int (*)(LPCSTR, DWORD, LPSTR, DWORD*);

struct Decoded {
  std::string bytes;
  int result;
};

// Decodes into a buffer of exactly the documented bound, so that a sanitizer build sees
// any write past it.
Decoded Decode(Decoder decode, DWORD (*bound)(DWORD), std::string_view in) {
  DWORD cbIn = static_cast<DWORD>(in.size());
  std::vector<CHAR> out(bound(cbIn));
  DWORD cbOut = 0xDEAD;
  int result = decode(in.data(), cbIn, out.data(), &cbOut);
  EXPECT_LE(cbOut, out.size());
  return {std::string(out.data(), cbOut), result};
}

struct Case {
  std::string_view in;
  std::string_view out;
  int result;
};

TEST(QuotedPrintable, Decodes) {
  const Case cases[] = {
      {"=41", "A", 0},
      {"caf=C3=a9", "caf\xC3\xA9", 0},  // hex digits in either case
      {"soft=\r\nbreak", "softbreak", 0},
      {"soft=\nbreak", "softbreak", 0},
      {"line\r\nnext\n", "line\r\nnext\n", 0},
      {"tab\there", "tab\there", 0},
      // Raw 8-bit bytes are text; other controls and DEL are dropped.
      {std::string_view("a\0b\x01\x7f\x80\x9f\xa0\xff", 9), "ab\x80\x9f\xa0\xff", 0},
      {"caf\xC3\xA9 =C3=A9", "caf\xC3\xA9 \xC3\xA9", 0},
      {"a_b ~", "a_b ~", 0},  // an underscore is no space here
      {"end=", "end=", -1},
      {"=4", "=4", -1},
      {"=4G!", "=4G!", -1},
      {"=\rx", "=\rx", -1},  // CR alone is no soft break
      {"=3D=XY=41", "==XYA", -1},  // a malformed '=' does not stop the decoder
      {"", "", 0},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(DecodeQuotedPrintable, QuotedPrintableDecodedMax, c.in);
    EXPECT_EQ(d.bytes, c.out) << c.in;
    EXPECT_EQ(d.result, c.result) << c.in;
  }
}

// The 'Q' encoding of encoded words: quoted-printable with '_' for a space.
TEST(QWord, Decodes) {
  const Case cases[] = {
      {"caf=C3=A9_ol=C3=A9", "caf\xC3\xA9 ol\xC3\xA9", 0},
      {"a_=5F_b", "a _ b", 0},
      {"__", "  ", 0},
      {"a=", "a=", -1},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(DecodeQWord, QuotedPrintableDecodedMax, c.in);
    EXPECT_EQ(d.bytes, c.out) << c.in;
    EXPECT_EQ(d.result, c.result) << c.in;
  }
}

TEST(Base64, Decodes) {
  const Case cases[] = {
      {"QUJD", "ABC", 0},
      {"QUI=", "AB", 0},
      {"QQ==", "A", 0},
      {"QUJD\r\nREVG\nR0g=\r\n", "ABCDEFGH", 0},  // lines decode as one text
      {" QU JD\t", "ABC", 0},
      {"QU*JD", "ABC", -1},  // skipped, but marked
      {"QUJ\xC3\xA9" "D", "ABC", -1},
      {"+/+/", "\xFB\xFF\xBF", 0},
      // A final group without its padding gives its bytes too; one character makes no byte.
      {"QUJDRA", "ABCD", 0},
      {"QUJDREU", "ABCDE", 0},
      {"w6k", "\xC3\xA9", 0},
      {"QUJDR", "ABC", 0},
      {"Q=", "", 0},
      {"QUJD=REVG", "ABC", 0},  // '=' ends the data
      {"QUI=*", "AB", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(DecodeBase64, Base64DecodedMax, c.in);
    EXPECT_EQ(d.bytes, c.out) << c.in;
    EXPECT_EQ(d.result, c.result) << c.in;
  }
}

TEST(Base64, BoundIsThreeBytesPerStartedGroup) {
  EXPECT_EQ(Base64DecodedMax(0), 0u);
  EXPECT_EQ(Base64DecodedMax(1), 3u);
  EXPECT_EQ(Base64DecodedMax(4), 3u);
  EXPECT_EQ(Base64DecodedMax(5), 6u);
  EXPECT_EQ(Base64DecodedMax(0xFFFFFFFF), 0xC0000000u);
}

}  // namespace
