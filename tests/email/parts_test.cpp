// Media types, parts, part charsets and code pages of a message.
#include <gtest/gtest.h>

#include "email_testing.h"

namespace {

using zel::testing::LoadEmail;

const char kMixed[] =
    "Content-Type: multipart/mixed; boundary=b; charset=windows-1251\r\n\r\n"
    "--b\r\nContent-Type: text/plain; Charset=ISO-8859-2\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nx\r\n"
    "--b\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n"
    "--b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"
    "--b\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner\r\n"
    "--b--\r\n";

// The numbers checked below are the codes the accessors return. The test compares them as plain
// values and does not depend on what each one names.
TEST(EmailParts, TypesOfAMultipartMessageAndItsParts) {
  auto email = LoadEmail(kMixed);
  EXPECT_TRUE(email->IsMultipart());
  EXPECT_EQ(email->GetPartCount(), 4);
  EXPECT_EQ(email->GetContentType(), 3);
  EXPECT_EQ(email->GetContentSubtype(), 6);
  EXPECT_EQ(email->GetTransferEncoding(), 1);
  // Codes for the four parts, in order: quoted-printable text, base64 image, then HTML and the
  // embedded message. The last two have no transfer-encoding header, so they get code 1, the same
  // as the top-level message.
  int types[] = {2, 6, 2, 4}, subtypes[] = {2, 16, 5, 10}, encodings[] = {5, 6, 1, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(email->GetPartContentType(i), types[i]);
    EXPECT_EQ(email->GetPartContentSubtype(i), subtypes[i]);
    EXPECT_EQ(email->GetPartTransferEncoding(i), encodings[i]);
  }
  // An index past the end or below zero is not an error here. It yields code 1 for type, subtype
  // and encoding.
  for (int outside : {4, -1, 1000}) {
    EXPECT_EQ(email->GetPartContentType(outside), 1);
    EXPECT_EQ(email->GetPartContentSubtype(outside), 1);
    EXPECT_EQ(email->GetPartTransferEncoding(outside), 1);
  }
  // Asking about parts adds nothing to them.
  EXPECT_EQ(std::string(email->GetRawMessage()), kMixed);
}

TEST(EmailParts, PartCharsetsFillTheBufferOnlyWhenTheyFit) {
  auto email = LoadEmail(kMixed);
  struct Case {
    int part;
    DWORD size;
    const char* charset;
  } cases[] = {
      {0, 128, "ISO-8859-2"}, {0, 11, "ISO-8859-2"}, {0, 10, ""},   // the NUL must fit too
      {1, 128, ""},                                                 // an image names none
      {2, 128, "windows-1251"}, {3, 128, "windows-1251"},           // the message's charset
      {4, 128, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << "/" << c.size);
    char buffer[128];
    memset(buffer, 'x', sizeof buffer);
    // size works both ways: the buffer's capacity goes in, and the charset length plus its NUL
    // comes out, or 0 when nothing was copied. For "ISO-8859-2" (10 characters), 11 fits but 10
    // does not.
    DWORD size = c.size;
    email->GetPartCharset(c.part, buffer, &size);
    // When the charset does not fit, the buffer is still expected to read as empty. A nonzero
    // capacity therefore gets a terminating NUL over the 'x' fill.
    EXPECT_STREQ(buffer, c.charset);
    EXPECT_EQ(size, c.charset[0] ? strlen(c.charset) + 1 : 0u);
  }
  // A buffer of no bytes is not written at all, not even the NUL.
  for (int part : {0, 1, 4}) {
    char guard = 'x';
    DWORD none = 0;
    email->GetPartCharset(part, &guard, &none);
    EXPECT_EQ(guard, 'x') << part;
    EXPECT_EQ(none, 0u);
  }
}

TEST(EmailParts, CodePagesOfTheParts) {
  auto email = LoadEmail(kMixed);
  DWORD pages[8] = {};
  // There is one code page per part, capped at the array's count. Room for 2 returns 2, and a null
  // array returns 0.
  ASSERT_EQ(email->GetCodePages(pages, 8), 4u);
  // Parts 2 and 3 get the same page, as both fell back to the message-level charset in the charset
  // test.
  EXPECT_EQ(std::vector<DWORD>(pages, pages + 4), (std::vector<DWORD>{1250, 337, 1251, 1251}));
  DWORD two[2] = {};
  EXPECT_EQ(email->GetCodePages(two, 2), 2u);
  EXPECT_EQ(email->GetCodePages(nullptr, 8), 0u);
}

TEST(EmailParts, SingleBodiesAndUntypedMessages) {
  auto single = LoadEmail("Content-Type: text/plain; charset=utf-8\r\n\r\nbody");
  EXPECT_FALSE(single->IsMultipart());
  EXPECT_EQ(single->GetPartCount(), 1);
  EXPECT_EQ(single->GetContentType(), 2);
  // A single-body message counts as one part, yet index 0 answers with the same code 1 as an
  // out-of-range index.
  EXPECT_EQ(single->GetPartContentType(0), 1);
  DWORD pages[4] = {};
  EXPECT_EQ(single->GetCodePages(pages, 4), 1u);
  EXPECT_EQ(pages[0], 65001u);

  auto untyped = LoadEmail("Subject: s\r\n\r\nbody");
  // Without a Content-Type there are no parts and no code pages.
  EXPECT_EQ(untyped->GetPartCount(), 0);
  EXPECT_EQ(untyped->GetContentType(), 1);
  EXPECT_EQ(untyped->GetContentSubtype(), 1);
  EXPECT_EQ(untyped->GetCodePages(pages, 4), 0u);
  // Loading alone adds no header fields to an untyped message, unlike summarising.
  EXPECT_EQ(std::string(untyped->GetRawMessage()), "Subject: s\r\n\r\nbody");
}

}  // namespace
