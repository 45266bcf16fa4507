// Received: the trace fields "from", "by", "via", "with", "id" and "for", and the date after
// the last ';'. The system reads Received lines only as text; the parts are for inspection.
#pragma once

#include "DwDateTime.h"

class DwStamp : public DwFieldBody {
 public:
  DwStamp();
  DwStamp(const DwStamp& other);
  DwStamp(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwStamp() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  const DwString& From() const { return m_from; }
  const DwString& By() const { return m_by; }
  const DwString& Via() const { return m_via; }
  const DwString& With() const { return m_with; }
  const DwString& Id() const { return m_id; }
  const DwString& For() const { return m_for; }
  // The date after the last ';'; null only when out of memory.
  DwDateTime* Date() const { return m_pDate; }

 private:
  DwString m_from;
  DwString m_by;
  DwString m_via;
  DwString m_with;
  DwString m_id;
  DwString m_for;
  DwDateTime* m_pDate;
};
