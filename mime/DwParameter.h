// One parameter of a media type or disposition ("attribute=value"), and the parameter list
// parsing and writing that both share.
#pragma once

#include "DwMessageComponent.h"
#include "DwTokenizer.h"

class DwParameter : public DwMessageComponent {
 public:
  DwParameter();
  DwParameter(const DwParameter& other);
  DwParameter(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwParameter() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  const DwString& Attribute() const { return m_attribute; }
  void SetAttribute(const DwString& str);
  // The value without the quotes of a quoted string.
  const DwString& Value() const { return m_value; }
  void SetValue(const DwString& str);

 private:
  friend void DwParseParameters(DwRfc1521Tokenizer& tkzr, DwNodeList<DwParameter>* pList,
                                DwMessageComponent* pParent);

  DwString m_attribute;
  DwString m_value;
};

// Reads "; attribute=value" pairs from the tokenizer's current token on and appends one
// parameter per complete pair; pairs without attribute or value are dropped. When the
// tree's allowance for nodes runs out, the rest of the text from the next attribute on
// becomes one parameter that keeps its text.
void DwParseParameters(DwRfc1521Tokenizer& tkzr, DwNodeList<DwParameter>* pList, DwMessageComponent* pParent);
// Appends "; " and each parameter's (assembled) text.
void DwAssembleParameters(const DwNodeList<DwParameter>& list, DwString* pOut);
// Appends a parameter to an owner's list, takes ownership and marks it modified; FALSE
// (parameter deleted) when the list cannot grow.
BOOL DwAddParameter(DwNodeList<DwParameter>* pList, DwParameter* pParam, DwMessageComponent* pOwner);
// The first parameter whose attribute equals pszAttribute case-insensitively, or null.
DwParameter* DwFindParameter(const DwNodeList<DwParameter>& list, const char* pszAttribute);
