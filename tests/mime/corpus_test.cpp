// The MIME library on real mail: every message of the SpamAssassin public corpus (ZEL_CORPUS,
// fetched by ./zel) parses, assembles unchanged to its exact bytes, rewrites only the line
// of a changed field, and parses again to the tree it was written from.
#include <gtest/gtest.h>

#include "testing.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "DwMime.h"

namespace {

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

class CorpusTest : public zel::testing::CorpusTest {
 protected:
  static std::unique_ptr<DwMessage> Parse(const std::string& text) {
    auto msg = std::make_unique<DwMessage>(DwString(text.data(), (DWORD)text.size()));
    msg->Parse();
    return msg;
  }
};

// Describes where two trees differ, or returns an empty text when they agree in every
// field name and body, every part and every leaf body.
std::string Compare(const DwEntity& a, const DwEntity& b, const std::string& path) {
  const DwHeaders& ha = *a.Headers();
  const DwHeaders& hb = *b.Headers();
  if (ha.NumFields() != hb.NumFields()) {
    return path + ": " + std::to_string(ha.NumFields()) + " fields, then " + std::to_string(hb.NumFields());
  }
  for (DWORD i = 0; i < ha.NumFields(); ++i) {
    const DwField& fa = *ha.FieldAt(i);
    const DwField& fb = *hb.FieldAt(i);
    if (fa.FieldNameStr() != fb.FieldNameStr() || fa.FieldBodyStr() != fb.FieldBodyStr()) {
      return path + ": field " + std::to_string(i) + " '" + Str(fa.FieldNameStr()) + "'";
    }
  }
  const DwBody& ba = *a.Body();
  const DwBody& bb = *b.Body();
  if (ba.NumBodyParts() != bb.NumBodyParts()) {
    return path + ": " + std::to_string(ba.NumBodyParts()) + " parts, then " + std::to_string(bb.NumBodyParts());
  }
  if (ba.Preamble() != bb.Preamble()) return path + ": preamble";
  if (ba.Epilogue() != bb.Epilogue()) return path + ": epilogue";
  for (DWORD i = 0; i < ba.NumBodyParts(); ++i) {
    std::string diff = Compare(*ba.BodyPartAt(i), *bb.BodyPartAt(i), path + "/" + std::to_string(i));
    if (!diff.empty()) return diff;
  }
  if ((ba.Message() == nullptr) != (bb.Message() == nullptr)) return path + ": embedded message";
  if (ba.Message()) return Compare(*ba.Message(), *bb.Message(), path + "/message");
  if (ba.NumBodyParts() == 0 && ba.AsString() != bb.AsString()) return path + ": body text";
  return "";
}

// Marks every field and every body modified, so that the whole tree is written anew.
void MarkAllModified(DwEntity& e) {
  for (DWORD i = 0; i < e.Headers()->NumFields(); ++i) e.Headers()->FieldAt(i)->SetModified();
  DwBody& body = *e.Body();
  body.SetModified();
  for (DWORD i = 0; i < body.NumBodyParts(); ++i) MarkAllModified(*body.BodyPartAt(i));
  if (body.Message()) MarkAllModified(*body.Message());
}

TEST_F(CorpusTest, UnchangedMessagesAssembleToTheirBytes) {
  for (const Message& m : Corpus()) {
    auto msg = Parse(m.text);
    msg->Assemble();
    if (Str(msg->AsString()) != m.text) Fail(m, "assembled bytes differ");
  }
}

// Changing one field rewrites exactly that field's line(s) as "Name: value" CR LF; every
// other header line and the body keep their bytes, and the header block is followed by
// CR LF and the body.
TEST_F(CorpusTest, ChangingAFieldRewritesOnlyItsLine) {
  size_t changed = 0;
  for (const Message& m : Corpus()) {
    auto msg = Parse(m.text);
    DwHeaders& headers = *msg->Headers();
    if (headers.NumFields() == 0) continue;
    DwField* field = headers.FindField("Subject");
    if (field == nullptr) field = headers.FieldAt(0);
    std::string headerText = Str(headers.AsString());
    std::string before;
    for (DWORD i = 0; i < headers.NumFields() && headers.FieldAt(i) != field; ++i) {
      before += Str(headers.FieldAt(i)->AsString());
    }
    std::string after = headerText.substr(before.size() + field->AsString().length());
    std::string body = Str(msg->Body()->AsString());

    field->SetFieldBodyStr(DwString("changed by the corpus test"));
    msg->Assemble();
    std::string expected = before + Str(field->FieldNameStr()) + ": changed by the corpus test\r\n" + after;
    if (!after.empty() && after.back() != '\n') expected += "\r\n";
    expected += "\r\n" + body;
    std::string out = Str(msg->AsString());
    if (out != expected) {
      Fail(m, "more than the changed line differs");
      continue;
    }
    auto again = Parse(out);
    std::string diff = Compare(*msg, *again, "message");
    if (!diff.empty()) Fail(m, "second parse differs at " + diff);
    ++changed;
  }
  EXPECT_GT(changed, 5000u);
}

TEST_F(CorpusTest, RewrittenTreeParsesToTheSameTree) {
  for (const Message& m : Corpus()) {
    auto msg = Parse(m.text);
    MarkAllModified(*msg);
    msg->Assemble();
    EXPECT_FALSE(msg->IsModified());
    auto again = Parse(Str(msg->AsString()));
    std::string diff = Compare(*msg, *again, "message");
    if (!diff.empty()) Fail(m, "second parse differs at " + diff);
  }
}

// What the tree reads from the corpus: enough messages are multipart, have parsed From
// and Date fields and decode to sensible values that a parser mistake would show.
TEST_F(CorpusTest, TreesHaveTheExpectedShape) {
  size_t multipart = 0, withParts = 0, dated = 0, fromAddresses = 0;
  for (const Message& m : Corpus()) {
    auto msg = Parse(m.text);
    DwHeaders& h = *msg->Headers();
    if (h.HasContentType() && h.ContentType()->Type() == eTypeMultipart) {
      ++multipart;
      if (msg->Body()->NumBodyParts() > 0) ++withParts;
    }
    if (h.FindField("date") && h.Date()->Year() >= 1990 && h.Date()->Year() <= 2010) ++dated;
    if (h.FindField("from") && h.From()->NumMailboxes() > 0 && h.From()->MailboxAt(0)->IsValid()) ++fromAddresses;
  }
  size_t n = Corpus().size();
  EXPECT_GT(multipart, n / 20);
  EXPECT_GT(withParts, multipart * 9 / 10);
  EXPECT_GT(dated, n * 9 / 10);
  EXPECT_GT(fromAddresses, n * 9 / 10);
}

// Where the corpus is required (./zel test), a corpus test without it fails; by hand,
// without ZEL_CORPUS, it is skipped. A ZEL_CORPUS that names no corpus always fails.
TEST(CorpusSetting, AMissingCorpusFailsWhereItIsRequired) {
  char emptyDir[] = "/tmp/zel-corpus-XXXXXX";
  ASSERT_NE(mkdtemp(emptyDir), nullptr);
  struct {
    const char* corpus;
    const char* required;
    int exitCode;
  } cases[] = {
      {nullptr, nullptr, 0},
      {nullptr, "1", 1},
      {"/nonexistent/zel-corpus", nullptr, 1},
      {emptyDir, nullptr, 1},
  };
  const char* names[] = {"ZEL_CORPUS", "ZEL_CORPUS_REQUIRED"};
  std::string saved[2];
  bool wasSet[2];
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(names[i]);
    wasSet[i] = value != nullptr;
    if (value) saved[i] = value;
  }
  for (auto c : cases) {
    const char* values[] = {c.corpus, c.required};
    for (int i = 0; i < 2; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    auto result = zel::testing::Run(zel::testing::BinPath("test-mime"),
                                    {"--gtest_filter=CorpusTest.TreesHaveTheExpectedShape"});
    EXPECT_EQ(result.exitCode, c.exitCode) << (c.corpus ? c.corpus : "(no ZEL_CORPUS)") << ", required "
                                           << (c.required ? c.required : "no") << "\n"
                                           << result.out;
  }
  for (int i = 0; i < 2; ++i) wasSet[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
  rmdir(emptyDir);
}

}  // namespace
