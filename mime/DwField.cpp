// Header fields: splitting a field text into name and body, choosing the parsed body's
// class by the field name, and rebuilding a changed field as "name: body" CR LF.
#include "DwField.h"

#include <cstring>
#include <new>

#include "CharClass.h"
#include "DwAddressList.h"
#include "DwDateTime.h"
#include "DwDispositionType.h"
#include "DwMechanism.h"
#include "DwMediaType.h"
#include "DwMsgId.h"
#include "DwStamp.h"
#include "DwText.h"

namespace {

// Each row holds one known field name, its length, and the class id of its parsed body.
struct FieldClass {
  const char* pszName;
  DWORD cbName;
  int iClassId;
};

// sizeof counts the terminating NUL, so "to" gets length 2.
#define FIELD_CLASS(name, id) {name, sizeof(name) - 1, id}

const FieldClass g_fieldClasses[] = {
    FIELD_CLASS("to", kCidAddressList),
    FIELD_CLASS("cc", kCidAddressList),
    FIELD_CLASS("bcc", kCidAddressList),
    FIELD_CLASS("reply-to", kCidAddressList),
    FIELD_CLASS("resent-to", kCidAddressList),
    FIELD_CLASS("resent-cc", kCidAddressList),
    FIELD_CLASS("resent-bcc", kCidAddressList),
    FIELD_CLASS("resent-reply-to", kCidAddressList),
    FIELD_CLASS("from", kCidMailboxList),
    FIELD_CLASS("resent-from", kCidMailboxList),
    FIELD_CLASS("sender", kCidMailbox),
    FIELD_CLASS("resent-sender", kCidMailbox),
    FIELD_CLASS("return-path", kCidMailbox),
    FIELD_CLASS("date", kCidDateTime),
    FIELD_CLASS("resent-date", kCidDateTime),
    FIELD_CLASS("message-id", kCidMsgId),
    FIELD_CLASS("resent-message-id", kCidMsgId),
    FIELD_CLASS("content-id", kCidMsgId),
    FIELD_CLASS("content-type", kCidMediaType),
    FIELD_CLASS("content-transfer-encoding", kCidMechanism),
    FIELD_CLASS("content-disposition", kCidDispositionType),
    FIELD_CLASS("received", kCidStamp),
};

BOOL IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The field, the largest parsed body (a Received stamp with its date) and the first mailbox
// of a list with the first slots of its array.
const DWORD DwField::kParsedCost = DwNodeCost<DwField>() + DwNodeCost<DwStamp>() + DwNodeCost<DwDateTime>() +
                                   10 * sizeof(void*) + DwNodeCost<DwMailbox>();

DwField::DwField() : m_pFieldBody(nullptr), m_bBodyPending(false) { SetClass(kCidField, "DwField"); }

DwField::DwField(const DwField& other)
    : DwMessageComponent(other),
      m_fieldName(other.m_fieldName),
      m_fieldBody(other.m_fieldBody),
      m_pFieldBody(nullptr),
      m_bBodyPending(other.m_bBodyPending) {
  // When the clone fails, this copy has no parsed body.
  if (other.m_pFieldBody) {
    m_pFieldBody = (DwFieldBody*)other.m_pFieldBody->Clone();
    if (m_pFieldBody) m_pFieldBody->SetParent(this);
  }
}

DwField::DwField(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent), m_pFieldBody(nullptr), m_bBodyPending(false) {
  SetClass(kCidField, "DwField");
}

DwField::~DwField() { delete m_pFieldBody; }

DwField* DwField::NewField(const DwString& str, DwMessageComponent* pParent) {
  return new (std::nothrow) DwField(str, pParent);
}

DwMessageComponent* DwField::Clone() const { return new (std::nothrow) DwField(*this); }

BOOL DwField::SplitField(const char* p, DWORD cb, DWORD* pdwNameEnd, DWORD* pdwBodyStart, DWORD* pdwBodyEnd) {
  const char* pColon = (const char*)memchr(p, ':', cb);
  // Without a colon, the whole text is the name, trimmed, and the body is empty.
  DWORD dwNameEnd = pColon ? (DWORD)(pColon - p) : cb;
  while (dwNameEnd > 0 && DwIsSpace(p[dwNameEnd - 1])) --dwNameEnd;
  *pdwNameEnd = dwNameEnd;
  *pdwBodyStart = *pdwBodyEnd = cb;
  // For "Subject :  Hi\r\n", the name is "Subject" (7 bytes, trailing space trimmed). The body
  // starts at 11, after the blanks, and ends at 13, before the CR LF, so it is "Hi".
  if (!pColon) return FALSE;
  DWORD dwStart = (DWORD)(pColon - p) + 1;
  while (dwStart < cb && IsBlank(p[dwStart])) ++dwStart;
  DWORD dwEnd = cb;
  while (dwEnd > dwStart && DwIsSpace(p[dwEnd - 1])) --dwEnd;
  *pdwBodyStart = dwStart;
  *pdwBodyEnd = dwEnd;
  return TRUE;
}

void DwField::Parse() {
  m_bModified = false;
  DWORD dwNameEnd, dwStart, dwEnd;
  BOOL bBody = SplitField(m_string.data(), m_string.length(), &dwNameEnd, &dwStart, &dwEnd);
  m_fieldName = DwString(m_string, 0, dwNameEnd);
  m_fieldBody = bBody ? DwString(m_string, dwStart, dwEnd - dwStart) : DwString();
  delete m_pFieldBody;
  m_pFieldBody = nullptr;
  // The parsed body is built lazily on the first FieldBody call, so a field that is never asked
  // for costs no parsing.
  m_bBodyPending = true;
}

DwFieldBody* DwField::FieldBody() const {
  if (m_bBodyPending) {
    // The flag is cleared before the body is built, so a failed allocation is not retried, and
    // null is returned until the next Parse.
    m_bBodyPending = false;
    m_pFieldBody = FieldBodyFor(m_fieldName, m_fieldBody, const_cast<DwField*>(this));
    if (m_pFieldBody) m_pFieldBody->Parse();
  }
  return m_pFieldBody;
}

void DwField::Assemble() {
  if (!m_bModified) return;
  if (IsUnparsedRest()) {
    m_bModified = false;  // the lines that the header block left unparsed, as they came
    return;
  }
  // The assembled text of a parsed body replaces the stored body text. Without a parsed body, the
  // body text stays as it was set or parsed.
  if (m_pFieldBody) {
    m_pFieldBody->Assemble();
    m_fieldBody = m_pFieldBody->AsString();
  }
  DwString text;
  text.append(m_fieldName.data(), m_fieldName.length());
  text.append(": ", 2);
  text.append(m_fieldBody.data(), m_fieldBody.length());
  text.append("\r\n", 2);
  m_string = text;
  m_bModified = false;
}

void DwField::SetFieldNameStr(const DwString& str) {
  FieldBody();  // a parsed body still to be built takes its class from the old name
  m_fieldName = str;
  SetModified();
}

void DwField::SetFieldBodyStr(const DwString& str) {
  m_fieldBody = str;
  delete m_pFieldBody;
  m_pFieldBody = nullptr;
  // From here on FieldBody returns null until the next Parse, because nothing is pending and no
  // parsed body exists.
  m_bBodyPending = false;
  SetModified();
}

void DwField::SetFieldBody(DwFieldBody* pBody) {
  m_bBodyPending = false;
  // Takes ownership of pBody. Passing the current pointer deletes nothing and does not mark the
  // field modified.
  if (pBody == m_pFieldBody) return;
  delete m_pFieldBody;
  m_pFieldBody = pBody;
  if (pBody) pBody->SetParent(this);
  SetModified();
}

int DwField::FieldBodyClassFor(const char* pName, DWORD cbName) {
  for (const FieldClass& fc : g_fieldClasses) {
    // Names are compared without case and only at full length, so "tox" does not match "to".
    if (fc.cbName == cbName && DwStrncasecmp(fc.pszName, pName, cbName) == 0) return fc.iClassId;
  }
  // Any other field name gets a plain text body.
  return kCidText;
}

DwFieldBody* DwField::FieldBodyFor(const DwString& fieldName, const DwString& bodyText, DwMessageComponent* pParent) {
  // The new body is not parsed here; FieldBody does that. Null is returned when the allocation
  // fails.
  switch (FieldBodyClassFor(fieldName.data(), fieldName.length())) {
    case kCidAddressList:
      return new (std::nothrow) DwAddressList(bodyText, pParent);
    case kCidMailboxList:
      return new (std::nothrow) DwMailboxList(bodyText, pParent);
    case kCidMailbox:
      return new (std::nothrow) DwMailbox(bodyText, pParent);
    case kCidDateTime:
      return new (std::nothrow) DwDateTime(bodyText, pParent);
    case kCidMsgId:
      return new (std::nothrow) DwMsgId(bodyText, pParent);
    case kCidMediaType:
      return new (std::nothrow) DwMediaType(bodyText, pParent);
    case kCidMechanism:
      return new (std::nothrow) DwMechanism(bodyText, pParent);
    case kCidDispositionType:
      return new (std::nothrow) DwDispositionType(bodyText, pParent);
    case kCidStamp:
      return new (std::nothrow) DwStamp(bodyText, pParent);
    default:
      return new (std::nothrow) DwText(bodyText, pParent);
  }
}
