// The bound on the memory that parsing spends on nodes: a message built to make a node of
// every few bytes (empty parts, empty fields, one-letter addresses, parameters, encoded
// words) costs at most ten times its size, and what the parser makes no nodes for stays
// as text that is written back as it came.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DwMime.h"
#include "testing.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ASAN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ASAN_ALLOCATOR 1
#endif
#endif
#ifdef ZEL_ASAN_ALLOCATOR
// The sanitizer's allocator keeps its own count (its runtime exports it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// Bytes allocated and not yet freed by the whole process.
size_t AllocatedBytes() {
#ifdef ZEL_ASAN_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Reads every parsed body of every field, as the email object and the fuzz target may.
void ReadAll(const DwEntity& e) {
  const DwHeaders& h = *e.Headers();
  for (DWORD i = 0; i < h.NumFields(); ++i) h.FieldAt(i)->FieldBody();
  const DwBody& b = *e.Body();
  for (DWORD i = 0; i < b.NumBodyParts(); ++i) ReadAll(*b.BodyPartAt(i));
  if (b.Message()) ReadAll(*b.Message());
}

// Whether one of n nodes, at(0) to at(n - 1), holds an unparsed rest.
template <class At>
bool AnyRest(DWORD n, At at) {
  for (DWORD i = 0; i < n; ++i) {
    if (at(i)->IsUnparsedRest()) return true;
  }
  return false;
}

bool LeftTextUnparsed(const DwMailboxList& l) {
  return AnyRest(l.NumMailboxes(), [&](DWORD i) { return l.MailboxAt(i); });
}

// Whether the tree left text unparsed anywhere: a rest field, a rest address, parameter
// or word, or a multipart body whose epilogue holds the rest of its parts.
bool LeftTextUnparsed(const DwEntity& e) {
  const DwHeaders& h = *e.Headers();
  if (AnyRest(h.NumFields(), [&](DWORD i) { return h.FieldAt(i); })) return true;
  for (DWORD i = 0; i < h.NumFields(); ++i) {
    const DwFieldBody* body = h.FieldAt(i)->FieldBody();
    int id = body ? body->ClassId() : kCidUnknown;
    bool rest = false;
    if (id == kCidAddressList) {
      const DwAddressList& l = *(const DwAddressList*)body;
      rest = AnyRest(l.NumAddresses(), [&](DWORD j) { return l.AddressAt(j); });
      for (DWORD j = 0; j < l.NumAddresses(); ++j) {
        const DwAddress* a = l.AddressAt(j);
        if (a->ClassId() == kCidGroup && LeftTextUnparsed(*((const DwGroup*)a)->MailboxList())) rest = true;
      }
    } else if (id == kCidMailboxList) {
      rest = LeftTextUnparsed(*(const DwMailboxList*)body);
    } else if (id == kCidMediaType) {
      const DwMediaType& t = *(const DwMediaType*)body;
      rest = AnyRest(t.NumParameters(), [&](DWORD j) { return t.ParameterAt(j); });
    } else if (id == kCidText) {
      const DwText& t = *(const DwText*)body;
      rest = AnyRest(t.NumEncodedWords(), [&](DWORD j) { return t.EncodedWordAt(j); });
    }
    if (rest) return true;
  }
  const DwBody& b = *e.Body();
  if (!b.IsClosed()) return true;
  for (DWORD i = 0; i < b.NumBodyParts(); ++i) {
    if (LeftTextUnparsed(*b.BodyPartAt(i))) return true;
  }
  return b.Message() && LeftTextUnparsed(*b.Message());
}

// About 1 MB: head, then unit repeated, then tail.
std::string Repeated(const std::string& head, const std::string& unit, const std::string& tail) {
  std::string text = head;
  while (text.size() < (1u << 20)) text += unit;
  return text + tail;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

struct Case {
  const char* name;
  std::string text;
  // Changes the parsed tree, as a caller may, before it is written again.
  std::function<void(DwMessage&)> change;
  // A piece of text whose every occurrence must survive the change.
  std::string kept;
};

DwMailbox* NewMailbox() {
  DwMailbox* mb = new DwMailbox(DwString("x@y.z"));
  mb->Parse();
  return mb;
}

std::vector<Case> Cases() {
  return {
      {"empty parts", Repeated("Content-Type: multipart/mixed; boundary=b\n\n", "--b\n", "--b--\nend\n"),
       [](DwMessage& m) { m.Body()->BodyPartAt(0)->Headers()->AddField("X-Changed", DwString("1")); }, "--b"},
      {"empty fields", Repeated("", "a:\n", "\nbody"),
       [](DwMessage& m) { m.Headers()->AddField("X-Changed", DwString("1")); }, "a:"},
      {"addresses", Repeated("To: ", "a,", "\n\nbody"),
       [](DwMessage& m) { m.Headers()->To()->AddAddress(NewMailbox()); }, "a,"},
      {"groups", Repeated("Cc: ", "g:a;,", "\n\nbody"),
       [](DwMessage& m) { m.Headers()->Cc()->AddAddress(NewMailbox()); }, "g:a;"},
      {"mailboxes", Repeated("From: ", "a,", "\n\nbody"),
       [](DwMessage& m) { m.Headers()->From()->AddMailbox(NewMailbox()); }, "a,"},
      {"parameters", Repeated("Content-Type: text/plain", ";a=b", "\n\nbody"),
       [](DwMessage& m) { m.Headers()->ContentType()->SetModified(); }, "a=b"},
      {"encoded words", Repeated("Subject: ", "=?a?q?b?= ", "\n\nbody"),
       [](DwMessage& m) { m.Headers()->Subject()->SetModified(); }, "=?a?q?b?="},
  };
}

// Each message costs at most ten times its size while its tree lives, every field body
// read; untouched it assembles to its bytes; changed, it keeps every piece of its text.
TEST(NodeAllowance, MessagesMadeOfTinyNodesStayWithinTenTimesTheirSize) {
  for (const Case& c : Cases()) {
    size_t before = AllocatedBytes();
    size_t used;
    {
      DwMessage msg(DwString(c.text.data(), (DWORD)c.text.size()));
      msg.Parse();
      ReadAll(msg);
      used = AllocatedBytes() - before;
      EXPECT_TRUE(LeftTextUnparsed(msg)) << c.name;
      msg.Assemble();
      EXPECT_TRUE(Str(msg.AsString()) == c.text) << c.name << ": untouched tree assembles differently";
      c.change(msg);
      msg.Assemble();
      EXPECT_EQ(Count(Str(msg.AsString()), c.kept), Count(c.text, c.kept)) << c.name << ": text lost";
    }
    EXPECT_LE(used, 10 * c.text.size()) << c.name << ": " << used << " bytes for " << c.text.size();
  }
}

// The rest that a multipart body leaves unparsed follows its last part as it came: no
// closing delimiter is added in front of it, and parsing the written text again reads the
// same parts up to the same rest.
TEST(NodeAllowance, UnparsedPartsFollowTheLastPartUnchanged) {
  std::string text = Repeated("Content-Type: multipart/mixed; boundary=b\n\npreamble\n", "--b\nX: 1\n\npart\n",
                              "--b--\nepilogue\n");
  DwMessage msg(DwString(text.data(), (DWORD)text.size()));
  msg.Parse();
  DwBody& body = *msg.Body();
  ASSERT_FALSE(body.IsClosed());
  ASSERT_GT(body.NumBodyParts(), 100u);
  std::string rest = Str(body.Epilogue());
  EXPECT_EQ(rest.substr(0, 5), "\n--b\n");
  EXPECT_EQ(text.substr(text.size() - rest.size()), rest);
  body.BodyPartAt(0)->Headers()->FieldAt(0)->SetFieldBodyStr(DwString("2"));
  msg.Assemble();
  std::string out = Str(msg.AsString());
  EXPECT_EQ(out.substr(out.size() - rest.size()), rest);
  EXPECT_EQ(Count(out, "--b--"), 1u);
  EXPECT_EQ(Count(out, "\npart"), Count(text, "\npart"));
}

// Fields read after the parts have taken the whole allowance still give the first mailbox,
// so that the sender of the message is known; the rest of each field stays as text.
TEST(NodeAllowance, FieldsReadLateStillGiveTheSender) {
  std::string text = Repeated(
      "From: a@b.example, c@d.example\nSubject: =?utf-8?q?caf=C3=A9?= =?utf-8?q?x?=\n"
      "Content-Type: multipart/mixed; boundary=b\n\n",
      "--b\n", "");
  DwMessage msg(DwString(text.data(), (DWORD)text.size()));
  msg.Parse();
  ASSERT_FALSE(msg.Body()->IsClosed());
  DwMailboxList& from = *msg.Headers()->From();
  ASSERT_EQ(from.NumMailboxes(), 2u);
  EXPECT_EQ(Str(from.MailboxAt(0)->LocalPart()) + "@" + Str(from.MailboxAt(0)->Domain()), "a@b.example");
  EXPECT_TRUE(from.MailboxAt(1)->IsUnparsedRest());
  EXPECT_EQ(Str(from.MailboxAt(1)->AsString()), "c@d.example");
  DwText& subject = *msg.Headers()->Subject();
  ASSERT_EQ(subject.NumEncodedWords(), 1u);
  EXPECT_TRUE(subject.EncodedWordAt(0)->IsUnparsedRest());
  subject.SetModified();
  from.SetModified();
  msg.Assemble();
  std::string out = Str(msg.AsString());
  EXPECT_NE(out.find("From: a@b.example, c@d.example\r\n"), std::string::npos);
  EXPECT_NE(out.find("Subject: =?utf-8?q?caf=C3=A9?= =?utf-8?q?x?=\r\n"), std::string::npos);
}

using OrdinaryMail = zel::testing::CorpusTest;

// Real mail never meets the bound: every message of the corpus is parsed whole.
TEST_F(OrdinaryMail, ParsesWithinTheNodeAllowance) {
  for (const Message& m : Corpus()) {
    DwMessage msg(DwString(m.text.data(), (DWORD)m.text.size()));
    msg.Parse();
    ReadAll(msg);
    if (LeftTextUnparsed(msg)) Fail(m, "text left unparsed");
  }
}

}  // namespace
