// Received lines: the clauses "from", "by", "via", "with", "id" and "for" before the last
// ';' (each clause's value is its text up to the next clause keyword) and the date behind
// it.
#include "DwStamp.h"

#include <cstring>
#include <new>

#include "CharClass.h"
#include "DwTokenizer.h"

namespace {

const char* const g_apszClauses[6] = {"from", "by", "via", "with", "id", "for"};
// The keyword lengths let a token be matched by its length first and then by case-insensitive
// bytes.
const DWORD g_acbClauses[6] = {4, 2, 3, 4, 2, 3};

int ClauseOf(const DwTokenizer& tkzr) {
  // Only atoms can be keywords, so a quoted "from" is part of a value.
  if (tkzr.Type() != eTkAtom) return -1;
  for (int i = 0; i < 6; ++i) {
    DWORD cb = g_acbClauses[i];
    if (tkzr.TokenLength() == cb && DwStrncasecmp(tkzr.TokenData(), g_apszClauses[i], cb) == 0) return i;
  }
  return -1;
}

}  // namespace

// The date is allocated nothrow; when that fails m_pDate stays null and the stamp has no date
// part.
DwStamp::DwStamp() : m_pDate(new (std::nothrow) DwDateTime()) {
  SetClass(kCidStamp, "DwStamp");
  if (m_pDate) m_pDate->SetParent(this);
}

DwStamp::DwStamp(const DwStamp& other)
    : DwFieldBody(other),
      m_from(other.m_from),
      m_by(other.m_by),
      m_via(other.m_via),
      m_with(other.m_with),
      m_id(other.m_id),
      m_for(other.m_for),
      m_pDate(nullptr) {
  // Clone may return null, and then the copy has no date.
  if (other.m_pDate) m_pDate = (DwDateTime*)other.m_pDate->Clone();
  if (m_pDate) m_pDate->SetParent(this);
}

DwStamp::DwStamp(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_pDate(new (std::nothrow) DwDateTime()) {
  SetClass(kCidStamp, "DwStamp");
  if (m_pDate) m_pDate->SetParent(this);
}

DwStamp::~DwStamp() { delete m_pDate; }

DwMessageComponent* DwStamp::Clone() const { return new (std::nothrow) DwStamp(*this); }

void DwStamp::Parse() {
  m_bModified = false;
  DwString* apParts[6] = {&m_from, &m_by, &m_via, &m_with, &m_id, &m_for};
  for (DwString* pPart : apParts) *pPart = DwString();
  DWORD cb = m_string.length();
  // Only the last ';' separates the date, so an earlier ';' stays in the clauses. Example: in
  // "from a by b; date" the ';' is at 11, the clauses are [0, 11) and the date text starts at 12.
  DWORD dwSemicolon = m_string.rfind(';');
  DWORD dwClausesEnd = dwSemicolon == DwString::npos ? cb : dwSemicolon;
  if (m_pDate) {
    // SetChildText gives the date its text without marking the stamp modified.
    SetChildText(m_pDate, dwSemicolon == DwString::npos ? DwString() : DwTrimmed(m_string, dwSemicolon + 1, cb));
    m_pDate->Parse();
  }
  // The tokenizer sees only the clauses, so words in the date are never taken for keywords.
  DwRfc822Tokenizer tkzr(DwString(m_string, 0, dwClausesEnd));
  int iClause = -1;
  DWORD dwValueStart = 0;
  for (; tkzr.Type() > eTkNull; tkzr.Next()) {
    int iNext = ClauseOf(tkzr);
    if (iNext < 0) continue;
    // A value runs from the end of its keyword to the start of the next one. Example: in "from a
    // by b", "by" starts at 7, so from is [4, 7) trimmed, "a". A repeated keyword only fills a
    // value that is still empty.
    if (iClause >= 0 && apParts[iClause]->empty()) {
      *apParts[iClause] = DwTrimmed(m_string, dwValueStart, tkzr.TokenStart());
    }
    iClause = iNext;
    dwValueStart = tkzr.TokenEnd();
  }
  // The last clause runs to the ';' or to the end of the text.
  if (iClause >= 0 && apParts[iClause]->empty()) *apParts[iClause] = DwTrimmed(m_string, dwValueStart, dwClausesEnd);
}

void DwStamp::Assemble() {
  // The clauses are written in the fixed order from to for, whatever the input order, with empty
  // ones left out; text before the first keyword is not kept. The "; " and date follow whenever a
  // date node exists.
  if (!m_bModified) return;
  const DwString* apParts[6] = {&m_from, &m_by, &m_via, &m_with, &m_id, &m_for};
  DwString text;
  for (int i = 0; i < 6; ++i) {
    if (apParts[i]->empty()) continue;
    if (!text.empty()) text.append(" ", 1);
    text.append(g_apszClauses[i]);
    text.append(" ", 1);
    text.append(apParts[i]->data(), apParts[i]->length());
  }
  if (m_pDate) {
    m_pDate->Assemble();
    text.append("; ", 2);
    text.append(m_pDate->AsString().data(), m_pDate->AsString().length());
  }
  m_string = text;
  m_bModified = false;
}
