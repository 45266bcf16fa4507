// Address lists and groups: the list split at its top-level commas, where a group's
// members stay together from its ':' to its ';'. A changed list is written with ", "
// between its addresses, a group as "name: mailboxes;".
#include "DwAddressList.h"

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

DwGroup::DwGroup() : m_pMailboxList(new (std::nothrow) DwMailboxList()) {
  SetClass(kCidGroup, "DwGroup");
  if (m_pMailboxList) m_pMailboxList->SetParent(this);
}

DwGroup::DwGroup(const DwGroup& other) : DwAddress(other), m_groupName(other.m_groupName), m_pMailboxList(nullptr) {
  if (other.m_pMailboxList) m_pMailboxList = (DwMailboxList*)other.m_pMailboxList->Clone();
  if (m_pMailboxList) m_pMailboxList->SetParent(this);
}

DwGroup::DwGroup(const DwString& str, DwMessageComponent* pParent)
    : DwAddress(str, pParent), m_pMailboxList(new (std::nothrow) DwMailboxList()) {
  SetClass(kCidGroup, "DwGroup");
  if (m_pMailboxList) m_pMailboxList->SetParent(this);
}

DwGroup::~DwGroup() { delete m_pMailboxList; }

DwMessageComponent* DwGroup::Clone() const { return new (std::nothrow) DwGroup(*this); }

void DwGroup::Parse() {
  m_bModified = false;
  DwRfc822Tokenizer tkzr(m_string);
  DwTextCollector name(m_string);
  for (; tkzr.Type() > eTkNull && !tkzr.IsSpecial(':'); tkzr.Next()) {
    if (tkzr.Type() == eTkAtom || tkzr.Type() == eTkQuotedString) name.AddSpaced(tkzr.TokenStart(), tkzr.TokenLength());
  }
  m_groupName = name.Result();
  m_bIsValid = !m_groupName.empty();
  DWORD dwListStart = m_string.length(), dwListEnd = m_string.length();
  if (tkzr.IsSpecial(':')) {
    dwListStart = tkzr.TokenEnd();
    for (tkzr.Next(); tkzr.Type() > eTkNull && !tkzr.IsSpecial(';'); tkzr.Next()) {
    }
    if (tkzr.IsSpecial(';')) dwListEnd = tkzr.TokenStart();
  }
  if (m_pMailboxList) {
    SetChildText(m_pMailboxList, Trimmed(m_string, dwListStart, dwListEnd));
    m_pMailboxList->Parse();
  }
}

void DwGroup::Assemble() {
  if (!m_bModified) return;
  DwString text(m_groupName);
  text.append(": ", 2);
  if (m_pMailboxList) {
    m_pMailboxList->Assemble();
    text.append(m_pMailboxList->AsString().data(), m_pMailboxList->AsString().length());
  }
  text.append(";", 1);
  m_string = text;
  m_bModified = false;
}

void DwGroup::SetGroupName(const DwString& str) {
  m_groupName = str;
  m_bIsValid = !m_groupName.empty();
  SetModified();
}

DwAddressList::DwAddressList() : m_addresses(10) { SetClass(kCidAddressList, "DwAddressList"); }

DwAddressList::DwAddressList(const DwAddressList& other) : DwFieldBody(other), m_addresses(10) {
  m_addresses.CloneFrom(other.m_addresses, this);
}

DwAddressList::DwAddressList(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_addresses(10) {
  SetClass(kCidAddressList, "DwAddressList");
}

DwAddressList::~DwAddressList() {}

DwMessageComponent* DwAddressList::Clone() const { return new (std::nothrow) DwAddressList(*this); }

void DwAddressList::Parse() {
  m_bModified = false;
  m_addresses.DeleteAll();
  DwAddressListParser parser(m_string);
  DwString piece;
  BOOL bIsGroup;
  while (parser.Next(&piece, &bIsGroup)) {
    if (piece.empty()) continue;
    DwAddress* pAddress;
    if (bIsGroup) {
      pAddress = new (std::nothrow) DwGroup(piece, this);
    } else {
      pAddress = new (std::nothrow) DwMailbox(piece, this);
    }
    if (pAddress == nullptr) return;
    pAddress->Parse();
    if (!m_addresses.AddOrDelete(pAddress)) return;
  }
}

void DwAddressList::Assemble() {
  if (!m_bModified) return;
  m_string = m_addresses.JoinAssembled();
  m_bModified = false;
}

BOOL DwAddressList::AddAddress(DwAddress* pAddress) {
  if (pAddress == nullptr || !m_addresses.AddOrDelete(pAddress)) return FALSE;
  pAddress->SetParent(this);
  SetModified();
  return TRUE;
}

DwAddressListParser::DwAddressListParser(const DwString& str) : m_tkzr(str), m_string(str), m_bDone(FALSE) {}

BOOL DwAddressListParser::Next(DwString* pPiece, BOOL* pbIsGroup) {
  *pbIsGroup = FALSE;
  if (m_bDone) return FALSE;
  DWORD dwStart = m_tkzr.TokenStart();
  int iDepth = 0;
  BOOL bInGroup = FALSE;
  for (; m_tkzr.Type() > eTkNull; m_tkzr.Next()) {
    if (m_tkzr.IsSpecial('<')) {
      ++iDepth;
    } else if (m_tkzr.IsSpecial('>')) {
      if (iDepth > 0) --iDepth;
    } else if (iDepth == 0 && m_tkzr.IsSpecial(':') && !*pbIsGroup) {
      *pbIsGroup = TRUE;
      bInGroup = TRUE;
    } else if (iDepth == 0 && m_tkzr.IsSpecial(';') && bInGroup) {
      bInGroup = FALSE;
    } else if (iDepth == 0 && m_tkzr.IsSpecial(',') && !bInGroup) {
      *pPiece = Trimmed(m_string, dwStart, m_tkzr.TokenStart());
      m_tkzr.Next();
      return TRUE;
    }
  }
  *pPiece = Trimmed(m_string, dwStart, m_string.length());
  m_bDone = TRUE;
  return TRUE;
}
