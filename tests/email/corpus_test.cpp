// The email object and zel-mail's edits on real mail: every message of the SpamAssassin
// public corpus (ZEL_CORPUS, fetched by ./zel) is described without failing, tagging leaves
// exactly one tag field and one mark field, and untagging gives back the original bytes but
// for the rewritten Subject line, the "X-ZEL" field that stays and the blank line after the
// rebuilt header block.
#include <gtest/gtest.h>

#include "testing.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DwMime.h"
#include "edits.h"
#include "show.h"
#include "zel/text.h"

namespace {

using EmailCorpusTest = zel::testing::CorpusTest;

std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

std::string Trim(const std::string& s) {
  size_t start = s.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  return s.substr(start, s.find_last_not_of(" \t\r\n") - start + 1);
}

bool NameIs(const std::string& field, const char* name) {
  size_t colon = field.find(':');
  std::string fieldName = field.substr(0, colon == std::string::npos ? field.size() : colon);
  fieldName.erase(fieldName.find_last_not_of(" \t\r\n") + 1);
  return fieldName.size() == strlen(name) && strncasecmp(fieldName.c_str(), name, fieldName.size()) == 0;
}

// Appends a field; a block whose last line has no line end gets one first.
void AppendField(std::string& block, const std::string& field) {
  if (!block.empty() && block.back() != '\n') block += "\r\n";
  block += field;
}

// Where two texts first differ, for the failure list.
std::string FirstDifference(const std::string& got, const std::string& want) {
  size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first - got.begin();
  size_t line = got.rfind('\n', at == 0 ? 0 : at - 1);
  line = line == std::string::npos ? 0 : line + 1;
  return "at byte " + std::to_string(at) + ": got '" + got.substr(line, 60) + "', want '" + want.substr(line, 60) + "'";
}

TEST_F(EmailCorpusTest, ShowNeverFails) {
  for (const Message& m : Corpus()) {
    try {
      std::string text = zel::mail::Show(m.text, false);
      std::string json = zel::mail::Show(m.text, true);
      if (text.rfind("identity:", 0) != 0) Fail(m, "the description does not start with the identity");
      if (json.front() != '{' || json.substr(json.size() - 2) != "}\n") Fail(m, "the JSON is not one object");
      if (zel::ToUtf8(zel::ToUtf16(json)) != json) Fail(m, "the JSON is not UTF-8");
    } catch (const std::exception& e) {
      Fail(m, std::string("show threw: ") + e.what());
    }
  }
}

TEST_F(EmailCorpusTest, TaggedMessagesCarryOneTagFieldAndOneMark) {
  for (const Message& m : Corpus()) {
    std::string tagged = zel::mail::Tag(m.text, zel::mail::kDefaultTag);
    DwMessage parsed(DwString(tagged.data(), (DWORD)tagged.size()));
    parsed.Parse();
    int tags = 0, marks = 0;
    for (DWORD i = 0; i < parsed.Headers()->NumFields(); ++i) {
      const DwString& name = parsed.Headers()->FieldAt(i)->FieldNameStr();
      tags += name.EqualsNoCase("X-ZELTag");
      marks += name.EqualsNoCase("X-ZEL");
    }
    if (tags != 1 || marks != 1)
      Fail(m, std::to_string(tags) + " X-ZELTag and " + std::to_string(marks) + " X-ZEL fields");
    else if (tagged.find("X-ZELTag: [SPAM]\r\nX-ZEL: Marked by the user\r\n\r\n") == std::string::npos)
      Fail(m, "the two fields do not close the header block");
  }
}

// Untagging a tagged message rewrites the Subject line to its old value trimmed (or adds an
// empty one where none was), keeps the "X-ZEL" field at the end of the header block and
// ends the block with CR LF; every other header line and the body keep their bytes.
TEST_F(EmailCorpusTest, UntagGivesBackTheOriginalButForWhatTaggingChanges) {
  size_t withoutSubject = 0;
  for (const Message& m : Corpus()) {
    DwMessage original(DwString(m.text.data(), (DWORD)m.text.size()));
    original.Parse();
    const DwHeaders& headers = *original.Headers();
    std::string block, expected;
    bool subjectSeen = false;
    for (DWORD i = 0; i < headers.NumFields(); ++i) {
      std::string field = Str(headers.FieldAt(i)->AsString());
      block += field;
      if (NameIs(field, "X-ZEL") || NameIs(field, "X-ZELTag")) {
        Fail(m, "already carries a tag field");
        break;
      }
      if (!subjectSeen && NameIs(field, "Subject")) {
        subjectSeen = true;
        size_t colon = field.find(':');
        std::string name = field.substr(0, colon);
        name.erase(name.find_last_not_of(" \t\r\n") + 1);
        field = name + ": " + Trim(field.substr(colon + 1)) + "\r\n";
      }
      AppendField(expected, field);
    }
    // The fields cover the header block byte for byte, so the comparison below is one of
    // every header line.
    if (block != Str(headers.AsString())) {
      Fail(m, "the fields do not make up the header block");
      continue;
    }
    if (!subjectSeen) {
      ++withoutSubject;
      AppendField(expected, "Subject: \r\n");
    }
    AppendField(expected, "X-ZEL: Marked by the user\r\n");
    expected += "\r\n" + Str(original.Body()->AsString());

    std::string untagged = zel::mail::Untag(zel::mail::Tag(m.text, zel::mail::kDefaultTag));
    if (untagged != expected) Fail(m, FirstDifference(untagged, expected));
  }
  EXPECT_GT(withoutSubject, 0u);  // the corpus has a few, and they must come back too
}

}  // namespace
