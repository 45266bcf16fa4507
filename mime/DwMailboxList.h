// From, Resent-From: a list of mailboxes, split at commas outside angle brackets.
#pragma once

#include "DwAddress.h"
#include "DwTokenizer.h"

class DwListSplitter;

class DwMailboxList : public DwFieldBody {
 public:
  DwMailboxList();
  DwMailboxList(const DwMailboxList& other);
  DwMailboxList(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwMailboxList() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  DWORD NumMailboxes() const { return m_mailboxes.Count(); }
  // Throws DwBoundsException for an index outside 0..NumMailboxes()-1.
  DwMailbox* MailboxAt(DWORD dwIndex) const { return m_mailboxes.At(dwIndex); }
  // Appends a mailbox, takes ownership and marks the list modified; FALSE (mailbox
  // deleted) when the list cannot grow.
  BOOL AddMailbox(DwMailbox* pMailbox);

 private:
  friend class DwAddressList;
  // Makes a mailbox (or, for an address list, a group) of each non-empty piece while the
  // tree's allowance for nodes lasts; the rest of the list becomes one mailbox that keeps
  // its text.
  template <class TList>
  static void ParseList(DwMessageComponent* pOwner, DwListSplitter& splitter, DwNodeList<TList>* pList);

  DwNodeList<DwMailbox> m_mailboxes;
};

// Splits an address or mailbox list at its top-level commas: commas outside angle brackets
// (a comma inside a quoted string or a comment is inside one token and never splits) and,
// when groups are read, outside a group from its name's ':' to its ';'.
class DwListSplitter {
 public:
  DwListSplitter(const DwString& str, BOOL bGroups);
  // The next piece with its surrounding white space trimmed, and whether it is a group;
  // FALSE at the end. Pieces may be empty.
  BOOL Next(DwString* pPiece, BOOL* pbIsGroup);
  // The text from the start of the piece that Next gave last to the end, trimmed.
  DwString Rest() const;

 private:
  DwRfc822Tokenizer m_tkzr;
  BOOL m_bGroups;
  BOOL m_bDone;
  DWORD m_dwPieceStart;
};

class DwMailboxListParser : public DwListSplitter {
 public:
  explicit DwMailboxListParser(const DwString& str) : DwListSplitter(str, FALSE) {}
  BOOL Next(DwString* pPiece) {
    BOOL bIsGroup;
    return DwListSplitter::Next(pPiece, &bIsGroup);
  }
};
