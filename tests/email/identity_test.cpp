// The identity by which the add-in recognises a message again.
#include <gtest/gtest.h>

#include "ZelIdentity.h"
#include "email_testing.h"

namespace {

using zel::testing::LoadEmail;
using zel::testing::Raw;

TEST(EmailIdentity, FromMessageIdArrivalTimeOrDate) {
  struct Case {
    const char* headers;
    const char* identity;
  } cases[] = {
      {"Message-ID: <abc.def@example.com>\n", "abc.def"},
      {"Message-ID: abc@example.com\n", "abc"},  // no brackets: the parser finds no local part
      {"Message-ID: <@example.com>\n", ""},
      // The identity keeps the id's own bytes, as a folder's identity table records them.
      {"Message-ID: <20020626.ABC:123,x@host>\n", "20020626.ABC:123,x"},
      {"Message-ID:\n <folded@example.com>\n", "folded"},
      // An id that names nothing goes on to what comes next.
      {"Message-ID: <@example.com>\nDate: Wed, 26 Jun 2002 21:42:49 +0200\n", "Wed, 26 Jun 2002 21:42:49 +0200"},
      {"Message-ID: no-at-sign\n", "no-at-sign"},
      {"X-OriginalArrivalTime: 26 Jun 2002 19:42:49.0015 (UTC) FILETIME=[E7E6C590:01C21D4A]\n"
       "Date: Wed, 26 Jun 2002 21:42:49 +0200\n",
       "[E7E6C590:01C21D4A]"},
      // An arrival time without a file time identifies nothing: the Date field does.
      {"X-OriginalArrivalTime: 26 Jun 2002 19:42:49.0015 (UTC)\nDate: Wed, 26 Jun 2002 21:42:49 +0200\n",
       "Wed, 26 Jun 2002 21:42:49 +0200"},
      {"Date: Wed, 26 Jun 2002 21:42:49 +0200\n", "Wed, 26 Jun 2002 21:42:49 +0200"},
      {"Subject: nothing to go by\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    std::string text = std::string(c.headers) + "\nbody";
    auto email = LoadEmail(text);
    EXPECT_STREQ(email->GetMessageIdentity(), c.identity);
    // A store folder works it out from the header text alone, and must agree.
    DwString fromHeader;
    ZelIdentityOfHeader(text.data(), static_cast<DWORD>(text.size()), &fromHeader);
    EXPECT_EQ(std::string(fromHeader.data(), fromHeader.length()), c.identity);
  }
}

// A header of more fields than the parser makes nodes for: the fields past its allowance
// stay unparsed there, and the header's identity is what the parser finds all the same.
TEST(EmailIdentity, AHeaderPastTheParsersAllowanceGivesWhatTheParserFinds) {
  for (int fields : {10, 5000}) {
    std::string header;
    for (int k = 0; k < fields; ++k) header += "X:" + std::to_string(k) + "\n";
    header += "Message-ID: <late@example.com>\nDate: Wed, 26 Jun 2002 21:42:49 +0200\n";
    DwHeaders parsed{DwString(header.data(), static_cast<DWORD>(header.size()))};
    parsed.Parse();
    DwString expected;
    if (DwField* id = parsed.FindField("Message-Id"))
      ZelIdentityOfMessageId(id->FieldBodyStr(), &expected);
    EXPECT_EQ(fields < 1000, expected == DwString("late")) << fields;  // the case this is about
    DwString fromHeader;
    std::string text = header + "\nbody";
    ZelIdentityOfHeader(text.data(), static_cast<DWORD>(text.size()), &fromHeader);
    EXPECT_EQ(std::string(fromHeader.data(), fromHeader.length()), std::string(expected.data(), expected.length()))
        << fields;
  }
}

// Working out the identity of "abc@example.com" must not rewrite the field as "<abc@>":
// the message handed on afterwards (a report, a tagged copy) keeps its Message-ID.
TEST(EmailIdentity, AnUnbracketedMessageIdIsLeftAsItWas) {
  auto email = LoadEmail("Message-ID: abc@example.com\nSubject: s\n\nbody");
  EXPECT_STREQ(email->GetMessageIdentity(), "abc");
  email->SetField("X-ZEL", "Marked by the user");
  EXPECT_EQ(Raw(*email), "Message-ID: abc@example.com\nSubject: s\nX-ZEL: Marked by the user\r\n\r\nbody");
  EXPECT_STREQ(email->GetField("Message-ID"), "abc@example.com");
  EXPECT_STREQ(email->GetMessageIdentity(), "abc");
}

TEST(EmailIdentity, AMessageWithoutIdOrDateGainsEmptyFields) {
  auto email = LoadEmail("Subject: s\n\nbody");
  EXPECT_STREQ(email->GetMessageIdentity(), "");
  EXPECT_EQ(Raw(*email), "Subject: s\nMessage-Id: \r\nDate: \r\n\r\nbody");
}

}  // namespace
