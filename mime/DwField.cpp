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

struct FieldClass {
  const char* pszName;
  int iClassId;
};

const FieldClass g_fieldClasses[] = {
    {"to", kCidAddressList},
    {"cc", kCidAddressList},
    {"bcc", kCidAddressList},
    {"reply-to", kCidAddressList},
    {"resent-to", kCidAddressList},
    {"resent-cc", kCidAddressList},
    {"resent-bcc", kCidAddressList},
    {"resent-reply-to", kCidAddressList},
    {"from", kCidMailboxList},
    {"resent-from", kCidMailboxList},
    {"sender", kCidMailbox},
    {"resent-sender", kCidMailbox},
    {"return-path", kCidMailbox},
    {"date", kCidDateTime},
    {"resent-date", kCidDateTime},
    {"message-id", kCidMsgId},
    {"resent-message-id", kCidMsgId},
    {"content-id", kCidMsgId},
    {"content-type", kCidMediaType},
    {"content-transfer-encoding", kCidMechanism},
    {"content-disposition", kCidDispositionType},
    {"received", kCidStamp},
};

BOOL IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

DwField::DwField() : m_pFieldBody(nullptr) { SetClass(kCidField, "DwField"); }

DwField::DwField(const DwField& other)
    : DwMessageComponent(other),
      m_fieldName(other.m_fieldName),
      m_fieldBody(other.m_fieldBody),
      m_pFieldBody(nullptr) {
  if (other.m_pFieldBody) {
    m_pFieldBody = (DwFieldBody*)other.m_pFieldBody->Clone();
    if (m_pFieldBody) m_pFieldBody->SetParent(this);
  }
}

DwField::DwField(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent), m_pFieldBody(nullptr) {
  SetClass(kCidField, "DwField");
}

DwField::~DwField() { delete m_pFieldBody; }

DwField* DwField::NewField(const DwString& str, DwMessageComponent* pParent) {
  return new (std::nothrow) DwField(str, pParent);
}

DwMessageComponent* DwField::Clone() const { return new (std::nothrow) DwField(*this); }

void DwField::Parse() {
  m_bModified = false;
  const char* p = m_string.data();
  DWORD cb = m_string.length();
  const char* pColon = (const char*)memchr(p, ':', cb);
  DWORD dwNameEnd = pColon ? (DWORD)(pColon - p) : cb;
  while (dwNameEnd > 0 && DwIsSpace(p[dwNameEnd - 1])) --dwNameEnd;
  m_fieldName = DwString(m_string, 0, dwNameEnd);
  if (pColon) {
    DWORD dwStart = (DWORD)(pColon - p) + 1;
    while (dwStart < cb && IsBlank(p[dwStart])) ++dwStart;
    DWORD dwEnd = cb;
    while (dwEnd > dwStart && DwIsSpace(p[dwEnd - 1])) --dwEnd;
    m_fieldBody = DwString(m_string, dwStart, dwEnd - dwStart);
  } else {
    m_fieldBody = DwString();
  }
  delete m_pFieldBody;
  m_pFieldBody = FieldBodyFor(m_fieldName, m_fieldBody, this);
  if (m_pFieldBody) m_pFieldBody->Parse();
}

void DwField::Assemble() {
  if (!m_bModified) return;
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
  m_fieldName = str;
  SetModified();
}

void DwField::SetFieldBodyStr(const DwString& str) {
  m_fieldBody = str;
  delete m_pFieldBody;
  m_pFieldBody = nullptr;
  SetModified();
}

void DwField::SetFieldBody(DwFieldBody* pBody) {
  if (pBody == m_pFieldBody) return;
  delete m_pFieldBody;
  m_pFieldBody = pBody;
  if (pBody) pBody->SetParent(this);
  SetModified();
}

int DwField::FieldBodyClassFor(const char* pName, DWORD cbName) {
  for (const FieldClass& fc : g_fieldClasses) {
    if (strlen(fc.pszName) == cbName && DwStrncasecmp(fc.pszName, pName, cbName) == 0) return fc.iClassId;
  }
  return kCidText;
}

DwFieldBody* DwField::FieldBodyFor(const DwString& fieldName, const DwString& bodyText, DwMessageComponent* pParent) {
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
