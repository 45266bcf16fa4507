// Address lists and groups: the list split at its top-level commas, where a group's
// members stay together from its ':' to its ';'. A changed list is written with ", "
// between its addresses, a group as "name: mailboxes;".
#include "DwAddressList.h"

#include <new>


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
  BeginParse();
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
    SetChildText(m_pMailboxList, DwTrimmed(m_string, dwListStart, dwListEnd));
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
  BeginParse();
  m_addresses.DeleteAll();
  DwAddressListParser parser(m_string);
  DwMailboxList::ParseList(this, parser, &m_addresses);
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
