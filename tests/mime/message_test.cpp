// The message tree: splitting header block and body, fields, lookup and get-or-create,
// assembling only what changed, multipart bodies and embedded messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DwMime.h"

namespace {

// Copies by data pointer and length rather than through c_str(), so substrings that share a buffer
// and have no NUL at their end come out with exactly their own bytes.
std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// Passes the length explicitly so that any byte of the text, a NUL too, reaches the parser. The
// returned tree is owned by the caller and already parsed.
std::unique_ptr<DwMessage> Parse(const std::string& text) {
  auto msg = std::make_unique<DwMessage>(DwString(text.data(), (DWORD)text.size()));
  msg->Parse();
  return msg;
}

// Assemble() must run first: AsString() gives the text the node holds, and a change made through
// the tree only reaches that text once it is assembled.
std::string Assembled(DwMessage& msg) {
  msg.Assemble();
  return Str(msg.AsString());
}

// The header block ends at the first blank line, and that one line belongs to neither part. A
// first line without a colon means there is no header block, so the whole text is body. A later
// line that has no colon and is not a fold ends the block without any line being dropped.
TEST(EntitySplit, HeaderBlockAndBody) {
  struct {
    const char* text;
    const char* headers;
    const char* body;
  } cases[] = {
      {"Subject: hi\n\nbody\n", "Subject: hi\n", "body\n"},
      {"Subject: hi\r\n\r\nbody\r\n", "Subject: hi\r\n", "body\r\n"},
      {"A: 1\nB: 2\n\nx", "A: 1\nB: 2\n", "x"},
      {"no colon here\nA: 1\n\nbody", "", "no colon here\nA: 1\n\nbody"},
      {"A: 1\n\tfolded\n\nbody", "A: 1\n\tfolded\n", "body"},
      {"A: 1\n folded\nB: 2\n\nbody", "A: 1\n folded\nB: 2\n", "body"},
      {"A: 1\nnot a header\nmore\n", "A: 1\n", "not a header\nmore\n"},
      {"A: 1\nB: 2", "A: 1\nB: 2", ""},  // ends inside the header block
      {"A: 1\n", "A: 1\n", ""},
      {"\nbody", "", "body"},
      {"\r\nbody", "", "body"},
      {"", "", ""},
      {"A: 1\r\r\nB: 2\n\nbody", "A: 1\r\r\nB: 2\n", "body"},  // a lone CR is data
      {"A: 1\n\r\n", "A: 1\n", ""},
      {"A: 1\n\rX\n", "A: 1\n", "\rX\n"},  // CR not followed by LF: a line without colon
      {"A: 1\n\n\nbody", "A: 1\n", "\nbody"},  // only one blank line is dropped
  };
  for (auto c : cases) {
    DwString headers, body;
    // Example: in "A: 1\n\n\nbody" the first "\n" after the field is the separator, so the headers
    // are "A: 1\n" and the body keeps the second blank line as "\nbody".
    DwEntity::SplitHeaderAndBody(DwString(c.text), &headers, &body);
    EXPECT_EQ(Str(headers), c.headers) << c.text;
    EXPECT_EQ(Str(body), c.body) << c.text;
  }
}

// The name loses the blanks before its colon, and the value loses leading and trailing blanks but
// keeps an inner fold. AsString() still gives the raw line with its line end. " cont" after a
// field is a fold, so there are four fields.
TEST(Headers, FieldsKeepFoldsAndTrimTheirValues) {
  auto msg = Parse(
      "Subject : \t hello world  \r\n"
      "X-Long: first\r\n\tsecond \r\n"
      "Empty:\r\n"
      "NoColon-after-fold: a\n"
      " cont\n"
      "\n");
  DwHeaders* h = msg->Headers();
  ASSERT_EQ(h->NumFields(), 4u);
  EXPECT_EQ(Str(h->FieldAt(0)->FieldNameStr()), "Subject");
  EXPECT_EQ(Str(h->FieldAt(0)->FieldBodyStr()), "hello world");
  EXPECT_EQ(Str(h->FieldAt(0)->AsString()), "Subject : \t hello world  \r\n");
  EXPECT_EQ(Str(h->FieldAt(1)->FieldBodyStr()), "first\r\n\tsecond");
  EXPECT_EQ(Str(h->FieldAt(2)->FieldBodyStr()), "");
  EXPECT_EQ(Str(h->FieldAt(3)->FieldBodyStr()), "a\n cont");
  // FieldAt() checks its index against NumFields(); 4 is one past the end. The catch below takes
  // the base DwException, so a bounds error is also a DwException.
  EXPECT_THROW(h->FieldAt(4), DwBoundsException);
  try {
    h->FieldAt(99);
  } catch (const DwException& e) {
    EXPECT_STREQ(e.what(), "Bounds error");
  }
  EXPECT_STREQ(DwException().what(), "Unspecified error");
}

// The last field's value runs to the end of the text, and the body is then empty.
TEST(Headers, LastFieldWithoutLineEndKeepsItsValue) {
  auto msg = Parse("From: a@b.c\nSubject: the end");
  DwField* f = msg->Headers()->FindField("subject");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Str(f->FieldBodyStr()), "the end");
  EXPECT_EQ(Str(msg->Body()->AsString()), "");
}

// Names compare without case and only as whole names. Of two "Received" fields the first one is
// returned.
TEST(Headers, FindFieldIsCaseInsensitiveAndTakesTheFirst) {
  auto msg = Parse("Received: one\nreceived: two\nX-A: 1\n\n");
  DwHeaders* h = msg->Headers();
  ASSERT_NE(h->FindField("RECEIVED"), nullptr);
  EXPECT_EQ(Str(h->FindField("RECEIVED")->FieldBodyStr()), "one");
  EXPECT_EQ(h->FindField("Received-X"), nullptr);
  EXPECT_EQ(h->FindField("X-"), nullptr);  // whole names only
  EXPECT_FALSE(h->HasContentType());
}

// No Content-Type is given, so the body is plain text and the "--not a boundary" line is only
// data. An unchanged tree gives back every byte, mixed LF and CR LF included.
TEST(Assemble, UntouchedMessageKeepsItsBytes) {
  const std::string text =
      "From: a@b\nTo: c@d\r\nSubject: =?utf-8?B?w6k=?=\n  folded\n\nbody\n\n--not a boundary\n";
  auto msg = Parse(text);
  EXPECT_EQ(Assembled(*msg), text);
  EXPECT_FALSE(msg->IsModified());
  // Reading through the accessors of existing fields changes nothing.
  ASSERT_NE(msg->Headers()->Subject(), nullptr);
  // Subject() and From() parse the bodies of existing fields, but this sets no modified flag, so
  // the second assembly is still byte for byte the same.
  ASSERT_NE(msg->Headers()->From(), nullptr);
  EXPECT_EQ(Assembled(*msg), text);
}

// Only the changed field is written again, as "Name: value\r\n". The other lines, the body and its
// bytes stay as parsed, while the separator line is written as CR LF. Assembling clears the flags.
TEST(Assemble, ChangedFieldIsTheOnlyRewrittenLine) {
  auto msg = Parse("From: a@b\nSubject:  old\n   value\nX-Other: keep  \n\nbody\n");
  DwField* subject = msg->Headers()->FindField("Subject");
  subject->SetFieldBodyStr(DwString("new"));
  EXPECT_TRUE(subject->IsModified());
  EXPECT_TRUE(msg->IsModified());
  EXPECT_FALSE(msg->Body()->IsModified());
  // The folded "Subject:  old\n   value" becomes the single line "Subject: new\r\n", and the blank
  // line before the body becomes "\r\n".
  EXPECT_EQ(Assembled(*msg), "From: a@b\nSubject: new\r\nX-Other: keep  \n\r\nbody\n");
  EXPECT_FALSE(msg->IsModified());
  EXPECT_FALSE(subject->IsModified());
}

// Subject() is get-or-create: a missing field is appended with an empty body. That marks the
// header block modified, so the assembled text gains "Subject: \r\n".
TEST(Assemble, ReadingAMissingSubjectAddsAnEmptyField) {
  auto msg = Parse("From: a@b\n\nbody");
  DwText* subject = msg->Headers()->Subject();
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->NumEncodedWords(), 0u);
  EXPECT_EQ(Assembled(*msg), "From: a@b\nSubject: \r\n\r\nbody");
  // The second read finds the field that the first one added.
  EXPECT_EQ(msg->Headers()->Subject(), subject);
  EXPECT_EQ(msg->Headers()->NumFields(), 2u);
}

// The value set as text, with no parsed body behind it, must be what get-or-create parses. The old
// "old" must not come back.
TEST(Assemble, GetOrCreateKeepsATextSetWithoutParsedBody) {
  auto msg = Parse("Subject: old\n\n");
  msg->Headers()->FindField("Subject")->SetFieldBodyStr(DwString("kept value"));
  DwText* subject = msg->Headers()->Subject();
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(Str(subject->AsString()), "kept value");
  EXPECT_EQ(Assembled(*msg), "Subject: kept value\r\n\r\n");
}

// A message that ends inside its header block: an appended field must start a line of its
// own instead of running on behind the last one.
TEST(Assemble, FieldAppendedBehindAnUnendedLastLineStartsItsOwnLine) {
  // Both texts end inside their last header line. Assembly puts a CR LF after that line before the
  // added field, then the CR LF separator. A parse of the result must give the same field count
  // and values.
  for (std::string text : {"Subject: tag me", "From: a@b\r\nSubject: tag me"}) {
    auto msg = Parse(text);
    msg->Headers()->AddField("X-ZEL", DwString("Marked by the user"));
    std::string out = Assembled(*msg);
    EXPECT_EQ(out, text + "\r\nX-ZEL: Marked by the user\r\n\r\n");
    auto again = Parse(out);
    ASSERT_EQ(again->Headers()->NumFields(), msg->Headers()->NumFields());
    EXPECT_EQ(Str(again->Headers()->FindField("Subject")->FieldBodyStr()), "tag me");
    EXPECT_EQ(Str(again->Headers()->FindField("X-ZEL")->FieldBodyStr()), "Marked by the user");
  }
  // The same for a body set behind such a header block.
  auto msg = Parse("Subject: s");
  // A new body behind an unended header block also gets "\r\n\r\n" in front of it, so "X: not a
  // header" is not read as a field.
  msg->Body()->FromString(DwString("X: not a header"));
  EXPECT_EQ(Assembled(*msg), "Subject: s\r\n\r\nX: not a header");
}

// The fields of a tree, name and body, as a parse of its assembled text must give them back.
std::vector<std::string> Fields(const DwHeaders& headers) {
  std::vector<std::string> fields;
  for (DWORD i = 0; i < headers.NumFields(); ++i) {
    const DwField& f = *headers.FieldAt(i);
    // Name and body joined by '|' give one comparable string per field.
    fields.push_back(Str(f.FieldNameStr()) + "|" + Str(f.FieldBodyStr()));
  }
  return fields;
}

// A text that ends inside a header line without colon (the line is then a field of the
// header block): whatever is written behind it stays in the header block, that line too.
TEST(Assemble, ALastLineWithoutColonKeepsWhatFollowsInTheHeader) {
  // Each expected text shows a colon-less last line written back with ":" added, so that a new
  // parse reads it as a field and not as the start of a body. The folded case needs no colon,
  // because " folded" continues the Subject field.
  struct {
    const char* text;
    const char* assembled;
  } cases[] = {
      {"Subject: hi\nshort body", "Subject: hi\nshort body:\r\nX-ZELTag: [SPAM]\r\n\r\n"},
      {"short", "short:\r\nX-ZELTag: [SPAM]\r\n\r\n"},
      {"Subject: hi\n folded", "Subject: hi\n folded\r\nX-ZELTag: [SPAM]\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto msg = Parse(c.text);
    msg->Headers()->AddField("X-ZELTag", DwString("[SPAM]"));
    std::string out = Assembled(*msg);
    EXPECT_EQ(out, c.assembled);
    auto again = Parse(out);
    // Compares the name|body list of the reparsed text with that of the tree that was written.
    EXPECT_EQ(Fields(*again->Headers()), Fields(*msg->Headers()));
    EXPECT_EQ(Str(again->Body()->AsString()), "");
  }
  // A new body behind such a header block leaves that line in the header too.
  auto msg = Parse("Subject: hi\nshort body");
  // The line "short body" stays a field of the header block, and the new body follows the
  // separator.
  msg->Body()->FromString(DwString("new body\r\n"));
  auto again = Parse(Assembled(*msg));
  EXPECT_EQ(Fields(*again->Headers()), Fields(*msg->Headers()));
  EXPECT_EQ(Str(again->Body()->AsString()), "new body\r\n");
}

// A value with line breaks is written folded: a line break never ends the header block or
// starts a line of the body.
TEST(Assemble, LineBreaksInAValueAreFolded) {
  // Each line break in the value is followed by a blank in the output: "a\nb\r\n\r\nc\n" becomes
  // "a\n b\r\n \r\n c\n " before the CR LF. No line of it is empty, so the block does not end
  // early, and the reparse finds two fields and the body "body".
  auto msg = Parse("Subject: s\n\nbody");
  msg->Headers()->FindField("Subject")->SetFieldBodyStr(DwString("a\nb\r\n\r\nc\n"));
  msg->Headers()->AddField("X-ZEL", DwString("Marked by the user"));
  std::string out = Assembled(*msg);
  EXPECT_EQ(out, "Subject: a\n b\r\n \r\n c\n \r\nX-ZEL: Marked by the user\r\n\r\nbody");
  auto again = Parse(out);
  ASSERT_EQ(again->Headers()->NumFields(), 2u);
  EXPECT_EQ(Str(again->Headers()->FieldAt(1)->FieldBodyStr()), "Marked by the user");
  EXPECT_EQ(Str(again->Body()->AsString()), "body");
}

// Added fields follow the last existing field in call order and end in CR LF. The existing lines
// keep their LF.
TEST(Assemble, AddedFieldsGoToTheEndOfTheBlock) {
  auto msg = Parse("From: a@b\nSubject: s\n\nbody\n");
  msg->Headers()->AddField("X-ZELTag", DwString("[SPAM]"));
  msg->Headers()->AddField("X-ZEL", DwString("Marked by the user"));
  EXPECT_EQ(Assembled(*msg), "From: a@b\nSubject: s\nX-ZELTag: [SPAM]\r\nX-ZEL: Marked by the user\r\n\r\nbody\n");
}

// The first line has no colon, so the message has no fields. Adding one puts a header block and a
// CR LF separator in front of the unchanged body.
TEST(Assemble, MessageWithoutHeadersGetsTheSeparator) {
  auto msg = Parse("just text\n");
  EXPECT_EQ(msg->Headers()->NumFields(), 0u);
  msg->Headers()->AddField("A", DwString("1"));
  EXPECT_EQ(Assembled(*msg), "A: 1\r\n\r\njust text\n");
}

// FromString() replaces the field's text without setting its own flag, but its parents count as
// modified. Assembly writes that text as given, its LF included.
TEST(Tree, ModifiedFlagsAndFromString) {
  auto msg = Parse("A: 1\nB: 2\n\nbody");
  DwField* b = msg->Headers()->FieldAt(1);
  b->FromString(DwString("B: replaced\n"));
  EXPECT_FALSE(b->IsModified());
  EXPECT_TRUE(msg->Headers()->IsModified());
  EXPECT_TRUE(msg->IsModified());
  EXPECT_EQ(Assembled(*msg), "A: 1\nB: replaced\n\r\nbody");
  // Its parts are what it was parsed from until it is parsed again.
  EXPECT_EQ(Str(b->FieldBodyStr()), "2");
  b->Parse();
  EXPECT_EQ(Str(b->FieldBodyStr()), "replaced");

  // The copy is a separate tree: its root has no parent, each node's parent is a node of the copy,
  // and editing the copy leaves the original's value unchanged.
  DwMessage copy(*msg);
  EXPECT_EQ(copy.Parent(), nullptr);
  EXPECT_EQ(copy.Headers()->Parent(), &copy);
  EXPECT_EQ(copy.Headers()->FieldAt(0)->Parent(), copy.Headers());
  copy.Headers()->FieldAt(0)->SetFieldBodyStr(DwString("changed"));
  EXPECT_EQ(Str(msg->Headers()->FieldAt(0)->FieldBodyStr()), "1");
}

// Every node kind reports its own id and name, and the Content-Type field's body is a DwMediaType.
TEST(Tree, ClassIdsAndNames) {
  DwMessage msg(DwString("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nx\n--b--\n"));
  msg.Parse();
  EXPECT_EQ(msg.Marker(), 0x22222222u);
  struct {
    const DwMessageComponent* node;
    int id;
    const char* name;
  } cases[] = {
      {&msg, kCidMessage, "DwMessage"},
      {msg.Headers(), kCidHeaders, "DwHeaders"},
      {msg.Body(), kCidBody, "DwBody"},
      {msg.Headers()->FieldAt(0), kCidField, "DwField"},
      {msg.Headers()->FieldAt(0)->FieldBody(), kCidMediaType, "DwMediaType"},
      {msg.Body()->BodyPartAt(0), kCidBodyPart, "DwBodyPart"},
  };
  for (auto c : cases) {
    EXPECT_EQ(c.node->ClassId(), c.id);
    EXPECT_STREQ(c.node->ClassName(), c.name);
    // Clone() returns a new node of the same kind with the same text; the unique_ptr frees it.
    std::unique_ptr<DwMessageComponent> clone(c.node->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ClassId(), c.id);
    EXPECT_EQ(Str(clone->AsString()), Str(c.node->AsString()));
  }
}

// The delimiter rule of multipart bodies, one case per row: the body text (boundary "b")
// and the expected preamble | parts | epilogue.
TEST(Multipart, CutsAtDelimiters) {
  // The expected value is preamble|part|...|epilogue. A delimiter is "--b" at the start of a line,
  // followed by nothing but SP or CR up to its LF; "--b--" closes. The line break in front of a
  // delimiter belongs to it. So "pre\n--b\n..." gives the preamble "pre" and the part "A:
  // 1\n\npart one" with no trailing LF. A part that starts with a blank line has an empty header
  // block.
  struct {
    const char* body;
    const char* expected;
  } cases[] = {
      {"pre\n--b\nA: 1\n\npart one\n--b\n\npart two\n--b--\nepi\n", "pre|A: 1\n\npart one|\npart two|epi\n"},
      {"--b\r\n\r\none\r\n--b--\r\n", "|\r\none|"},
      {"--b  \r\n\r\none\n--b-- \nafter", "|\r\none|after"},  // blanks after the boundary
      {"--bx\n\nnot\n--b\n\none\n--b--", "--bx\n\nnot|\none|"},  // boundary + other text: no delimiter
      {"--b--x\n--b\n\none\n--b--\n", "--b--x|\none|"},
      {"no delimiter at all\n", "no delimiter at all\n|"},
      {"--b\n\nunclosed part\n", "|\nunclosed part\n|"},
      {"--b\n--b\n\nx\n--b--\n", "||\nx|"},  // an empty part
      {" --b\n\nindented\n", " --b\n\nindented\n|"},
      {"--b\t\n\nx\n--b--\n", "--b\t\n\nx|"},  // only SP and CR may follow
  };
  for (auto c : cases) {
    // The boundary is quoted in the parameter. Every row must also assemble back to this exact
    // text.
    std::string text = std::string("Content-Type: multipart/mixed; boundary=\"b\"\n\n") + c.body;
    auto msg = Parse(text);
    DwBody* body = msg->Body();
    std::string got = Str(body->Preamble());
    for (DWORD i = 0; i < body->NumBodyParts(); ++i) got += "|" + Str(body->BodyPartAt(i)->AsString());
    got += "|" + Str(body->Epilogue());
    EXPECT_EQ(got, c.expected) << c.body;
    EXPECT_EQ(Assembled(*msg), text);
  }
}

TEST(Multipart, PartsAreEntitiesAndNest) {
  auto msg = Parse(
      "Content-Type: multipart/mixed; boundary=outer\n\n"
      "--outer\n"
      "Content-Type: multipart/alternative; boundary=inner\n\n"
      "--inner\nContent-Type: text/plain\n\nplain\n"
      "--inner\nContent-Type: text/html\n\n<p>html</p>\n"
      "--inner--\n"
      "--outer\n"
      "Content-Type: message/rfc822\n\n"
      "Subject: inside\n\nembedded body\n"
      "--outer--\n");
  DwBody* body = msg->Body();
  ASSERT_EQ(body->NumBodyParts(), 2u);
  DwBodyPart* alt = body->BodyPartAt(0);
  EXPECT_EQ(alt->Headers()->ContentType()->Subtype(), eSubtypeAlternative);
  ASSERT_EQ(alt->Body()->NumBodyParts(), 2u);
  EXPECT_EQ(alt->Body()->BodyPartAt(1)->Headers()->ContentType()->Subtype(), eSubtypeHtml);
  EXPECT_EQ(Str(alt->Body()->BodyPartAt(1)->Body()->AsString()), "<p>html</p>");
  // The inner multipart body sits one part deep, inside the outer body.
  EXPECT_EQ(alt->Body()->NestingLevel(), 1);
  // For a message/rfc822 part, Message() gives the embedded message, parsed from the part's body.
  DwMessage* embedded = body->BodyPartAt(1)->Body()->Message();
  ASSERT_NE(embedded, nullptr);
  EXPECT_EQ(Str(embedded->Headers()->FindField("subject")->FieldBodyStr()), "inside");
  EXPECT_EQ(Str(embedded->Body()->AsString()), "embedded body");

  // A change deep inside rewrites the enclosing bodies with CR LF delimiter lines.
  embedded->Headers()->FindField("Subject")->SetFieldBodyStr(DwString("changed"));
  // The changed embedded message is written again, and so are the bodies around it, with CR LF
  // delimiter lines, as the searched substring shows.
  std::string out = Assembled(*msg);
  EXPECT_NE(out.find("Subject: changed\r\n\r\nembedded body\r\n--outer--\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Subject: inside"), std::string::npos);
  auto again = Parse(out);
  ASSERT_EQ(again->Body()->NumBodyParts(), 2u);
  EXPECT_EQ(again->Body()->BodyPartAt(0)->Body()->NumBodyParts(), 2u);
  EXPECT_EQ(Str(again->Body()->BodyPartAt(1)->Body()->Message()->Body()->AsString()), "embedded body");
}

// The Content-Type has no boundary parameter and the body has no parts. After a part is added,
// assembly must make a boundary and write it into the Content-Type field, or the reparse below
// would find no part.
TEST(Multipart, BodyBuiltFromScratchGetsABoundary) {
  auto msg = Parse("Content-Type: multipart/mixed\n\n");
  DwBody* body = msg->Body();
  EXPECT_EQ(body->NumBodyParts(), 0u);
  // The part is created from text with no parent and then parsed, so that its body is "hello".
  body->AddBodyPart(DwBodyPart::NewBodyPart(DwString("Content-Type: text/plain\r\n\r\nhello"), nullptr));
  body->BodyPartAt(0)->Parse();
  body->SetPreamble(DwString("This is a multi-part message."));
  std::string out = Assembled(*msg);
  DwString boundary = msg->Headers()->ContentType()->Boundary();
  ASSERT_EQ(boundary.length(), 45u) << out;
  EXPECT_EQ(Str(boundary).substr(0, 25), "------------Boundary-00=_");
  auto again = Parse(out);
  ASSERT_EQ(again->Body()->NumBodyParts(), 1u);
  EXPECT_EQ(Str(again->Body()->BodyPartAt(0)->Body()->AsString()), "hello");
  EXPECT_EQ(Str(again->Body()->Preamble()), "This is a multi-part message.");
}

TEST(Multipart, BoundaryTextFollowsItsInputs) {
  // Worked example: 36 * 36 + 35 is the base-36 digits 1, 0, 35. Written least significant first
  // and padded to four, they are "Z010". The first argument 3 is written as "03".
  DwString b = DwMediaType::MakeBoundary(3, 36 * 36 + 35, 0);
  std::string s = Str(b);
  ASSERT_EQ(s.size(), 45u);
  EXPECT_EQ(s.substr(0, 29), "------------Boundary-03=_Z010");  // seconds, least significant digit first
  EXPECT_EQ(s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 29), std::string::npos);
  EXPECT_EQ(Str(DwMediaType::MakeBoundary(3, 36 * 36 + 35, 0)), s);
  // The same inputs always give the same text, and a change in the third argument changes it.
  EXPECT_NE(Str(DwMediaType::MakeBoundary(3, 36 * 36 + 35, 1)), s);
}

// Each of the 300 levels opens one part of a new multipart and never closes it. Parsing makes
// parts only down to DW_MAX_NESTING levels, the deeper text stays unparsed, and the untouched tree
// still assembles to the input.
TEST(Multipart, DeepNestingStopsParsing) {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    std::string b = "b" + std::to_string(i);
    text += "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n";
  }
  text += "\nleaf\n";
  auto msg = Parse(text);
  int iDepth = 0;
  // Follows the first part of each level and stops at the first body that has no parts.
  for (DwEntity* e = msg.get(); e->Body()->NumBodyParts() > 0; e = e->Body()->BodyPartAt(0)) ++iDepth;
  EXPECT_EQ(iDepth, DW_MAX_NESTING);
  EXPECT_EQ(Assembled(*msg), text);
  std::string messages;
  // Nested message/rfc822 bodies, 300 deep, must also come back unchanged.
  for (int i = 0; i < 300; ++i) messages += "Content-Type: message/rfc822\n\n";
  auto nested = Parse(messages);
  EXPECT_EQ(Assembled(*nested), messages);
}

}  // namespace
