// One header field: its name, its body text and its parsed body, whose class follows from
// the name (FieldBodyFor). Changing the body text drops the parsed body, so that the new
// text is written as it was given. The parsed body of a parsed field is built when it is
// first asked for: most fields of a message are never looked at, and a parsed body that
// nobody asked for could not have changed the field.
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
  // How Parse splits a field's text: the name ends at *pdwNameEnd (before the first colon,
  // white space dropped); the body runs from *pdwBodyStart to *pdwBodyEnd (after the colon,
  // blanks dropped at its start and white space at its end). FALSE when there is no colon
  // (no body).
  static BOOL SplitField(const char* p, DWORD cb, DWORD* pdwNameEnd, DWORD* pdwBodyStart, DWORD* pdwBodyEnd);
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  const DwString& FieldNameStr() const { return m_fieldName; }
  void SetFieldNameStr(const DwString& str);
  const DwString& FieldBodyStr() const { return m_fieldBody; }
  // Sets the body text and deletes the parsed body.
  void SetFieldBodyStr(const DwString& str);
  // The parsed body (built and parsed on first use after Parse), or null when it was
  // dropped or cannot be allocated.
  DwFieldBody* FieldBody() const;
  // Takes ownership of pBody (which may be null) and deletes the old parsed body.
  void SetFieldBody(DwFieldBody* pBody);

  // A new, unparsed field body of the class that the field name calls for, on the given
  // text and with the given parent; null when out of memory.
  static DwFieldBody* FieldBodyFor(const DwString& fieldName, const DwString& bodyText,
                                   DwMessageComponent* pParent);
  // What a field costs when parsing makes it: the field, its parsed body (of the largest
  // class, since the name is not looked at while parsing) and the first mailbox of an
  // address or mailbox list, which parsing makes whatever is left of the tree's allowance.
  static const DWORD kParsedCost;

  // The class id that FieldBodyFor chooses for a field name.
  static int FieldBodyClassFor(const char* pName, DWORD cbName);

 private:
  DwString m_fieldName;
  DwString m_fieldBody;
  mutable DwFieldBody* m_pFieldBody;
  // Parse has run and the parsed body is still to be built from m_fieldBody.
  mutable bool m_bBodyPending;
};
