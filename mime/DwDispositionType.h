// Content-Disposition: the disposition type (inline, attachment) and its parameters.
#pragma once

#include "DwEnum.h"
#include "DwFieldBody.h"
#include "DwParameter.h"

class DwDispositionType : public DwFieldBody {
 public:
  DwDispositionType();
  DwDispositionType(const DwDispositionType& other);
  DwDispositionType(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwDispositionType() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  // Conversions between the enum and the text; each sets the one from the other.
  virtual void EnumToStr();
  virtual void StrToEnum();

  int DispositionType() const { return m_iDispositionType; }
  void SetDispositionType(int iType);
  const DwString& TypeStr() const { return m_typeStr; }
  void SetTypeStr(const DwString& str);

  DWORD NumParameters() const { return m_params.Count(); }
  // Throws DwBoundsException for an index outside 0..NumParameters()-1.
  DwParameter* ParameterAt(DWORD dwIndex) const { return m_params.At(dwIndex); }
  DwParameter* FindParameter(const char* pszAttribute) const { return DwFindParameter(m_params, pszAttribute); }
  BOOL AddParameter(DwParameter* pParam);

 private:
  int m_iDispositionType;
  DwString m_typeStr;
  DwNodeList<DwParameter> m_params;
};
