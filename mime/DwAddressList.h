// To, Cc, Bcc, Reply-To and their Resent- forms: a list of addresses, each a mailbox or a
// group ("name: mailbox, mailbox;").
#pragma once

#include "DwMailboxList.h"

class DwGroup : public DwAddress {
 public:
  DwGroup();
  DwGroup(const DwGroup& other);
  DwGroup(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwGroup() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  const DwString& GroupName() const { return m_groupName; }
  // The group's mailboxes; null only when out of memory.
  DwMailboxList* MailboxList() const { return m_pMailboxList; }

 private:
  DwString m_groupName;
  DwMailboxList* m_pMailboxList;
};

// What a group made by parsing costs: the group, its mailbox list with the array of its
// first mailboxes, and its first mailbox.
constexpr DWORD DwGroupCost() {
  return DwNodeCost<DwGroup>() + DwNodeCost<DwMailboxList>() + 10 * sizeof(void*) + DwNodeCost<DwMailbox>();
}

class DwAddressList : public DwFieldBody {
 public:
  DwAddressList();
  DwAddressList(const DwAddressList& other);
  DwAddressList(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwAddressList() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  DWORD NumAddresses() const { return m_addresses.Count(); }
  // A DwMailbox or a DwGroup (tell them apart by ClassId). Throws DwBoundsException for an
  // index outside 0..NumAddresses()-1.
  DwAddress* AddressAt(DWORD dwIndex) const { return m_addresses.At(dwIndex); }
  BOOL AddAddress(DwAddress* pAddress);

 private:
  DwNodeList<DwAddress> m_addresses;
};

// Splits an address list like DwMailboxListParser, keeping each group whole: from its
// name's ':' to its ';' no comma splits.
class DwAddressListParser : public DwListSplitter {
 public:
  explicit DwAddressListParser(const DwString& str) : DwListSplitter(str, TRUE) {}
};
