// One header field: its name, its body text and its parsed body, whose class follows from
// the name (FieldBodyFor). Changing the body text drops the parsed body, so that the new
// text is written as it was given.
#pragma once

#include "DwFieldBody.h"

class DwField : public DwMessageComponent {
 public:
  DwField();
  DwField(const DwField& other);
  DwField(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwField() override;

  // A field on the given text, or null when out of memory.
  static DwField* NewField(const DwString& str, DwMessageComponent* pParent);

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  const DwString& FieldNameStr() const { return m_fieldName; }
  void SetFieldNameStr(const DwString& str);
  const DwString& FieldBodyStr() const { return m_fieldBody; }
  // Sets the body text and deletes the parsed body.
  void SetFieldBodyStr(const DwString& str);
  DwFieldBody* FieldBody() const { return m_pFieldBody; }
  // Takes ownership of pBody (which may be null) and deletes the old parsed body.
  void SetFieldBody(DwFieldBody* pBody);

  // A new, unparsed field body of the class that the field name calls for, on the given
  // text and with the given parent; null when out of memory.
  static DwFieldBody* FieldBodyFor(const DwString& fieldName, const DwString& bodyText,
                                   DwMessageComponent* pParent);
  // The class id that FieldBodyFor chooses for a field name.
  static int FieldBodyClassFor(const char* pName, DWORD cbName);

 private:
  DwString m_fieldName;
  DwString m_fieldBody;
  DwFieldBody* m_pFieldBody;
};
