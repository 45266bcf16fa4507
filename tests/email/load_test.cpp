// Loading a message from memory and from a file, writing it back, and what an object that
// holds no message answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "email_testing.h"
#include "testing.h"
#include "zel/prefix.h"

namespace {

using zel::testing::LoadEmail;
using zel::testing::Raw;
using zel::testing::Take;

TEST(EmailLoad, TheCharsetComesFromContentTypeAndOutlivesALoadThatNamesNone) {
  CZelEmail email;
  EXPECT_STREQ(email.GetCharset(), "us-ascii");
  std::string plain = "Subject: x\r\n\r\nbody";
  ASSERT_TRUE(email.LoadFromBuffer(plain.data(), (DWORD)plain.size()));
  EXPECT_STREQ(email.GetCharset(), "us-ascii");

  std::string latin2 = "Content-Type: text/plain; CHARSET=ISO-8859-2\r\nSubject: \xB1\xE6\r\n\r\nbody";
  ASSERT_TRUE(email.LoadFromBuffer(latin2.data(), (DWORD)latin2.size()));
  EXPECT_STREQ(email.GetCharset(), "ISO-8859-2");
  EXPECT_EQ(Take(email.GetSubject()), u"\u00B1\u0107");  // code page 1250

  ASSERT_TRUE(email.LoadFromBuffer(plain.data(), (DWORD)plain.size()));
  EXPECT_STREQ(email.GetCharset(), "ISO-8859-2");
}

TEST(EmailLoad, WithoutAMessageEveryOperationGivesItsEmptyAnswer) {
  CZelEmail email;
  EXPECT_FALSE(email.LoadFromBuffer(nullptr, 10));
  EXPECT_EQ(email.GetRawMessage(), nullptr);
  EXPECT_EQ(email.GetRawHeaders(), nullptr);
  EXPECT_EQ(email.GetRawBody(), nullptr);
  EXPECT_EQ(email.GetRawSubject(), nullptr);
  EXPECT_EQ(email.GetField("Subject"), nullptr);
  EXPECT_EQ(email.GetMessageIdentity(), nullptr);
  EXPECT_EQ(Take(email.GetSubject()), std::nullopt);
  EXPECT_EQ(Take(email.GetBodyText()), std::nullopt);
  EXPECT_EQ(Take(email.GetFromAddresses()), std::nullopt);
  EXPECT_EQ(Take(email.GetHeaderText()), std::nullopt);
  EXPECT_FALSE(email.IsZelProcessed());
  EXPECT_FALSE(email.IsMultipart());
  EXPECT_EQ(email.GetPartCount(), 0);
  EXPECT_EQ(email.GetContentType(), 1);
  EXPECT_EQ(email.GetContentSubtype(), 1);
  EXPECT_EQ(email.GetTransferEncoding(), 1);
  EXPECT_EQ(email.GetPartContentType(0), 1);
  DWORD pages[4];
  EXPECT_EQ(email.GetCodePages(pages, 4), 0u);
  DWORD count = 7;
  EXPECT_EQ(email.GetReceivedLines(&count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(email.Reserved(), 0u);
  email.PrefixSubject("[SPAM]");
  email.SetField("X-ZEL", "x");
  email.TagAsSpam("[SPAM]");
  EXPECT_FALSE(email.UntagSpam());
  EXPECT_EQ(email.GetRawMessage(), nullptr);
  EXPECT_EQ(email.GetRawMessageLength(), 0u);
  EXPECT_EQ(email.GetRawHeadersLength(), 0u);
  EXPECT_FALSE(email.SaveToFile(u"C:\\never.eml"));
}

// A memory block larger than its text: the NUL bytes are body bytes of the message, which
// the whole text still holds, while the NUL-terminated raw text ends at the first of them;
// the lengths tell where the texts really end.
TEST(EmailLoad, TrailingNulBytesStayInTheMessage) {
  std::string block("Subject: a\r\n\r\nbody\0\0\0", 21);
  auto email = LoadEmail(block);
  EXPECT_EQ(Raw(*email), "Subject: a\r\n\r\nbody");
  EXPECT_EQ(std::string(email->GetRawMessage(), email->GetRawMessageLength()), block);
  EXPECT_EQ(email->GetRawHeadersLength(), 12u);
}

class EmailFileTest : public zel::testing::PrefixTest {
 protected:
  std::u16string Windows(const std::string& name) { return zel::prefix::ToWindows(hostPath(name)); }
};

TEST_F(EmailFileTest, LoadsAndSavesThroughThePlatformFiles) {
  std::string text("From: a@example.com\nSubject: saved\n\nbody\0tail", 45);
  zel::testing::WriteFile(hostPath("in.eml"), text);
  CZelEmail email;
  ASSERT_TRUE(email.LoadFromFile(Windows("in.eml").c_str()));
  EXPECT_STREQ(email.GetRawSubject(), "saved");

  // Unchanged, the file is written back byte for byte, the NUL and what follows it too.
  ASSERT_TRUE(email.SaveToFile(Windows("out.eml").c_str()));
  EXPECT_EQ(zel::testing::ReadFile(hostPath("out.eml")), text);

  email.SetField("X-ZEL", "Marked by the user");
  ASSERT_TRUE(email.SaveToFile(Windows("out.eml").c_str()));
  EXPECT_EQ(zel::testing::ReadFile(hostPath("out.eml")),
            std::string("From: a@example.com\nSubject: saved\nX-ZEL: Marked by the user\r\n\r\nbody\0tail", 73));
}

TEST_F(EmailFileTest, FilesThatCannotBeReadOrWrittenGiveZero) {
  zel::testing::WriteFile(hostPath("empty.eml"), "");
  CZelEmail email;
  EXPECT_FALSE(email.LoadFromFile(nullptr));
  EXPECT_FALSE(email.LoadFromFile(Windows("missing.eml").c_str()));
  EXPECT_FALSE(email.LoadFromFile(Windows("empty.eml").c_str()));
  EXPECT_EQ(email.GetRawMessage(), nullptr);

  zel::testing::WriteFile(hostPath("in.eml"), "Subject: x\n\nbody\n");
  ASSERT_TRUE(email.LoadFromFile(Windows("in.eml").c_str()));
  EXPECT_FALSE(email.SaveToFile(nullptr));
  EXPECT_FALSE(email.SaveToFile(u""));
  EXPECT_FALSE(email.SaveToFile(Windows("no-such-folder/out.eml").c_str()));
}

// A write that fails (here: a full device) is a failed save, not a saved message.
TEST_F(EmailFileTest, AFailedWriteIsAFailedSave) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  auto email = LoadEmail("Subject: x\n\nbody\n");
  EXPECT_FALSE(email->SaveToFile(u"Z:\\dev\\full"));
}

}  // namespace
