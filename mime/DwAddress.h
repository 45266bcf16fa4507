// Addresses: the base of mailboxes and groups, and the mailbox "Full Name <local@domain>"
// (or a bare "local@domain", with a comment as its full name).
#pragma once

#include "DwFieldBody.h"

class DwAddress : public DwFieldBody {
 public:
  ~DwAddress() override;
  // For a mailbox: both local part and domain present.
  BOOL IsValid() const { return m_bIsValid != 0; }

 protected:
  DwAddress();
  DwAddress(const DwAddress& other);
  DwAddress(const DwString& str, DwMessageComponent* pParent);

  BYTE m_bIsValid;
};

class DwMailbox : public DwAddress {
 public:
  DwMailbox();
  DwMailbox(const DwMailbox& other);
  DwMailbox(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwMailbox() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  // The full name as written (phrase or comment), its encoded words decoded, and the
  // charset of its first encoded word that is not "us-ascii" (empty when none).
  const DwString& FullName() const { return m_fullName; }
  const DwString& DecodedFullName() const { return m_decodedFullName; }
  const DwString& FullNameCharset() const { return m_fullNameCharset; }
  // Sets the full name as written; the decoded name and charset follow from it.
  void SetFullName(const DwString& str);

  const DwString& Route() const { return m_route; }
  const DwString& LocalPart() const { return m_localPart; }
  void SetLocalPart(const DwString& str);
  const DwString& Domain() const { return m_domain; }
  void SetDomain(const DwString& str);

 private:
  void DecodeFullName();
  void UpdateValidity() { m_bIsValid = !m_localPart.empty() && !m_domain.empty(); }

  DwString m_fullName;
  DwString m_decodedFullName;
  DwString m_fullNameCharset;
  DwString m_route;
  DwString m_localPart;
  DwString m_domain;
};
