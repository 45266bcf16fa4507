// Header fields through the email object: as bytes, as decoded wide text, the spam tag's
// edits, the sender's addresses and name, Received lines and dates.
#include <gtest/gtest.h>

#include <vector>

#include "email_testing.h"

namespace {

using zel::testing::LoadEmail;
using zel::testing::Raw;
using zel::testing::Take;

// Marking as spam as the store does it, on a message without a Subject: the subject is the
// tag and one blank, the three fields follow all others, and every other byte stays.
TEST(EmailTag, TaggingAppendsTheFieldsAndKeepsEveryOtherByte) {
  // The message has no Subject and its lines end in bare LF, and the To value keeps its extra
  // blanks. The expected text shows that only the added lines and the blank line before the body
  // are written with CR LF, while the existing lines keep their LF.
  auto email = LoadEmail("From: a@example.com\nTo:  b@example.com \n\nbody line\n");
  email->PrefixSubject("[SPAM]");
  email->SetField("X-ZELTag", "[SPAM]");
  email->SetField("X-ZEL", "Marked by the user");
  EXPECT_EQ(Raw(*email),
            "From: a@example.com\nTo:  b@example.com \nSubject: [SPAM] \r\nX-ZELTag: [SPAM]\r\n"
            "X-ZEL: Marked by the user\r\n\r\nbody line\n");
  // GetZelTag gives the X-ZELTag value set just above, and IsZelProcessed answers true once these
  // fields are on the message.
  EXPECT_STREQ(email->GetZelTag(), "[SPAM]");
  EXPECT_TRUE(email->IsZelProcessed());
}

TEST(EmailTag, ThePrefixGoesBeforeTheRawSubjectAndItsEncodedWords) {
  auto email = LoadEmail("Subject: =?utf-8?B?R3LDvMOfZQ==?=\nTo: b@example.com\n\nbody");
  email->PrefixSubject("[SPAM]");
  // The raw subject and GetField both give the undecoded bytes with the plain prefix in front of
  // the encoded word, while GetSubject decodes only the encoded word.
  EXPECT_STREQ(email->GetRawSubject(), "[SPAM] =?utf-8?B?R3LDvMOfZQ==?=");
  EXPECT_STREQ(email->GetField("subject"), "[SPAM] =?utf-8?B?R3LDvMOfZQ==?=");
  EXPECT_EQ(Take(email->GetSubject()), u"[SPAM] Grüße");
  // Only the rewritten Subject line gains CR LF; the To line keeps its LF, and the blank line
  // before the body becomes CR LF.
  EXPECT_EQ(Raw(*email), "Subject: [SPAM] =?utf-8?B?R3LDvMOfZQ==?=\r\nTo: b@example.com\n\r\nbody");
  // A null prefix leaves the subject as it was.
  email->PrefixSubject(nullptr);
  EXPECT_STREQ(email->GetRawSubject(), "[SPAM] =?utf-8?B?R3LDvMOfZQ==?=");
}

TEST(EmailFields, SetFieldReplacesTheFirstFieldInPlaceOrAppendsOne) {
  // There are two X-ZEL fields, so the test can show that only the first one is replaced.
  auto email = LoadEmail("X-ZEL: old\nSubject: s\nX-ZEL: second\n\nb");
  email->SetField("X-ZEL", "new");
  EXPECT_EQ(Raw(*email), "X-ZEL: new\r\nSubject: s\nX-ZEL: second\n\r\nb");
  // A missing field reads as null, not as an empty text, and GetZelTag follows the same rule.
  EXPECT_EQ(email->GetField("X-ZELTag"), nullptr);
  EXPECT_EQ(email->GetZelTag(), nullptr);
  email->SetField("X-ZELTag", "[junk]");
  // The field name is matched regardless of case.
  EXPECT_STREQ(email->GetField("x-zeltag"), "[junk]");
  EXPECT_STREQ(email->GetZelTag(), "[junk]");
  // The new field goes after the last existing field, before the blank line, even though another
  // X-ZEL stands earlier.
  EXPECT_EQ(Raw(*email), "X-ZEL: new\r\nSubject: s\nX-ZEL: second\nX-ZELTag: [junk]\r\n\r\nb");
}

TEST(EmailFields, FieldsReadAsParsedAndRawSubjectsSetExactly) {
  auto email = LoadEmail("X-Folded:   a\n\tb  \nSubject: old\n\nbody");
  // GetField gives the parsed value: blanks around it are gone, but the fold inside it stays.
  EXPECT_STREQ(email->GetField("x-folded"), "a\n\tb");
  email->SetRawSubject("=?x?Q?y?= z");
  EXPECT_STREQ(email->GetRawSubject(), "=?x?Q?y?= z");
  // A null raw subject changes nothing: the last value set stays.
  email->SetRawSubject(nullptr);
  EXPECT_EQ(Raw(*email), "X-Folded:   a\n\tb  \nSubject: =?x?Q?y?= z\r\n\r\nbody");
  // The raw header block ends with the last field's line end and does not hold the blank line; the
  // raw body starts right after that blank line.
  EXPECT_STREQ(email->GetRawHeaders(), "X-Folded:   a\n\tb  \nSubject: =?x?Q?y?= z\r\n");
  EXPECT_STREQ(email->GetRawBody(), "body");
}

TEST(EmailFields, FromAddressesKeepEveryMailboxsPlace) {
  struct Case {
    const char* from;
    std::optional<std::u16string> addresses;
  } cases[] = {
      {"Joe <joe@example.com>, ann@example.org", u"joe@example.com;ann@example.org"},
      {"joe, mary@example.com", u";mary@example.com"},  // the first has no domain
      {"a@b", std::nullopt},                             // a one-byte domain is no address
      {"x@example.com, y", u"x@example.com;"},
      {"undisclosed-recipients:;", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto email = LoadEmail(std::string("From: ") + c.from + "\nSubject: s\n\nbody");
    EXPECT_EQ(Take(email->GetFromAddresses()), c.addresses);
  }
}

TEST(EmailFields, DisplayNameIsTheFirstMailboxsDecodedName) {
  struct Case {
    const char* from;
    std::optional<std::u16string> name;
  } cases[] = {
      {"=?utf-8?B?w4lsaXNl?= <e@example.com>, Other <o@example.com>", u"Élise"},
      {"Andr\xe9 Smith <a@example.com>", u"Andr  Smith"},  // no encoded word: plain ASCII
      {"a@example.com (Comment Name)", u"Comment Name"},
      {"a@example.com", std::nullopt},
  };
  // Only the first mailbox is read. In the second case the byte \xe9 becomes one blank next to the
  // blank already there, which is why "Andr  Smith" has two. A bare address with neither a name
  // nor a comment gives null.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto email = LoadEmail(std::string("From: ") + c.from + "\n\nbody");
    EXPECT_EQ(Take(email->GetFromDisplayName()), c.name);
  }
}

// The get-or-create accessors: reading a missing address field adds it empty.
TEST(EmailFields, WideGettersDecodeAndReadingAddsMissingFields) {
  auto email = LoadEmail(
      "From: =?iso-8859-1?Q?J=F6rg?= <j@example.de>\nTo: ann@example.org\nSubject: Caf\xe9\n\nbody");
  // The Q-encoded =F6 word is decoded as iso-8859-1, and the angle-bracket address is kept after
  // the name.
  EXPECT_EQ(Take(email->GetFrom()), u"Jörg <j@example.de>");
  EXPECT_EQ(Take(email->GetTo()), u"ann@example.org");
  EXPECT_EQ(Take(email->GetSubject()), u"Caf ");  // us-ascii: 8-bit bytes become blanks
  // Cc and Bcc are absent, so they read as null, but reading them appends each one empty, in the
  // order read, as the raw text below shows.
  EXPECT_EQ(Take(email->GetCc()), std::nullopt);
  EXPECT_EQ(Take(email->GetBcc()), std::nullopt);
  EXPECT_EQ(Raw(*email),
            "From: =?iso-8859-1?Q?J=F6rg?= <j@example.de>\nTo: ann@example.org\nSubject: Caf\xe9\nCc: \r\n"
            "Bcc: \r\n\r\nbody");
}

// The expected subject bytes come from the same ANSI conversion, so the test holds whatever the
// machine's ANSI code page is.
TEST(EmailFields, WideSettersWriteTheAnsiCodePage) {
  auto email = LoadEmail("From: old@example.com\nSubject: old\n\nold body");
  const char16_t* subject = u"Grüße";
  char ansi[32] = {};
  WideCharToMultiByte(CP_ACP, 0, subject, -1, ansi, sizeof ansi, nullptr, nullptr);
  email->SetSubject(subject);
  EXPECT_STREQ(email->GetRawSubject(), ansi);
  email->SetFrom(u"New One <new@example.com>");
  EXPECT_EQ(Take(email->GetFromAddresses()), u"new@example.com");
  email->SetTo(u"to@example.com");
  email->SetBody(u"new body");
  email->SetSubject(u"");       // empty and null texts change nothing
  email->SetBody(nullptr);
  // From and Subject are rewritten in place, To is appended because the message had none, and
  // every rewritten line ends in CR LF.
  EXPECT_EQ(Raw(*email), std::string("From: New One <new@example.com>\r\nSubject: ") + ansi +
                             "\r\nTo: to@example.com\r\n\r\nnew body");
}

TEST(EmailFields, HeaderTextIsTheHeaderBlockWidenedByteForByte) {
  auto email = LoadEmail("Subject: \xe9t\xe9\r\nTo: a@example.com\r\n\r\nbody");
  // Each header byte becomes the code point of the same value (\xe9 becomes U+00E9) without any
  // charset decoding, and the text ends with the last field's line end.
  EXPECT_EQ(Take(email->GetHeaderText()), u"Subject: \u00e9t\u00e9\r\nTo: a@example.com\r\n");
  auto bodyOnly = LoadEmail("no header line here\n\nbody");
  // A text whose first line is no field has no header block, so the result is null.
  EXPECT_EQ(Take(bodyOnly->GetHeaderText()), std::nullopt);
}

TEST(EmailFields, ReceivedLinesAreCopiedInOrder) {
  // Three Received fields with different cases, one of them folded and one placed after Subject,
  // so that lookup, order and folding are all checked.
  auto email = LoadEmail("Received: from a\n\tby b; date1\nreceived: from c\nSubject: x\nRECEIVED: third\n\nbody");
  DWORD count = 0;
  LPSTR* lines = email->GetReceivedLines(&count);
  ASSERT_NE(lines, nullptr);
  std::vector<std::string> got;
  // The caller owns each line and the array, and frees both with free.
  for (DWORD i = 0; i < count; ++i) {
    got.push_back(lines[i]);
    free(lines[i]);
  }
  free(lines);
  EXPECT_EQ(got, (std::vector<std::string>{"from a\n\tby b; date1", "from c", "third"}));

  auto none = LoadEmail("Subject: x\n\nbody");
  // The count is preset to 5 to show that it is reset to 0 when nothing is found.
  count = 5;
  EXPECT_EQ(none->GetReceivedLines(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(EmailDates, ParseDateGivesUtcSeconds) {
  CZelEmail email;  // needs no message
  // With +0200 the local time is two hours ahead of UTC, so 7200 seconds come off. EDT is four
  // hours behind UTC, so 4*3600 are added. The missing seconds make the base 49 less: 1025127769 -
  // 49 = 1025127720.
  EXPECT_EQ(email.ParseDate("Wed, 26 Jun 2002 21:42:49 +0000"), 1025127769u);
  EXPECT_EQ(email.ParseDate("Wed, 26 Jun 2002 21:42:49 +0200"), 1025127769u - 7200);
  EXPECT_EQ(email.ParseDate("26 Jun 02 21:42 EDT"), 1025127720u + 4 * 3600);
  EXPECT_EQ(email.ParseDate("not a date"), 0u);
  EXPECT_EQ(email.ParseDate(""), 0u);
  EXPECT_EQ(email.ParseDate(nullptr), 0u);
}

}  // namespace
