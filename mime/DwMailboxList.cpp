// Mailbox lists: the list split at its top-level commas, each non-empty piece a mailbox;
// a changed list is written with ", " between its mailboxes.
#include "DwMailboxList.h"

#include <new>

#include "DwAddressList.h"

// A new list starts with no mailboxes and is registered as a mailbox list, so the field's
// accessors accept it.
DwMailboxList::DwMailboxList() : m_mailboxes(10) { SetClass(kCidMailboxList, "DwMailboxList"); }

// The copy gets clones of the other list's mailboxes, each with this list as its parent.
DwMailboxList::DwMailboxList(const DwMailboxList& other) : DwFieldBody(other), m_mailboxes(10) {
  m_mailboxes.CloneFrom(other.m_mailboxes, this);
}

DwMailboxList::DwMailboxList(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_mailboxes(10) {
  SetClass(kCidMailboxList, "DwMailboxList");
}

DwMailboxList::~DwMailboxList() {}

DwMessageComponent* DwMailboxList::Clone() const { return new (std::nothrow) DwMailboxList(*this); }

template <class TList>
void DwMailboxList::ParseList(DwMessageComponent* pOwner, DwListSplitter& splitter, DwNodeList<TList>* pList) {
  DwString piece;
  BOOL bIsGroup;
  while (splitter.Next(&piece, &bIsGroup)) {
    // Empty pieces, such as the one between the commas of "a@x,,b@y" or after a trailing comma,
    // are skipped and cost no allowance.
    if (piece.empty()) continue;
    // A first mailbox is paid for with its field (DwField::kParsedCost), so that the
    // sender of any message is read.
    BOOL bPaid = pList->Count() == 0 && !bIsGroup;
    if (!bPaid && !pOwner->TakeNodeMemory(bIsGroup ? DwGroupCost() : DwNodeCost<DwMailbox>())) {
      // Rest starts at the current piece, not after it, so the piece that could not be paid for is
      // kept in the rest's text. A group piece ends up inside this mailbox too.
      DwMailbox* pRest = new (std::nothrow) DwMailbox(splitter.Rest(), pOwner);
      if (pRest) {
        MarkUnparsedRest(pRest);
        pList->AddOrDelete(pRest);
      }
      return;
    }
    DwAddress* pAddress;
    if (bIsGroup) {
      pAddress = new (std::nothrow) DwGroup(piece, pOwner);
    } else {
      pAddress = new (std::nothrow) DwMailbox(piece, pOwner);
    }
    // A failed append ends parsing. A mailbox list's splitter never reports groups, so only a
    // DwMailbox reaches this cast there.
    if (pAddress == nullptr || !pList->AddOrDelete(static_cast<TList*>(pAddress))) return;
    // The address is parsed only once it is in the list.
    pAddress->Parse();
  }
}

// Instantiated for the mailbox list's own list and for the DwAddress list of DwAddressList.
template void DwMailboxList::ParseList(DwMessageComponent*, DwListSplitter&, DwNodeList<DwMailbox>*);
template void DwMailboxList::ParseList(DwMessageComponent*, DwListSplitter&, DwNodeList<DwAddress>*);

void DwMailboxList::Parse() {
  BeginParse();
  // The old mailboxes are dropped first, so parsing a new text does not append to them.
  m_mailboxes.DeleteAll();
  DwMailboxListParser parser(m_string);
  ParseList(this, parser, &m_mailboxes);
}

void DwMailboxList::Assemble() {
  if (!m_bModified) return;
  m_string = m_mailboxes.JoinAssembled();
  m_bModified = false;
}

BOOL DwMailboxList::AddMailbox(DwMailbox* pMailbox) {
  if (pMailbox == nullptr || !m_mailboxes.AddOrDelete(pMailbox)) return FALSE;
  // The mailbox may come from elsewhere, so its parent is set to this list once the list has taken
  // it.
  pMailbox->SetParent(this);
  SetModified();
  return TRUE;
}

DwListSplitter::DwListSplitter(const DwString& str, BOOL bGroups)
    : m_tkzr(str), m_bGroups(bGroups), m_bDone(FALSE), m_dwPieceStart(0) {}

// Example: for `"A, B" <a@x>, c@y` the quoted string is one token, so the pieces are `"A, B"
// <a@x>` and `c@y`. With groups, `team: a@x, b@y;, c@z` gives `team: a@x, b@y;` as a group, then
// `c@z`.
BOOL DwListSplitter::Next(DwString* pPiece, BOOL* pbIsGroup) {
  *pbIsGroup = FALSE;
  if (m_bDone) return FALSE;
  const DwString& text = m_tkzr.String();
  DWORD dwStart = m_tkzr.TokenStart();
  // Remembered so that Rest can give back the whole list from this piece on.
  m_dwPieceStart = dwStart;
  int iDepth = 0;
  BOOL bInGroup = FALSE;
  for (; m_tkzr.Type() > eTkNull; m_tkzr.Next()) {
    if (m_tkzr.IsSpecial('<')) {
      ++iDepth;
    } else if (m_tkzr.IsSpecial('>')) {
      // A stray '>' does not take the depth below zero, so a later '<' ... '>' pair is still
      // counted right.
      if (iDepth > 0) --iDepth;
    } else if (iDepth > 0) {
      // Inside angle brackets no ':', ';' or ',' counts, as in a route like "<@a,@b:c@d>".
      continue;
    } else if (m_bGroups && m_tkzr.IsSpecial(':') && !*pbIsGroup) {
      *pbIsGroup = TRUE;
      bInGroup = TRUE;
    } else if (m_tkzr.IsSpecial(';') && bInGroup) {
      bInGroup = FALSE;
    } else if (m_tkzr.IsSpecial(',') && !bInGroup) {
      *pPiece = DwTrimmed(text, dwStart, m_tkzr.TokenStart());
      // The comma is consumed, so the next call starts at the token behind it.
      m_tkzr.Next();
      return TRUE;
    }
  }
  *pPiece = DwTrimmed(text, dwStart, text.length());
  m_bDone = TRUE;
  return TRUE;
}

DwString DwListSplitter::Rest() const {
  const DwString& text = m_tkzr.String();
  return DwTrimmed(text, m_dwPieceStart, text.length());
}
