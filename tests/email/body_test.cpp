// The readable text and the HTML text that the email object gathers from a message body.
#include <gtest/gtest.h>

#include "email_testing.h"

namespace {

using zel::testing::LoadEmail;
using zel::testing::Take;

// One part under boundary b: delimiter line, headers, the blank line, the body, then the CRLF that
// precedes the next delimiter.
std::string Part(const std::string& headers, const std::string& body) { return "--b\r\n" + headers + "\r\n" + body + "\r\n"; }

// Wraps parts as a top-level message with boundary b and the closing delimiter; the parts must use
// that same boundary, as Part does.
std::string Multipart(const std::string& subtype, const std::string& parts) {
  return "Content-Type: multipart/" + subtype + "; boundary=b\r\n\r\n" + parts + "--b--\r\n";
}

TEST(EmailBody, TextAndHtmlOfMessages) {
  std::string alternative = Multipart("alternative", Part("Content-Type: text/plain\r\n", "plain") +
                                                         Part("Content-Type: text/html\r\n", "<p>html</p>"));
  // text and html are std::nullopt where the message is expected to give no such body at all.
  struct Case {
    // Worked nested case: the inner text part gives A, and since the inner HTML part contributes
    // after it, A\r\n; B follows the whole inner multipart, so one more \r\n comes before B, and
    // the HTML gets \r\n because B contributes after it.
    const char* what;
    std::string message;
    std::optional<std::u16string> text, html;
  } cases[] = {
      // The separator follows every contributing part but the last, whatever later parts give.
      {"alternative", alternative, u"plain\r\n", u"<p>html</p>"},
      {"inline and attached text are no body text",
       Multipart("mixed", Part("Content-Type: text/plain\r\nContent-Disposition: inline\r\n", "inline") +
                              Part("Content-Type: text/plain\r\nContent-Disposition: attachment\r\n", "file") +
                              Part("Content-Type: text/plain\r\nContent-Disposition: ATTACHMENT\r\n", "upper") +
                              Part("Content-Type: text/plain\r\nContent-Disposition: Inline\r\n", "Inline") +
                              Part("Content-Type: text/plain\r\n", "read me") +
                              Part("Content-Type: text/html\r\nContent-Disposition: inline\r\n", "<i>x</i>")),
       u"read me\r\n", u"<i>x</i>"},
      {"transfer encodings and charsets",
       Multipart("mixed", Part("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
                               "R3LDvMOfZQ==") +
                              Part("Content-Type: text/plain; charset=\"ISO-8859-1\"\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n",
                                   "Caf=E9 =\r\nau lait")),
       u"Grüße\r\nCafé au lait", std::nullopt},
      {"nested multiparts",
       Multipart("mixed", "--b\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
                          "--inner\r\nContent-Type: text/plain\r\n\r\nA\r\n"
                          "--inner\r\nContent-Type: text/html\r\n\r\n<b>A</b>\r\n--inner--\r\n\r\n" +
                              Part("Content-Type: text/plain\r\n", "B")),
       u"A\r\n\r\nB", u"<b>A</b>\r\n"},
      {"parts without Content-Type and of other types add nothing",
       Multipart("mixed", Part("X-Nothing: here\r\n", "untyped") +
                              Part("Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n", "R0lG")),
       std::nullopt, std::nullopt},
      {"a body without Content-Type is taken undecoded in the message's charset",
       "Subject: s\r\n\r\nbody\twith =3D and \xe9", u"body with =3D and  ", std::nullopt},
      {"a single HTML body", "Content-Type: text/html; charset=utf-8\r\n\r\n<b>\xc3\xa9</b>", std::nullopt,
       u"<b>é</b>"},
      {"a single plain body", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nYWJj\r\n",
       u"abc", std::nullopt},
      {"an embedded plain message",
       "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "inner \xc3\xa9",
       u"inner é", std::nullopt},
      {"an embedded HTML message",
       "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\nContent-Type: text/html\r\n\r\n<i>in</i>",
       std::nullopt, u"<i>in</i>"},
      {"an embedded message without Content-Type",
       "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner", std::nullopt, std::nullopt},
  };
  // SCOPED_TRACE puts the case's description into any failure message from this iteration.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto email = LoadEmail(c.message);
    EXPECT_EQ(Take(email->GetBodyText()), c.text);
    EXPECT_EQ(Take(email->GetBodyHtml()), c.html);
    // Reading the body changes nothing in the message.
    EXPECT_EQ(std::string(email->GetRawMessage()), c.message);
  }
}

TEST(EmailBody, PartsTakeTheMessagesCharsetUnlessTheyNameTheirOwn) {
  // The top-level Content-Type names windows-1251; the first part names no charset and is read in
  // it, the second names iso-8859-7, and the two texts are joined by \r\n.
  auto email = LoadEmail("Content-Type: multipart/mixed; boundary=b; charset=windows-1251\r\n\r\n" +
                         Part("Content-Type: text/plain\r\n", "\xcf\xf0\xe8") +
                         Part("Content-Type: text/plain; charset=iso-8859-7\r\n", "\xe1") + "--b--\r\n");
  EXPECT_EQ(Take(email->GetBodyText()), u"При\r\nα");
}

}  // namespace
