// Mailbox lists: the list split at its top-level commas, each non-empty piece a mailbox;
// a changed list is written with ", " between its mailboxes.
#include "DwMailboxList.h"

#include <new>

#include "CharClass.h"

namespace {

DwString Trimmed(const DwString& text, DWORD dwStart, DWORD dwEnd) {
  const char* p = text.data();
  while (dwStart < dwEnd && DwIsSpace(p[dwStart])) ++dwStart;
  while (dwEnd > dwStart && DwIsSpace(p[dwEnd - 1])) --dwEnd;
  return DwString(text, dwStart, dwEnd - dwStart);
}

}  // namespace

DwMailboxList::DwMailboxList() : m_mailboxes(10) { SetClass(kCidMailboxList, "DwMailboxList"); }

DwMailboxList::DwMailboxList(const DwMailboxList& other) : DwFieldBody(other), m_mailboxes(10) {
  m_mailboxes.CloneFrom(other.m_mailboxes, this);
}

DwMailboxList::DwMailboxList(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_mailboxes(10) {
  SetClass(kCidMailboxList, "DwMailboxList");
}

DwMailboxList::~DwMailboxList() {}

DwMessageComponent* DwMailboxList::Clone() const { return new (std::nothrow) DwMailboxList(*this); }

void DwMailboxList::Parse() {
  m_bModified = false;
  m_mailboxes.DeleteAll();
  DwMailboxListParser parser(m_string);
  DwString piece;
  while (parser.Next(&piece)) {
    if (piece.empty()) continue;
    DwMailbox* pMailbox = new (std::nothrow) DwMailbox(piece, this);
    if (pMailbox == nullptr) return;
    pMailbox->Parse();
    if (!m_mailboxes.AddOrDelete(pMailbox)) return;
  }
}

void DwMailboxList::Assemble() {
  if (!m_bModified) return;
  m_string = m_mailboxes.JoinAssembled();
  m_bModified = false;
}

BOOL DwMailboxList::AddMailbox(DwMailbox* pMailbox) {
  if (pMailbox == nullptr || !m_mailboxes.AddOrDelete(pMailbox)) return FALSE;
  pMailbox->SetParent(this);
  SetModified();
  return TRUE;
}

DwMailboxListParser::DwMailboxListParser(const DwString& str) : m_tkzr(str), m_string(str), m_bDone(FALSE) {}

BOOL DwMailboxListParser::Next(DwString* pPiece) {
  if (m_bDone) return FALSE;
  DWORD dwStart = m_tkzr.TokenStart();
  int iDepth = 0;
  for (; m_tkzr.Type() > eTkNull; m_tkzr.Next()) {
    if (m_tkzr.IsSpecial('<')) {
      ++iDepth;
    } else if (m_tkzr.IsSpecial('>')) {
      if (iDepth > 0) --iDepth;
    } else if (m_tkzr.IsSpecial(',') && iDepth == 0) {
      *pPiece = Trimmed(m_string, dwStart, m_tkzr.TokenStart());
      m_tkzr.Next();
      return TRUE;
    }
  }
  *pPiece = Trimmed(m_string, dwStart, m_string.length());
  m_bDone = TRUE;
  return TRUE;
}
