// zel-mail: the tool's commands on small messages, its edits in-process, and its errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "edits.h"
#include "testing.h"

namespace {

using zel::testing::BinPath;
using zel::testing::ReadFile;
using zel::testing::RunProgram;
using zel::testing::WriteFile;

// Each test uses this message. It has an unbracketed Message-ID, an encoded From name, a folded
// Received line and two parts, and every line ends in bare LF.
const char kMessage[] =
    "Message-ID: abc@example.com\n"
    "From: =?utf-8?B?w4lsaXNl?= <elise@example.com>\n"
    "Subject: Re: Hello\n"
    "Received: from mx.example.com\n\tby here; Wed, 26 Jun 2002 21:42:49 +0200\n"
    "Content-Type: multipart/alternative; boundary=b\n"
    "\n"
    "--b\nContent-Type: text/plain; charset=utf-8\n\nGr\xc3\xbc\xc3\x9f" "e\n"
    "--b\nContent-Type: text/html\n\n<p>x</p>\n"
    "--b--\n";

// This is exactly what "tag" prints for kMessage. Subject is rewritten with CR LF, the two fields
// follow Content-Type, the blank line becomes CR LF, and the body bytes are unchanged.
const char kTagged[] =
    "Message-ID: abc@example.com\n"
    "From: =?utf-8?B?w4lsaXNl?= <elise@example.com>\n"
    "Subject: [SPAM] Re: Hello\r\n"
    "Received: from mx.example.com\n\tby here; Wed, 26 Jun 2002 21:42:49 +0200\n"
    "Content-Type: multipart/alternative; boundary=b\n"
    "X-ZELTag: [SPAM]\r\n"
    "X-ZEL: Marked by the user\r\n"
    "\r\n"
    "--b\nContent-Type: text/plain; charset=utf-8\n\nGr\xc3\xbc\xc3\x9f" "e\n"
    "--b\nContent-Type: text/html\n\n<p>x</p>\n"
    "--b--\n";

class MailToolTest : public zel::testing::PrefixTest {
 protected:
  // Every test starts with kMessage written afresh at file_ under the prefix.
  void SetUp() override {
    PrefixTest::SetUp();
    file_ = hostPath("message.eml");
    WriteFile(file_, kMessage);
  }
  // Mail runs the built zel-mail binary with the given arguments and returns its exit code, its
  // standard output and its standard error.
  zel::testing::RunResult Mail(std::vector<std::string> args) { return RunProgram(BinPath("zel-mail"), args); }
  std::string file_;
};

// The top-level charset is us-ascii because its Content-Type names none, while each part reports
// its own charset. The body text is the text/plain part decoded from UTF-8, and its LF comes out
// as CR LF.
TEST_F(MailToolTest, ShowDescribesWhatTheAddInReads) {
  auto json = Mail({"show", file_, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  for (const char* expected : {
           "\"identity\": \"abc\"", "\"zelProcessed\": false", "\"fromAddresses\": \"elise@example.com\"",
           "\"fromDisplayName\": \"Élise\"", "\"subject\": \"Re: Hello\"", "\"charset\": \"us-ascii\"",
           "\"contentType\": {\"type\": 3, \"subtype\": 7, \"name\": \"multipart/alternative\"}",
           "\"partCount\": 2",
           "{\"type\": 2, \"subtype\": 2, \"name\": \"text/plain\", \"charset\": \"utf-8\"}",
           "{\"type\": 2, \"subtype\": 5, \"name\": \"text/html\", \"charset\": \"us-ascii\"}",
           "\"codePages\": [65001, 337]",
           "\"received\": [\n    \"from mx.example.com\\n\\tby here; Wed, 26 Jun 2002 21:42:49 +0200\"\n  ]",
           "\"bodyText\": \"Grüße\\r\\n\"",
       }) {
    EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n" << json.out;
  }
  auto text = Mail({"show", file_});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The text form pads each label to one column.
  EXPECT_NE(text.out.find("identity:        abc\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("from name:       Élise\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("body text:\nGrüße\r\n"), std::string::npos) << text.out;
}

TEST_F(MailToolTest, MessageTextsComeOutAsBytes) {
  auto identity = Mail({"identity", file_});
  // The unbracketed id still gives "abc", and roundtrip prints the bytes unchanged.
  EXPECT_EQ(identity.out, "abc\n");
  EXPECT_EQ(Mail({"roundtrip", file_}).out, kMessage);

  auto tagged = Mail({"tag", file_});
  ASSERT_EQ(tagged.exitCode, 0) << tagged.err;
  EXPECT_EQ(tagged.out, kTagged);
  WriteFile(hostPath("tagged.eml"), tagged.out);
  // Untagging the tagged output differs from kMessage in two places. The 19 bytes "Subject: Re:
  // Hello\n" gain a CR. The two LF bytes at the end of the header are replaced by the last field's
  // LF, the X-ZEL line and a CR LF blank line.
  auto untagged = Mail({"untag", hostPath("tagged.eml")});
  ASSERT_EQ(untagged.exitCode, 0) << untagged.err;
  std::string expected = kMessage;
  expected.replace(expected.find("Subject: Re: Hello\n"), 19, "Subject: Re: Hello\r\n");
  expected.replace(expected.find("\n\n--b"), 2, "\nX-ZEL: Marked by the user\r\n\r\n");
  EXPECT_EQ(untagged.out, expected);

  // --tag replaces the default tag in both the Subject and the X-ZELTag field.
  auto custom = Mail({"tag", file_, "--tag", "***"});
  EXPECT_NE(custom.out.find("Subject: *** Re: Hello\r\n"), std::string::npos) << custom.out;
  EXPECT_NE(custom.out.find("X-ZELTag: ***\r\n"), std::string::npos) << custom.out;

  // Through standard input too.
  auto piped = RunProgram("/bin/sh", {"-c", "\"$0\" identity - < \"$1\"", BinPath("zel-mail"), file_});
  // "-" reads the message from standard input. The shell passes the binary as $0 and the file as
  // $1.
  EXPECT_EQ(piped.out, "abc\n") << piped.err;
}

TEST_F(MailToolTest, ReportsHandOnTheMessageOrItsHeaderBlock) {
  auto spam = Mail({"report", file_, "--spam"});
  ASSERT_EQ(spam.exitCode, 0) << spam.err;
  // A spam report hands on the whole message unchanged.
  EXPECT_EQ(spam.out, kMessage);  // the summary added no field: it had all it reads
  auto ham = Mail({"report", file_, "--not-spam"});
  ASSERT_EQ(ham.exitCode, 0) << ham.err;
  std::string message = kMessage;
  // A not-spam report keeps the header block up to its last LF, then writes two CR LF pairs in
  // place of the body.
  EXPECT_EQ(ham.out, message.substr(0, message.find("\n\n") + 1) + "\r\n\r\n");

  // A message that lacks what the summary reads is reported with the empty fields it gained.
  WriteFile(hostPath("bare.eml"), "To: x@example.com\n\n\xe9t\xe9\n");
  // The fields that were missing are appended empty, in the order Message-Id, Date, From, Subject.
  // The spam report keeps the 8-bit body bytes, while the not-spam report drops them.
  EXPECT_EQ(Mail({"report", hostPath("bare.eml"), "--spam"}).out,
            "To: x@example.com\nMessage-Id: \r\nDate: \r\nFrom: \r\nSubject: \r\n\r\n\xe9t\xe9\n");
  EXPECT_EQ(Mail({"report", hostPath("bare.eml"), "--not-spam"}).out,
            "To: x@example.com\nMessage-Id: \r\nDate: \r\nFrom: \r\nSubject: \r\n\r\n\r\n");
}

TEST_F(MailToolTest, BadArgumentsAndUnreadableFilesFailOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{}, 2},
      {{"frobnicate", "x"}, 2},
      {{"show"}, 2},
      {{"show", "a", "b"}, 2},
      {{"tag", "FILE", "--json"}, 2},
      {{"show", "FILE", "--tag", "x"}, 2},
      {{"report", "FILE"}, 2},
      {{"report", "FILE", "--spam", "--not-spam"}, 2},
      {{"identity", "FILE", "--bogus"}, 2},
      {{"show", "MISSING"}, 1},
      {{"show", "FOLDER"}, 1},
      {{"identity", "EMPTY"}, 1},
      {{"identity", "-"}, 1},  // standard input is empty here
  };
  WriteFile(hostPath("empty.eml"), "");
  // The placeholders are swapped for paths here. FOLDER is the prefix directory itself, which
  // cannot be read as a message.
  for (const auto& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args)
      args.push_back(a == "FILE"      ? file_
                     : a == "MISSING" ? hostPath("missing.eml")
                     : a == "FOLDER"  ? prefix_
                     : a == "EMPTY"   ? hostPath("empty.eml")
                                      : a);
    auto r = Mail(args);
    SCOPED_TRACE(testing::PrintToString(c.args) + ": " + r.err);
    // Argument errors exit with 2 and unreadable input with 1. In each case nothing goes to
    // standard output, and exactly one line starting "zel-mail: " goes to standard error.
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind("zel-mail: ", 0), 0u);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  }
}

// The store's untagging: whatever stood before the tag goes, the rest is trimmed; without a
// tag field nothing changes.
TEST(MailEdits, UntagTrimsTheSubjectFromBehindTheTag) {
  // Here "Re: " is cut along with the tag, the trailing blank is trimmed, the Subject line gains
  // CR LF, and X-ZEL stays while X-ZELTag goes.
  std::string tagged = "Subject: Re: [SPAM] Hello \nX-ZELTag: [SPAM]\r\nX-ZEL: Marked by the user\r\n\r\nbody";
  EXPECT_EQ(zel::mail::Untag(tagged), "Subject: Hello\r\nX-ZEL: Marked by the user\r\n\r\nbody");
  std::string plain = "Subject: [SPAM] Hello\n\nbody";
  EXPECT_EQ(zel::mail::Untag(plain), plain);
}

// The message's own tag field goes, however its line is written; a body or an attached
// message that holds a tag line keeps it.
TEST(MailEdits, UntagCutsOnlyTheHeadersOwnTagField) {
  // The attached message carries its own Subject tag and X-ZELTag field, and its body repeats the
  // tag line; all of it must come back unchanged.
  const std::string attached =
      "--b\r\nContent-Type: message/rfc822\r\n\r\n"
      "Subject: [SPAM] inner\r\nX-ZELTag: [SPAM]\r\n\r\ninner X-ZELTag: [SPAM]\r\n\r\n--b--\r\n";
  // The four spellings are CR LF, bare LF, a lowercase name and no blank after the colon.
  for (std::string tagLine :
       {"X-ZELTag: [SPAM]\r\n", "X-ZELTag: [SPAM]\n", "x-zeltag: [SPAM]\r\n", "X-ZELTag:[SPAM]\r\n"}) {
    SCOPED_TRACE(tagLine);
    std::string header = "Content-Type: multipart/mixed; boundary=b\r\n";
    std::string tagged = "Subject: [SPAM] Hello\r\n" + header + tagLine + "\r\n" + attached;
    EXPECT_EQ(zel::mail::Untag(tagged), "Subject: Hello\r\n" + header + "\r\n" + attached);
  }
  // The tag line as the text's last line, without a line end.
  EXPECT_EQ(zel::mail::Untag("Subject: [SPAM] Hello\r\nX-ZELTag: [SPAM]"), "Subject: Hello\r\n\r\n");
}

// A tag setting with line breaks: they become blanks, so the tag stays on its lines and
// the fields behind it stay in the header block.
TEST(MailEdits, LineBreaksInTheTagBecomeBlanks) {
  // Each CR and LF in the tag becomes one blank, so "[SP\r\nAM]\n" turns into "[SP  AM] ". The
  // blank that joins the tag to the subject then gives two blanks before "Hello".
  std::string tagged = zel::mail::Tag("Subject: Hello\r\n\r\nbody", "[SP\r\nAM]\n");
  EXPECT_EQ(tagged, "Subject: [SP  AM]  Hello\r\nX-ZELTag: [SP  AM] \r\nX-ZEL: Marked by the user\r\n\r\nbody");
  // Untag finds the tag in its blanked form and strips it along with the blanks.
  EXPECT_EQ(zel::mail::Untag(tagged), "Subject: Hello\r\nX-ZEL: Marked by the user\r\n\r\nbody");
}

// Edits and reports hand on the whole message: a NUL byte is a byte like any other.
TEST(MailEdits, TextsKeepTheBytesBehindANul) {
  using namespace std::string_literals;
  const std::string header = "Message-ID: <a@b>\r\nFrom: c@d.e\r\nSubject: a\0b\r\n"s;
  const std::string body = "body\0after\r\n"s;
  const std::string message = header + "\r\n" + body;
  EXPECT_EQ(zel::mail::Roundtrip(message), message);
  std::string tagged = zel::mail::Tag(message, "[SPAM]");
  std::string taggedHeader = header;
  // The 10 bytes "Subject: a" stand just before the NUL, so the prefix goes in ahead of them and
  // the bytes after the NUL stay.
  taggedHeader.replace(taggedHeader.find("Subject: a"), 10, "Subject: [SPAM] a");
  const std::string mark = "X-ZEL: Marked by the user\r\n";
  EXPECT_EQ(tagged, taggedHeader + "X-ZELTag: [SPAM]\r\n" + mark + "\r\n" + body);
  // The subject "a\0b" is already trimmed and its line already ends in CR LF, so untagging gives
  // back the header bytes plus the mark.
  EXPECT_EQ(zel::mail::Untag(tagged), header + mark + "\r\n" + body);
  EXPECT_EQ(zel::mail::ReportBytes(message, zel::mail::ReportKind::kSpam), message);
  EXPECT_EQ(zel::mail::ReportBytes(message, zel::mail::ReportKind::kNotSpam), header + "\r\n\r\n");
}

TEST(MailEdits, AnEmptyTagOnlyTrimsTheSubject) {
  // The empty tag plus its joining blank gives "Subject:  Hello" with two blanks, and X-ZELTag is
  // written with an empty value.
  std::string tagged = zel::mail::Tag("Subject: Hello\n\nbody", "");
  EXPECT_EQ(tagged, "Subject:  Hello\r\nX-ZELTag: \r\nX-ZEL: Marked by the user\r\n\r\nbody");
  // Untag with an empty tag field trims the subject back to "Hello".
  EXPECT_EQ(zel::mail::Untag(tagged), "Subject: Hello\r\nX-ZEL: Marked by the user\r\n\r\nbody");
}

}  // namespace
