// The structured field bodies: which class a field name gets, and what each class reads
// from its text and writes back once changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DwMime.h"

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// Builds a node of type T from the text and parses it at once. The node comes back owned by a
// unique_ptr, so each case frees its own.
template <class T>
std::unique_ptr<T> Parsed(const char* text) {
  auto node = std::make_unique<T>(DwString(text));
  node->Parse();
  return node;
}

// FieldBodyFor picks the class from the whole field name in any case. Near misses such as 'Froms'
// and 'Fro', unknown names and the empty name all get the plain text class.
TEST(FieldBodyFor, ClassByFieldName) {
  struct {
    const char* name;
    int id;
  } cases[] = {
      {"To", kCidAddressList},         {"cc", kCidAddressList},        {"BCC", kCidAddressList},
      {"Reply-To", kCidAddressList},   {"Resent-To", kCidAddressList}, {"resent-cc", kCidAddressList},
      {"Resent-Bcc", kCidAddressList}, {"Resent-Reply-To", kCidAddressList},
      {"From", kCidMailboxList},       {"Resent-From", kCidMailboxList},
      {"Sender", kCidMailbox},         {"Resent-Sender", kCidMailbox}, {"Return-Path", kCidMailbox},
      {"Date", kCidDateTime},          {"Resent-Date", kCidDateTime},
      {"Message-ID", kCidMsgId},       {"Resent-Message-Id", kCidMsgId}, {"Content-ID", kCidMsgId},
      {"Content-Type", kCidMediaType}, {"content-transfer-encoding", kCidMechanism},
      {"Content-Disposition", kCidDispositionType}, {"RECEIVED", kCidStamp},
      {"Subject", kCidText},           {"X-ZEL", kCidText},            {"Froms", kCidText},
      {"Fro", kCidText},               {"", kCidText},
  };
  for (auto c : cases) {
    std::unique_ptr<DwFieldBody> body(DwField::FieldBodyFor(DwString(c.name), DwString("x"), nullptr));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->ClassId(), c.id) << c.name;
    // The body has not been parsed, so it still holds the given text as it is.
    EXPECT_EQ(Str(body->AsString()), "x");
  }
}

// Joins each parameter as attribute=value in stored order with ';' between them, so one comparison
// covers them all. Values appear without their quotes.
std::string Params(const DwMediaType& t) {
  std::string out;
  for (DWORD i = 0; i < t.NumParameters(); ++i) {
    if (!out.empty()) out += ";";
    out += Str(t.ParameterAt(i)->Attribute()) + "=" + Str(t.ParameterAt(i)->Value());
  }
  return out;
}

// Type numbers here are 2 for text, 3 for multipart, 4 for message and 5 for application; any
// other name gives 1, and a missing type or subtype gives 0. TypeStr and SubtypeStr keep their
// written case. Parameters lose their quotes and may hold ';' when quoted, and comments are
// skipped. Pairs lacking a name or a value are dropped, while repeated names are all kept. A pair
// with no ';' before it, or with an unterminated quote, is not read at all.
TEST(MediaType, Parses) {
  struct {
    const char* text;
    int type, subtype;
    const char* typeStr;
    const char* subtypeStr;
    const char* params;
    const char* boundary;
  } cases[] = {
      {"text/plain; charset=\"iso-8859-2\"", 2, 2, "text", "plain", "charset=iso-8859-2", ""},
      {"Multipart/Alternative;\r\n\tboundary=\"----=_NextPart_000\"", 3, 7, "Multipart", "Alternative",
       "boundary=----=_NextPart_000", "----=_NextPart_000"},
      {"multipart/mixed; BOUNDARY=abc; x=\"a;b\"", 3, 6, "multipart", "mixed", "BOUNDARY=abc;x=a;b", "abc"},
      {"TEXT/HTML", 2, 5, "TEXT", "HTML", "", ""},
      {"application/x-foo", 5, 1, "application", "x-foo", "", ""},
      {"message/rfc822-headers", 4, 21, "message", "rfc822-headers", "", ""},
      {"foo/bar", 1, 1, "foo", "bar", "", ""},
      {"text", 2, 0, "text", "", "", ""},
      {"", 0, 0, "", "", "", ""},
      {"text/plain (comment); (c) charset = us-ascii", 2, 2, "text", "plain", "charset=us-ascii", ""},
      {"text/plain; charset", 2, 2, "text", "plain", "", ""},
      {"text/plain; =x; a=; b=1", 2, 2, "text", "plain", "b=1", ""},
      {"text/plain; a; b=1", 2, 2, "text", "plain", "b=1", ""},  // a pair never reaches past ';'
      {"text/plain; a b=1", 2, 2, "text", "plain", "a=1", ""},
      {"text/plain charset=x", 2, 2, "text", "plain", "", ""},
      {"text/plain; a=1; a=2", 2, 2, "text", "plain", "a=1;a=2", ""},
      {"text/plain; name=\"unterminated", 2, 2, "text", "plain", "", ""},
  };
  for (auto c : cases) {
    auto t = Parsed<DwMediaType>(c.text);
    EXPECT_EQ(t->Type(), c.type) << c.text;
    EXPECT_EQ(t->Subtype(), c.subtype) << c.text;
    EXPECT_EQ(Str(t->TypeStr()), c.typeStr) << c.text;
    EXPECT_EQ(Str(t->SubtypeStr()), c.subtypeStr) << c.text;
    EXPECT_EQ(Params(*t), c.params) << c.text;
    EXPECT_EQ(Str(t->Boundary()), c.boundary) << c.text;
  }
}

// Number 0 names as the empty string. Numbers outside the named ranges, negative ones included,
// name as 'Unknown'.
TEST(MediaType, EnumTexts) {
  EXPECT_STREQ(DwMediaType::TypeEnumName(0), "");
  EXPECT_STREQ(DwMediaType::TypeEnumName(1), "Unknown");
  EXPECT_STREQ(DwMediaType::TypeEnumName(eTypeText), "Text");
  EXPECT_STREQ(DwMediaType::TypeEnumName(eTypeModel), "Model");
  EXPECT_STREQ(DwMediaType::TypeEnumName(10), "Unknown");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(eSubtypeHtml), "HTML");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(eSubtypeExternalBody), "External-body");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(eSubtypeOctetStream), "Octet-stream");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(eSubtypeJpeg), "jpeg");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(eSubtypeApplefile), "applefile");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(27), "Unknown");
  EXPECT_STREQ(DwMediaType::SubtypeEnumName(-1), "Unknown");
  // Every name reads back as its own number, in any case.
  for (int i = 2; i <= 9; ++i) {
    std::string name = DwMediaType::TypeEnumName(i);
    EXPECT_EQ(DwMediaType::TypeStrToEnum(name.data(), (DWORD)name.size()), i) << name;
  }
  for (int i = 2; i <= 26; ++i) {
    std::string name = DwMediaType::SubtypeEnumName(i);
    EXPECT_EQ(DwMediaType::SubtypeStrToEnum(name.data(), (DWORD)name.size()), i) << name;
  }
}

// Setting the subtype by number writes its enum name 'HTML', while the type keeps the text it was
// read with. FindParameter finds 'charset' when given 'CHARSET'. Values holding a space or '=' are
// written quoted, and SetBoundary appends a boundary parameter after the rest.
TEST(MediaType, AssemblesWhenChanged) {
  auto t = Parsed<DwMediaType>("text/plain; charset=us-ascii");
  t->SetSubtype(eSubtypeHtml);
  t->FindParameter("CHARSET")->SetValue(DwString("utf-8"));
  auto* p = new DwParameter();
  p->SetAttribute(DwString("name"));
  p->SetValue(DwString("my file.txt"));
  t->AddParameter(p);
  t->Assemble();
  EXPECT_EQ(Str(t->AsString()), "text/HTML; charset=utf-8; name=\"my file.txt\"");
  t->SetBoundary(DwString("b=1"));
  t->Assemble();
  EXPECT_EQ(Str(t->AsString()), "text/HTML; charset=utf-8; name=\"my file.txt\"; boundary=\"b=1\"");
}

// Names match whole and in any case: 7bit is 2, 8bit 3, binary 4, quoted-printable 5 and base64 6,
// and both uuencode spellings read as 1. A longer word, a prefix or a trailing comment gives 0.
TEST(Mechanism, Parses) {
  struct {
    const char* text;
    int cte;
  } cases[] = {
      {"", 0},          {"7bit", 2},   {"8BIT", 3},       {"Binary", 4},           {"base64", 6},
      {"BASE64", 6},    {"Quoted-Printable", 5},          {"x-uuencode", 1},       {"uuencode", 1},
      {"7bits", 0},     {"bogus", 0},  {"quoted", 0},     {"base64 (comment)", 0},
  };
  for (auto c : cases) EXPECT_EQ(Parsed<DwMechanism>(c.text)->AsEnum(), c.cte) << c.text;
  // A text that matches none of its candidates keeps the value from before.
  auto m = Parsed<DwMechanism>("base64");
  m->FromString(DwString("binaryx"));
  m->Parse();
  EXPECT_EQ(m->AsEnum(), eCteBase64);
  // Assemble writes the name in lower case, whatever case was read.
  m->FromEnum(eCteQuotedPrintable);
  m->Assemble();
  EXPECT_EQ(Str(m->AsString()), "quoted-printable");
}

// The disposition is 2 for inline, 3 for attachment, 1 for any other word and 0 for empty text.
// Matching ignores case and leading comments, but not extra letters. The filename keeps its own
// case and loses its quotes.
TEST(DispositionType, Parses) {
  struct {
    const char* text;
    int type;
    const char* filename;
  } cases[] = {
      {"inline", 2, ""},
      {"attachment; filename=\"a b.txt\"", 3, "a b.txt"},
      {"attachment;filename=x.zip", 3, "x.zip"},
      {"inLINE", 2, ""},
      {"info", 1, ""},
      {"attach", 1, ""},
      {"Attachment", 3, ""},
      {"INLINE", 2, ""},
      {"ATTACHMENT; filename=Y.PDF", 3, "Y.PDF"},
      {"(note) Inline", 2, ""},
      {"x-foo", 1, ""},
      {"Attachments", 1, ""},
      {"", 0, ""},
  };
  for (auto c : cases) {
    auto d = Parsed<DwDispositionType>(c.text);
    EXPECT_EQ(d->DispositionType(), c.type) << c.text;
    DwParameter* p = d->FindParameter("filename");
    EXPECT_EQ(p ? Str(p->Value()) : "", c.filename) << c.text;
  }
  auto d = Parsed<DwDispositionType>("inline; filename=a");
  // Changing the type rewrites it in lower case and keeps the parameters as they were.
  d->SetDispositionType(eDispTypeAttachment);
  d->Assemble();
  EXPECT_EQ(Str(d->AsString()), "attachment; filename=a");
}

// The id is read from the first '<', and text before it is skipped. Comments and spaces inside are
// dropped, while quotes and a bracketed domain are kept. A missing '@' leaves the domain empty,
// and an unterminated quote leaves both parts empty.
TEST(MsgId, Parses) {
  struct {
    const char* text;
    const char* local;
    const char* domain;
  } cases[] = {
      {"<abc.def@example.com>", "abc.def", "example.com"},
      {"  <\"quoted\"@[1.2.3.4]> (comment)", "\"quoted\"", "[1.2.3.4]"},
      {"<a (c) . b@ x . y>", "a.b", "x.y"},
      {"junk <id@host>", "id", "host"},
      {"abc@def", "", ""},  // no '<': nothing is read
      {"<abc>", "abc", ""},
      {"<abc@", "abc", ""},
      {"<\"open@x>", "", ""},
      {"", "", ""},
  };
  for (auto c : cases) {
    auto id = Parsed<DwMsgId>(c.text);
    EXPECT_EQ(Str(id->LocalPart()), c.local) << c.text;
    EXPECT_EQ(Str(id->Domain()), c.domain) << c.text;
  }
  auto id = Parsed<DwMsgId>("<1234.5678@mail.example.com>");
  // After parsing, the local part refers into the buffer of the parsed text instead of holding a
  // copy of its own.
  EXPECT_TRUE(id->LocalPart().SharesBufferWith(id->AsString()));
  id->SetLocalPart(DwString("new"));
  id->Assemble();
  EXPECT_EQ(Str(id->AsString()), "<new@mail.example.com>");
  // CreateDefault makes a new id; only its leading '<' and a non-empty local part are checked.
  id->CreateDefault();
  id->Assemble();
  EXPECT_EQ(Str(id->AsString()).front(), '<');
  EXPECT_FALSE(id->LocalPart().empty());
}

// The full name comes from the words before '<' or from a trailing comment, and it keeps its
// quotes. DecodedFullName decodes encoded words and drops the space between two adjacent ones;
// FullNameCharset reports the last charset seen. A folded quoted name keeps two spaces where the
// CR LF stood but has one in decoded form. A route is kept without its '<' and ':'. A mailbox is
// valid only with both a local part and a domain.
TEST(Mailbox, Parses) {
  struct {
    const char* text;
    const char* fullName;
    const char* decoded;
    const char* charset;
    const char* route;
    const char* local;
    const char* domain;
    bool valid;
  } cases[] = {
      {"John Doe <jdoe@example.com>", "John Doe", "John Doe", "", "", "jdoe", "example.com", true},
      {"\"Doe, John\" <jdoe@example.com>", "\"Doe, John\"", "\"Doe, John\"", "", "", "jdoe", "example.com", true},
      {"jdoe@example.com (John Doe)", "John Doe", "John Doe", "", "", "jdoe", "example.com", true},
      {"jdoe@example.com", "", "", "", "", "jdoe", "example.com", true},
      {"<jdoe@example.com>", "", "", "", "", "jdoe", "example.com", true},
      {"(only a comment) <a@b>", "only a comment", "only a comment", "", "", "a", "b", true},
      {"<@relay.net,@other.org:jdoe@example.com>", "", "", "", "@relay.net,@other.org", "jdoe", "example.com", true},
      {"first.last@sub.example.com", "", "", "", "", "first.last", "sub.example.com", true},
      {"\"odd local\"@example.com", "", "", "", "", "\"odd local\"", "example.com", true},
      {"postmaster@[10.0.0.1]", "", "", "", "", "postmaster", "[10.0.0.1]", true},
      {"undisclosed", "", "", "", "", "undisclosed", "", false},
      {"Name <>", "Name", "Name", "", "", "", "", false},
      {"=?iso-8859-1?Q?J=F6rg?= <j@x.de>", "=?iso-8859-1?Q?J=F6rg?=", "J\xF6rg", "iso-8859-1", "", "j", "x.de", true},
      {"=?us-ascii?Q?a?= =?utf-8?B?w6k=?= <x@y>", "=?us-ascii?Q?a?= =?utf-8?B?w6k=?=", "a\xC3\xA9", "utf-8", "", "x",
       "y", true},
      {"Plain =?UTF-8?Q?=C3=A9?= Name <x@y>", "Plain =?UTF-8?Q?=C3=A9?= Name", "Plain \xC3\xA9 Name", "UTF-8", "", "x",
       "y", true},
      {"\"multi\r\n line\" <a@b>", "\"multi  line\"", "\"multi line\"", "", "", "a", "b", true},
      {"\"unterminated <a@b>", "", "", "", "", "", "", false},
  };
  for (auto c : cases) {
    auto m = Parsed<DwMailbox>(c.text);
    EXPECT_EQ(Str(m->FullName()), c.fullName) << c.text;
    EXPECT_EQ(Str(m->DecodedFullName()), c.decoded) << c.text;
    EXPECT_EQ(Str(m->FullNameCharset()), c.charset) << c.text;
    EXPECT_EQ(Str(m->Route()), c.route) << c.text;
    EXPECT_EQ(Str(m->LocalPart()), c.local) << c.text;
    EXPECT_EQ(Str(m->Domain()), c.domain) << c.text;
    EXPECT_EQ(m->IsValid(), c.valid) << c.text;
  }
  auto m = Parsed<DwMailbox>("jdoe@example.com");
  // DecodedFullName follows SetFullName at once, before any Assemble. Assemble then writes the
  // name and puts the address, bare before, inside '<' and '>'.
  m->SetFullName(DwString("=?utf-8?Q?J=C3=B6rg?="));
  EXPECT_EQ(Str(m->DecodedFullName()), "J\xC3\xB6rg");
  m->Assemble();
  EXPECT_EQ(Str(m->AsString()), "=?utf-8?Q?J=C3=B6rg?= <jdoe@example.com>");
}

// Commas inside quotes or comments do not split, and empty entries are skipped. Each mailbox's
// parent is the list, and an index past the end throws DwBoundsException.
TEST(MailboxList, SplitsAtTopLevelCommas) {
  auto list = Parsed<DwMailboxList>("a@b, \"x, y\" <c@d>, , (comment, with comma) e@f,<g@h>");
  ASSERT_EQ(list->NumMailboxes(), 4u);
  const char* locals[] = {"a", "c", "e", "g"};
  for (DWORD i = 0; i < 4; ++i) {
    EXPECT_EQ(Str(list->MailboxAt(i)->LocalPart()), locals[i]);
    EXPECT_EQ(list->MailboxAt(i)->Parent(), list.get());
  }
  EXPECT_EQ(Str(list->MailboxAt(1)->FullName()), "\"x, y\"");
  EXPECT_THROW(list->MailboxAt(4), DwBoundsException);
  list->MailboxAt(0)->SetDomain(DwString("new.org"));
  // Assemble joins the entries with ', ', so the empty entry disappears and '<g@h>' gains a space
  // before it.
  list->Assemble();
  EXPECT_EQ(Str(list->AsString()), "a@new.org, \"x, y\" <c@d>, (comment, with comma) e@f, <g@h>");
  EXPECT_EQ(Parsed<DwMailboxList>("")->NumMailboxes(), 0u);
  EXPECT_EQ(Parsed<DwMailboxList>(" , ,")->NumMailboxes(), 0u);
}

// A group runs from 'name:' to its ';' and is one address of class kCidGroup, so its commas do not
// split the list. Each cast to DwGroup comes after a ClassId assert.
TEST(AddressList, KeepsGroupsWhole) {
  auto list = Parsed<DwAddressList>("a@b, Friends: c@d, \"E\" <e@f>;, g@h, undisclosed-recipients:;");
  ASSERT_EQ(list->NumAddresses(), 4u);
  EXPECT_EQ(list->AddressAt(0)->ClassId(), kCidMailbox);
  ASSERT_EQ(list->AddressAt(1)->ClassId(), kCidGroup);
  auto* group = (DwGroup*)list->AddressAt(1);
  EXPECT_EQ(Str(group->GroupName()), "Friends");
  ASSERT_EQ(group->MailboxList()->NumMailboxes(), 2u);
  EXPECT_EQ(Str(group->MailboxList()->MailboxAt(1)->Domain()), "f");
  EXPECT_TRUE(group->IsValid());
  EXPECT_EQ(Str(((DwMailbox*)list->AddressAt(2))->LocalPart()), "g");
  auto* empty = (DwGroup*)list->AddressAt(3);
  ASSERT_EQ(empty->ClassId(), kCidGroup);
  EXPECT_EQ(empty->MailboxList()->NumMailboxes(), 0u);
  group->MailboxList()->MailboxAt(0)->SetLocalPart(DwString("z"));
  // Only the changed mailbox is rewritten: the list reads back as its input with 'c' replaced by
  // 'z'.
  list->Assemble();
  EXPECT_EQ(Str(list->AsString()), "a@b, Friends: z@d, \"E\" <e@f>;, g@h, undisclosed-recipients:;");
  // Commas inside a route between '<' and '>' do not split the address either.
  auto route = Parsed<DwAddressList>("<@a,@b:c@d>, e@f");
  ASSERT_EQ(route->NumAddresses(), 2u);
  EXPECT_EQ(route->AddressAt(0)->ClassId(), kCidMailbox);
}

// Formats an encoded word as charset, encoding, encoded text and decoded text, and a plain word as
// just its text, with '|' between words.
std::string Words(const DwText& text) {
  std::string out;
  for (DWORD i = 0; i < text.NumEncodedWords(); ++i) {
    DwEncodedWord* w = text.EncodedWordAt(i);
    if (!out.empty()) out += "|";
    if (w->IsEncoded()) {
      out += Str(w->Charset()) + "," + w->EncodingType() + "," + Str(w->EncodedText()) + ",";
    }
    out += Str(w->DecodedText());
  }
  return out;
}

// A run of plain words is one entry, with its whitespace and folding collapsed to single spaces.
// An encoded word counts only where it starts a word, so 'x=?utf-8?Q?a?=' stays plain. Forms too
// short to split stay plain, an unknown encoding letter leaves the text as it is, and an empty
// encoded text decodes to nothing.
TEST(Text, SplitsWordsAndDecodesEncodedOnes) {
  struct {
    const char* text;
    const char* words;
    const char* decoded;
  } cases[] = {
      {"Hello   world\r\n\tagain", "Hello world again", "Hello world again"},
      {"=?utf-8?B?w6k=?= and =?iso-8859-1?q?caf=E9?=", "utf-8,B,w6k=,\xC3\xA9|and|iso-8859-1,q,caf=E9,caf\xE9",
       "\xC3\xA9 and caf\xE9"},
      // No space between two encoded words; '_' is a space in 'Q' words.
      {"=?a?Q?x_y?= =?b?Q?z?=", "a,Q,x_y,x y|b,Q,z,z", "x yz"},
      {"=?a?B?w6lwaWM?=", "a,B,w6lwaWM,\xC3\xA9pic", "\xC3\xA9pic"},  // base64 without padding
      {"=?abc?=", "=?abc?=", "=?abc?="},  // too short to be an encoded word
      {"=?noletter?=", "=?noletter?=", "=?noletter?="},
      {"=?cs?X?abc?=", "cs,X,abc,abc", "abc"},
      {"=?cs?Q?=", "cs,Q,,", ""},
      {"x=?utf-8?Q?a?=", "x=?utf-8?Q?a?=", "x=?utf-8?Q?a?="},
      {"", "", ""},
  };
  for (auto c : cases) {
    auto t = Parsed<DwText>(c.text);
    EXPECT_EQ(Words(*t), c.words) << c.text;
    DwString decoded, charset;
    // The static DecodeText gives the decoded text straight from the raw string.
    DwText::DecodeText(DwString(c.text), &decoded, &charset);
    EXPECT_EQ(Str(decoded), c.decoded) << c.text;
  }
  auto t = Parsed<DwText>("one  two =?utf-8?Q?=C3=A9?=");
  // SetPlain replaces the whole first entry, 'one  two'. Assemble writes one space before the
  // encoded word, which keeps its encoded form.
  t->EncodedWordAt(0)->SetPlain(DwString("three"));
  t->Assemble();
  EXPECT_EQ(Str(t->AsString()), "three =?utf-8?Q?=C3=A9?=");
}

// Each clause value runs from its keyword to the next one and keeps its comments, and the date
// follows the ';'. A missing clause reads as empty. A text with no clauses and no date leaves the
// date at its 1970 fallback.
TEST(Stamp, SplitsAReceivedLine) {
  auto s = Parsed<DwStamp>(
      "from mail.example.com (mail [1.2.3.4])\r\n\tby mx.example.org (Postfix) with ESMTP id ABC123\r\n\t"
      "for <u@example.org>; Thu, 22 Aug 2002 07:36:16 -0400 (EDT)");
  EXPECT_EQ(Str(s->From()), "mail.example.com (mail [1.2.3.4])");
  EXPECT_EQ(Str(s->By()), "mx.example.org (Postfix)");
  EXPECT_EQ(Str(s->With()), "ESMTP");
  EXPECT_EQ(Str(s->Id()), "ABC123");
  EXPECT_EQ(Str(s->For()), "<u@example.org>");
  EXPECT_EQ(Str(s->Via()), "");
  EXPECT_EQ(s->Date()->Year(), 2002);
  EXPECT_EQ(s->Date()->Zone(), -240);
  EXPECT_EQ(Str(s->Date()->ZoneName()), "EDT");
  auto bare = Parsed<DwStamp>("garbage without clauses");
  EXPECT_EQ(Str(bare->From()), "");
  EXPECT_EQ(bare->Date()->Year(), 1970);
}

}  // namespace
