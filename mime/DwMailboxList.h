// From, Resent-From: a list of mailboxes, split at commas outside angle brackets.
#pragma once

#include "DwAddress.h"
#include "DwTokenizer.h"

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
  DwNodeList<DwMailbox> m_mailboxes;
};

// Splits a mailbox list at its top-level commas: commas outside angle brackets (a comma
// inside a quoted string or a comment is inside one token and never splits).
class DwMailboxListParser {
 public:
  explicit DwMailboxListParser(const DwString& str);
  // The next piece with its surrounding white space trimmed; FALSE at the end. Pieces
  // may be empty.
  BOOL Next(DwString* pPiece);

 private:
  DwRfc822Tokenizer m_tkzr;
  DwString m_string;
  BOOL m_bDone;
};
