// The header block: splitting it into field texts (folded lines stay inside their field),
// lookup by name, the get-or-create accessors, and writing the fields back in order.
#include "DwHeaders.h"

#include <cstring>
#include <new>

#include "DwAddressList.h"
#include "DwDateTime.h"
#include "DwDispositionType.h"
#include "DwMechanism.h"
#include "DwMediaType.h"
#include "DwMsgId.h"
#include "DwText.h"

DwHeaders::DwHeaders() : m_fields(30) { SetClass(kCidHeaders, "DwHeaders"); }

DwHeaders::DwHeaders(const DwHeaders& other) : DwMessageComponent(other), m_fields(30) {
  m_fields.CloneFrom(other.m_fields, this);
}

DwHeaders::DwHeaders(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent), m_fields(30) {
  SetClass(kCidHeaders, "DwHeaders");
}

DwHeaders::~DwHeaders() {}

DwMessageComponent* DwHeaders::Clone() const { return new (std::nothrow) DwHeaders(*this); }

void DwHeaders::Parse() {
  BeginParse();
  m_fields.DeleteAll();
  const char* p = m_string.data();
  DWORD cb = m_string.length();
  DWORD dwPos = 0;
  while (dwPos < cb) {
    if (!TakeNodeMemory(DwField::kParsedCost)) {
      // The rest of the block stays one field that keeps its text.
      DwField* pRest = DwField::NewField(DwString(m_string, dwPos, cb - dwPos), this);
      if (pRest) {
        MarkUnparsedRest(pRest);
        m_fields.AddOrDelete(pRest);
      }
      break;
    }
    DWORD dwEnd = FieldEnd(p, cb, dwPos);
    DwField* pField = DwField::NewField(DwString(m_string, dwPos, dwEnd - dwPos), this);
    if (pField == nullptr || !m_fields.AddOrDelete(pField)) break;
    pField->Parse();
    dwPos = dwEnd;
  }
}

DWORD DwHeaders::FieldEnd(const char* p, DWORD cb, DWORD dwPos) {
  // A field runs up to and including an LF that no SP or TAB follows.
  DWORD dwEnd = dwPos;
  for (;;) {
    const char* pLf = (const char*)memchr(p + dwEnd, '\n', cb - dwEnd);
    if (pLf == nullptr) return cb;
    dwEnd = (DWORD)(pLf - p) + 1;
    if (dwEnd < cb && (p[dwEnd] == ' ' || p[dwEnd] == '\t')) continue;
    return dwEnd;
  }
}

void DwHeaders::EndLastLine(DwString* pText) {
  const char* p = pText->data();
  DWORD cb = pText->length();
  if (cb == 0 || p[cb - 1] == '\n') return;
  DWORD dwLine = cb;
  while (dwLine > 0 && p[dwLine - 1] != '\n') --dwLine;
  BOOL bHeaderLine = p[dwLine] == ' ' || p[dwLine] == '\t' || memchr(p + dwLine, ':', cb - dwLine) != nullptr;
  if (!bHeaderLine) pText->append(":", 1);
  pText->append("\r\n", 2);
}

namespace {

// Appends the text of a rebuilt field to the block. A line break inside it that no SP or
// TAB follows (a value set with line breaks) gets a blank behind it: the line goes on as a
// folded one instead of ending the block or starting a field of its own.
void AppendFolded(DwString* pText, const DwString& field) {
  const char* p = field.data();
  DWORD cb = field.length();
  DWORD dwFrom = 0;
  for (;;) {
    const char* pLf = (const char*)memchr(p + dwFrom, '\n', cb - dwFrom);
    DWORD dwNext = pLf ? (DWORD)(pLf - p) + 1 : cb;
    pText->append(p + dwFrom, dwNext - dwFrom);
    if (dwNext >= cb) break;
    if (p[dwNext] != ' ' && p[dwNext] != '\t') pText->append(" ", 1);
    dwFrom = dwNext;
  }
}

}  // namespace

void DwHeaders::Assemble() {
  if (!m_bModified) return;
  DwString text;
  DWORD n = m_fields.Count();
  for (DWORD i = 0; i < n; ++i) {
    DwField* pField = m_fields.At(i);
    // A field nobody changed keeps its text as it came.
    BOOL bRebuilt = pField->IsModified();
    pField->Assemble();
    // A block that ended without a line end gets one before a field that follows it, so
    // that an appended field starts a line of its own.
    EndLastLine(&text);
    if (bRebuilt) {
      AppendFolded(&text, pField->AsString());
    } else {
      text.append(pField->AsString());
    }
  }
  m_string = text;
  m_bModified = false;
}

BOOL DwHeaders::RemoveField(DwField* pField) {
  DWORD n = m_fields.Count();
  for (DWORD i = 0; i < n; ++i) {
    if (m_fields.At(i) != pField) continue;
    delete m_fields.Remove(i);
    SetModified();
    return TRUE;
  }
  return FALSE;
}

DwField* DwHeaders::FindField(const char* pszName) const {
  return pszName ? FindField(pszName, (DWORD)strlen(pszName)) : nullptr;
}

DwField* DwHeaders::FindField(const char* pName, DWORD cbName) const {
  DWORD n = m_fields.Count();
  for (DWORD i = 0; i < n; ++i) {
    DwField* pField = m_fields.At(i);
    const DwString& name = pField->FieldNameStr();
    if (name.length() == cbName && name.CompareNoCase(pName, cbName) == 0) return pField;
  }
  return nullptr;
}

BOOL DwHeaders::AddField(DwField* pField) {
  if (pField == nullptr || !m_fields.AddOrDelete(pField)) return FALSE;
  pField->SetParent(this);
  SetModified();
  return TRUE;
}

DwField* DwHeaders::AddField(const char* pszName, const DwString& body) {
  DwField* pField = new (std::nothrow) DwField();
  if (pField == nullptr) return nullptr;
  pField->SetFieldNameStr(DwString(pszName));
  pField->SetFieldBodyStr(body);
  if (!AddField(pField)) return nullptr;
  pField->SetModified();
  return pField;
}

DwFieldBody* DwHeaders::FieldBodyByName(const char* pszName) {
  DwField* pField = FindField(pszName);
  if (pField == nullptr) {
    pField = new (std::nothrow) DwField();
    if (pField == nullptr) return nullptr;
    DwString name(pszName);
    pField->SetFieldNameStr(name);
    DwFieldBody* pBody = DwField::FieldBodyFor(name, DwString(), pField);
    if (pBody == nullptr) {
      delete pField;
      return nullptr;
    }
    pField->SetFieldBody(pBody);
    if (!AddField(pField)) return nullptr;
    pField->SetModified();
    return pBody;
  }
  if (pField->FieldBody() == nullptr) {
    // The field's text was set without a parsed body. The new body is parsed from that
    // text, not from an empty one, so that writing the field out keeps its value.
    DwFieldBody* pBody = DwField::FieldBodyFor(pField->FieldNameStr(), pField->FieldBodyStr(), pField);
    if (pBody == nullptr) return nullptr;
    pBody->Parse();
    pField->SetFieldBody(pBody);
  }
  return pField->FieldBody();
}

namespace {

template <class T>
T* BodyOfClass(DwFieldBody* pBody, int iClassId) {
  return (pBody && pBody->ClassId() == iClassId) ? (T*)pBody : nullptr;
}

}  // namespace

DwMailboxList* DwHeaders::From() { return BodyOfClass<DwMailboxList>(FieldBodyByName("From"), kCidMailboxList); }
DwAddressList* DwHeaders::To() { return BodyOfClass<DwAddressList>(FieldBodyByName("To"), kCidAddressList); }
DwAddressList* DwHeaders::Cc() { return BodyOfClass<DwAddressList>(FieldBodyByName("Cc"), kCidAddressList); }
DwAddressList* DwHeaders::Bcc() { return BodyOfClass<DwAddressList>(FieldBodyByName("Bcc"), kCidAddressList); }
DwText* DwHeaders::Subject() { return BodyOfClass<DwText>(FieldBodyByName("Subject"), kCidText); }
DwDateTime* DwHeaders::Date() { return BodyOfClass<DwDateTime>(FieldBodyByName("Date"), kCidDateTime); }
DwMsgId* DwHeaders::MessageId() { return BodyOfClass<DwMsgId>(FieldBodyByName("Message-Id"), kCidMsgId); }
DwMediaType* DwHeaders::ContentType() {
  return BodyOfClass<DwMediaType>(FieldBodyByName("Content-Type"), kCidMediaType);
}
DwMechanism* DwHeaders::ContentTransferEncoding() {
  return BodyOfClass<DwMechanism>(FieldBodyByName("Content-Transfer-Encoding"), kCidMechanism);
}
DwDispositionType* DwHeaders::ContentDisposition() {
  return BodyOfClass<DwDispositionType>(FieldBodyByName("Content-Disposition"), kCidDispositionType);
}
