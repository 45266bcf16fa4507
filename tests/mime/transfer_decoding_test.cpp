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
      {"tab\there", "tabhere", 0},  // TAB and other controls are dropped
      {std::string_view("a\0b\x7f\x80\x9f\xa0\xff", 8), "ab\xa0\xff", 0},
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
      {"QUJDRA", "ABC", 0},  // a short final group without '=' gives nothing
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
