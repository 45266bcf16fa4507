// Content-Transfer-Encoding: the encoding as an enum.
#pragma once

#include "DwEnum.h"
#include "DwFieldBody.h"

class DwMechanism : public DwFieldBody {
 public:
  DwMechanism();
  DwMechanism(const DwMechanism& other);
  DwMechanism(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwMechanism() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  int AsEnum() const { return m_iCte; }
  void FromEnum(int iCte);

 private:
  // Set by Parse and FromEnum: eCteNull for an empty body, and eCteUnknown for a text whose first
  // byte starts no known name.
  int m_iCte;
};
