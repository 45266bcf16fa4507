// Bodies decoded by their Content-Transfer-Encoding.
#include <gtest/gtest.h>

#include <string>

#include "Encodings.h"

namespace {

// Builds the std::string from data() and length(), so every byte of the DwString is compared and
// not only those up to a first NUL.
std::string Bytes(const DwString& s) { return std::string(s.data(), s.length()); }

TEST(DecodeBodyByEncoding, DecodesQuotedPrintableAndBase64Only) {
  // The Mechanism test reads 'Quoted-Printable' as 5 and 'base64' as 6, and these are the only
  // numbers here whose bodies change; every other number passes the body through as it is.
  struct Case {
    int encoding;
    const char* body;
    const char* decoded;
  } cases[] = {
      {5, "caf=C3=A9 =\r\nend\r\n", "caf\xC3\xA9 end\r\n"},
      {5, "broken = sign\r\n", "broken = sign\r\n"},  // malformed: the bytes are used as they are
      {6, "w6lw\r\naWM=\r\n", "\xC3\xA9pic"},
      {6, "QU*JD", "ABC"},
      {5, "a\tb\xE9" "=\nc", "a\tb\xE9" "c"},
      {6, "w6lwaWM\r\n", "\xC3\xA9pic"},
      {0, "caf=C3=A9", "caf=C3=A9"},
      {1, "caf=C3=A9", "caf=C3=A9"},
      {2, "QUJD", "QUJD"},
      {3, "caf=C3=A9", "caf=C3=A9"},
      {4, "QUJD", "QUJD"},
      {7, "QUJD", "QUJD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(DecodeBodyByEncoding(DwString(c.body), c.encoding)), c.decoded) << c.encoding << " " << c.body;
  }
}

TEST(DecodeBodyByEncoding, StringDecodersReportMalformedInput) {
  DwString decoded("old text");
  // The stray '*' makes the call return -1, yet the earlier output is still replaced by the three
  // bytes decoded from the rest.
  EXPECT_EQ(DecodeBase64(DwString("QU*JD"), decoded), -1);
  EXPECT_EQ(Bytes(decoded), "ABC");
  EXPECT_EQ(DecodeQuotedPrintable(DwString("a=41"), decoded), 0);
  EXPECT_EQ(Bytes(decoded), "aA");
  // Empty input succeeds and empties the output instead of leaving the earlier text.
  EXPECT_EQ(DecodeQuotedPrintable(DwString(""), decoded), 0);
  EXPECT_EQ(Bytes(decoded), "");
  EXPECT_EQ(DecodeQWord(DwString("a_b=5F"), decoded), 0);
  EXPECT_EQ(Bytes(decoded), "a b_");
}

}  // namespace
