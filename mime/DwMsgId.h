// Message-Id, Content-Id: an identifier "<local-part@domain>".
#pragma once

#include "DwFieldBody.h"

class DwMsgId : public DwFieldBody {
 public:
  DwMsgId();
  DwMsgId(const DwMsgId& other);
  DwMsgId(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwMsgId() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  // Gives the identifier a new unique local part and a domain.
  virtual void CreateDefault();

  const DwString& LocalPart() const { return m_localPart; }
  void SetLocalPart(const DwString& str);
  const DwString& Domain() const { return m_domain; }
  void SetDomain(const DwString& str);

 private:
  DwString m_localPart;
  DwString m_domain;
};
