// The message summary: what it keeps of a selected message, its reference count, and the
// warnings it writes through the process-wide logger.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Rfc822Msg.h"
#include "ZelLog.h"
#include "log_fixture.h"
#include "zel/text.h"

namespace {

// Deleter that gives back the reference instead of deleting, because the summary is reference
// counted and goes away at its last Release.
struct Release {
  void operator()(CRfc822Msg* summary) const { summary->Release(); }
};
using Summary = std::unique_ptr<CRfc822Msg, Release>;

// SetMessage returns 0 on success, and that call is where the summary reads the headers and, as
// the log tests show, writes its warnings.
Summary Summarise(const std::string& text) {
  Summary summary(CRfc822Msg::Create());
  EXPECT_NE(summary, nullptr);
  EXPECT_EQ(summary->SetMessage(text.data(), (DWORD)text.size()), 0u);
  return summary;
}

// A null wide string becomes "(null)", so an absent field compares as ordinary text in the case
// tables.
std::string Utf8(LPCWSTR text) { return text ? zel::ToUtf8(text) : "(null)"; }

TEST(Summary, KeepsWhatTheCommandsNeed) {
  auto summary = Summarise(
      "Message-ID: <id1@example.com>\nFrom: =?utf-8?B?w4lsaXNl?= <elise@example.com>\n"
      "Subject: =?iso-8859-1?Q?Caf=E9?=\nX-ZEL: Marked by the user\n\nbody");
  // The identity is the Message-ID without its angle brackets and without everything from the "@"
  // on.
  EXPECT_STREQ(summary->GetMessageIdentity(), "id1");
  EXPECT_TRUE(summary->IsZelProcessed());
  EXPECT_EQ(Utf8(summary->GetFromAddresses()), "elise@example.com");
  EXPECT_EQ(Utf8(summary->GetFromDisplayName()), "Élise");
  EXPECT_EQ(Utf8(summary->GetSubject()), "Café");
  ASSERT_NE(summary->GetEmail(), nullptr);
  EXPECT_TRUE(summary->ParseMessage());
  // A summary that was never given a row reports -1.
  EXPECT_EQ(summary->GetItemIndex(), -1);
}

TEST(Summary, ParseMessageNeedsTheMarkAndASender) {
  // ParseMessage succeeds only with both an X-ZEL field and a usable From address. A From with no
  // address in it counts as no sender.
  struct Case {
    const char* message;
    bool result, zelProcessed, sender;
  } cases[] = {
      {"From: a@example.com\nX-ZEL: x\n\nb", true, true, true},
      {"From: a@example.com\n\nb", false, false, true},
      {"From: nobody\nX-ZEL: x\n\nb", false, true, false},  // no usable address
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto summary = Summarise(c.message);
    // Compared against FALSE because a BOOL result may be any nonzero value.
    EXPECT_EQ(summary->ParseMessage() != FALSE, c.result);
    EXPECT_EQ(summary->IsZelProcessed() != FALSE, c.zelProcessed);
    EXPECT_EQ(summary->GetFromAddresses() != nullptr, c.sender);
  }
}

// The subject and the sender's name read as a mail reader shows them.
TEST(Summary, SubjectAndSenderNameAreDecodedForPeople) {
  // The cases cover whitespace between adjacent encoded words being dropped, including across a
  // folded line, and unpadded base64. They also cover raw 8-bit header bytes read with the
  // Content-Type charset, where an invalid UTF-8 byte becomes the replacement character.
  struct Case {
    const char* headers;
    const char* subject;
    const char* name;
  } cases[] = {
      {"Subject: Is this spam? =?utf-8?B?w6k=?=", "Is this spam? é", "(null)"},
      {"Subject: =?utf-8?Q?Caf=C3=A9_au_lait?=", "Café au lait", "(null)"},
      {"Subject: =?utf-8?Q?Caf=C3=A9?=\r\n =?utf-8?Q?_au_lait?= ist =?iso-8859-1?B?ZmVydGln?=",
       "Café au lait ist fertig", "(null)"},
      {"Subject: =?utf-8?B?w6lwaWM?=", "épic", "(null)"},  // base64 without its padding
      {"Content-Type: text/plain; charset=utf-8\nSubject: Caf\xE9 is open", "Caf\xEF\xBF\xBD is open", "(null)"},
      {"Content-Type: text/plain; charset=Shift_JIS\nSubject: \x82\xA0", "あ", "(null)"},
      {"From: =?utf-8?Q?J=C3=B6rg_M=C3=BCller?= <j@example.de>", "(null)", "Jörg Müller"},
      {"From: =?utf-8?B?w4lsaXNl?= =?utf-8?B?IE0?= <e@example.com>", "(null)", "Élise M"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    auto summary = Summarise(std::string(c.headers) + "\n\nbody");
    EXPECT_EQ(Utf8(summary->GetSubject()), c.subject);
    EXPECT_EQ(Utf8(summary->GetFromDisplayName()), c.name);
  }
}

TEST(Summary, NoBytesAreRefusedAndChangeNothing) {
  auto summary = Summarise("Message-ID: <kept@example.com>\nFrom: a@example.com\n\nb");
  CZelEmail* email = summary->GetEmail();
  // Both null data and zero length return 87, the Win32 ERROR_INVALID_PARAMETER. The earlier email
  // object and identity are kept as they were.
  EXPECT_EQ(summary->SetMessage(nullptr, 10), 87u);
  EXPECT_EQ(summary->SetMessage("x", 0), 87u);
  EXPECT_EQ(summary->GetEmail(), email);
  EXPECT_STREQ(summary->GetMessageIdentity(), "kept");
}

TEST(Summary, ASecondMessageReplacesTheFirst) {
  auto summary = Summarise("Message-ID: <one@example.com>\nFrom: a@example.com\nSubject: one\n\nb");
  std::string second = "X-ZEL: x\nSubject: two\n\nb";
  ASSERT_EQ(summary->SetMessage(second.data(), (DWORD)second.size()), 0u);
  // Nothing carries over from the first message: no Message-ID means an empty identity, and no
  // From means a null sender.
  EXPECT_STREQ(summary->GetMessageIdentity(), "");
  EXPECT_TRUE(summary->IsZelProcessed());
  EXPECT_EQ(summary->GetFromAddresses(), nullptr);
  EXPECT_EQ(Utf8(summary->GetSubject()), "two");
}

TEST(Summary, IdentityIsCutTo255Bytes) {
  auto summary = Summarise("Message-ID: <" + std::string(300, 'a') + "@example.com>\n\nb");
  // The 300-character local part is cut to 255 bytes.
  EXPECT_EQ(std::string(summary->GetMessageIdentity()), std::string(255, 'a'));
}

TEST(Summary, ReferencesAndRowIndex) {
  CRfc822Msg* summary = CRfc822Msg::Create();
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->GetItemIndex(), -1);
  summary->SetItemIndex(5);
  // A negative index is ignored, so the earlier 5 stays.
  summary->SetItemIndex(-3);
  EXPECT_EQ(summary->GetItemIndex(), 5);
  EXPECT_EQ(summary->GetEmail(), nullptr);
  // Create hands back one reference; AddRef and Release return the new count.
  EXPECT_EQ(summary->AddRef(), 2);
  EXPECT_EQ(summary->Release(), 1);
  EXPECT_EQ(summary->Release(), 0);  // destroyed here, not before (the sanitizer build checks)
}

// A message that lacks what the summary reads gains the empty fields on the way; a report
// taken afterwards carries them at the end of its header block.
TEST(Summary, MissingFieldsAreAddedWhileSummarising) {
  auto summary = Summarise("To: x@example.com\n\nbody");
  EXPECT_STREQ(summary->GetMessageIdentity(), "");
  // The missing Message-Id, Date, From and Subject fields are appended after the existing headers,
  // each ending in CRLF, even though the input uses bare LF.
  EXPECT_STREQ(summary->GetEmail()->GetRawMessage(),
               "To: x@example.com\nMessage-Id: \r\nDate: \r\nFrom: \r\nSubject: \r\n\r\nbody");
  EXPECT_STREQ(summary->GetEmail()->GetRawHeaders(),
               "To: x@example.com\nMessage-Id: \r\nDate: \r\nFrom: \r\nSubject: \r\n");
}

class SummaryLogTest : public zel::testing::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    setConfig(true, u"Severity", 1);  // warnings are below the default level
    setConfig(true, u"Options", 61);  // with source file, line and function
    // ParseMessage writes its warnings through the process-wide gpCvLog, so it must point at this
    // fixture's logger before any summary is made.
    gpCvLog = create();
  }
  void TearDown() override {
    // Cleared before the base teardown, so the process-wide pointer does not outlive this test's
    // logger.
    gpCvLog = nullptr;
    LogTest::TearDown();
  }
};

TEST_F(SummaryLogTest, WarningsComeInTheOrderMarkSenderSubject) {
  // A message with neither X-ZEL, From nor Subject gives exactly the three warnings, all from
  // ParseMessage during SetMessage.
  auto summary = Summarise("To: x@example.com\n\nbody");
  struct Expected {
    const char* line;
    const char* text;
  } expected[] = {
      {"   96", "This is not ZEL processed msg."},
      {"  104", "CRfc822Msg: no sender's information"},
      {"  113", "CRfc822Msg: no subject"},
  };
  auto records = this->records(0);
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(records[i]);
    EXPECT_NE(records[i].find("(Warning)$"), std::string::npos);
    // The second field must match the record's source field exactly, right-aligned as the logger
    // pads it. It changes whenever the warning calls move within Rfc822Msg's source.
    EXPECT_NE(records[i].find(std::string("[           Rfc822Msg:") + expected[i].line + "]$"), std::string::npos);
    EXPECT_NE(records[i].find("CRfc822Msg::ParseMessage()]$ "), std::string::npos);
    EXPECT_NE(records[i].find(std::string("]$ ") + expected[i].text + "\r\n"), std::string::npos);
  }
}

TEST_F(SummaryLogTest, AMarkedMessageWithSenderAndSubjectLogsNothing) {
  auto summary = Summarise("From: a@example.com\nSubject: s\nX-ZEL: x\n\nbody");
  // A marked message with both sender and subject produces no record at the warning level.
  EXPECT_TRUE(records(0).empty());
}

}  // namespace
