// The header block of an entity: its fields in order, lookup by name, and the get-or-create
// accessors for the parsed bodies of the common fields. Reading a field through such an
// accessor adds an empty field when the block has none of that name.
#pragma once

#include "DwField.h"

class DwAddressList;
class DwDateTime;
class DwDispositionType;
class DwMailboxList;
class DwMechanism;
class DwMediaType;
class DwMsgId;
class DwText;

class DwHeaders : public DwMessageComponent {
 public:
  DwHeaders();
  DwHeaders(const DwHeaders& other);
  DwHeaders(const DwString& str, DwMessageComponent* pParent = nullptr);
  ~DwHeaders() override;

  void Parse() override;
  void Assemble() override;
  DwMessageComponent* Clone() const override;

  DWORD NumFields() const { return m_fields.Count(); }
  // Throws DwBoundsException for an index outside 0..NumFields()-1.
  DwField* FieldAt(DWORD dwIndex) const { return m_fields.At(dwIndex); }
  // The first field whose whole name equals the given one case-insensitively, or null.
  DwField* FindField(const char* pszName) const;
  DwField* FindField(const char* pName, DWORD cbName) const;
  DwField* FindField(const DwString& name) const { return FindField(name.data(), name.length()); }

  BOOL HasContentType() const { return FindField("content-type") != nullptr; }
  BOOL HasContentTransferEncoding() const { return FindField("content-transfer-encoding") != nullptr; }
  BOOL HasContentDisposition() const { return FindField("content-disposition") != nullptr; }

  // Get-or-create accessors; null only when out of memory.
  DwMailboxList* From();
  DwAddressList* To();
  DwAddressList* Cc();
  DwAddressList* Bcc();
  DwText* Subject();
  DwDateTime* Date();
  DwMsgId* MessageId();
  DwMediaType* ContentType();
  DwMechanism* ContentTransferEncoding();
  DwDispositionType* ContentDisposition();
  // The same for any field name (spelled as given when the field is created).
  DwFieldBody* FieldBodyByName(const char* pszName);

  // Appends a field at the end of the block, takes ownership, sets its parent and marks
  // the headers modified. FALSE when the list cannot grow (the field is deleted then).
  BOOL AddField(DwField* pField);
  // Creates and appends a field with the given name and body text; null when out of memory.
  DwField* AddField(const char* pszName, const DwString& body);
  // Takes a field of this block out and deletes it; FALSE when the field is not one of
  // the block's.
  BOOL RemoveField(DwField* pField);

  // Ends the last line of a header text that has no line end with CR LF, so that what is
  // written behind it starts a line of its own. A line that would not read as a header line
  // then (no colon, no leading blank: the text ended inside it) gets a colon first, so that
  // it does not end the header block when the text is parsed again.
  static void EndLastLine(DwString* pText);
  // Where the field that starts at dwPos of a header block ends: after the first LF that no
  // SP or TAB follows, or at the block's end.
  static DWORD FieldEnd(const char* p, DWORD cb, DWORD dwPos);

 private:
  DwNodeList<DwField> m_fields;
};
