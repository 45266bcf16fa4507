// Content-Type: a media type and subtype (as enums and as text) with parameters, among them
// the multipart boundary.
#pragma once

#include "DwEnum.h"
#include "DwFieldBody.h"
#include "DwParameter.h"

class DwMediaType : public DwFieldBody {
 public:
  DwMediaType();
  DwMediaType(const DwMediaType& other);
  DwMediaType(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwMediaType() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  // Makes a new boundary for a multipart body nested iLevel deep and sets it.
  virtual void CreateBoundary(int iLevel);
  // Conversions between the enums and the texts; each sets the one from the other.
  virtual void TypeEnumToStr();
  virtual void TypeStrToEnum();
  virtual void SubtypeEnumToStr();
  virtual void SubtypeStrToEnum();

  int Type() const { return m_iType; }
  const DwString& TypeStr() const { return m_typeStr; }
  int Subtype() const { return m_iSubtype; }
  void SetSubtype(int iSubtype);
  const DwString& SubtypeStr() const { return m_subtypeStr; }

  const DwString& Boundary() const { return m_boundaryStr; }
  // Sets the boundary text and the "boundary" parameter (added when missing).
  void SetBoundary(const DwString& str);

  DWORD NumParameters() const { return m_params.Count(); }
  // Throws DwBoundsException for an index outside 0..NumParameters()-1.
  DwParameter* ParameterAt(DWORD dwIndex) const { return m_params.At(dwIndex); }
  DwParameter* FindParameter(const char* pszAttribute) const { return DwFindParameter(m_params, pszAttribute); }
  // Appends a parameter and takes ownership; FALSE (parameter deleted) when the list
  // cannot grow.
  BOOL AddParameter(DwParameter* pParam);

  // The written form of the enums: "Text", "Plain", "Unknown" ...; empty for 0.
  static const char* TypeEnumName(int iType);
  static const char* SubtypeEnumName(int iSubtype);
  // Text to enum: 0 for an empty text, 1 for one that names no known value.
  static int TypeStrToEnum(const char* p, DWORD cb);
  static int SubtypeStrToEnum(const char* p, DWORD cb);

  // The boundary text that CreateBoundary makes from its inputs.
  static DwString MakeBoundary(int iLevel, DWORD dwNowSeconds, DWORD dwRandomSeed);

 private:
  int m_iType;
  int m_iSubtype;
  DwString m_typeStr;
  DwString m_subtypeStr;
  DwString m_boundaryStr;
  DwNodeList<DwParameter> m_params;
};
