// Bodies: a multipart body is cut at its boundary delimiters into preamble, parts and
// epilogue; a message body holds one embedded message. A changed multipart body is written
// with CR LF line ends around its delimiters.
#include "DwBody.h"

#include <cstring>
#include <new>

#include "DwEntity.h"
#include "DwMediaType.h"

DwBody::DwBody() : m_parts(10), m_pMessage(nullptr), m_bClosed(TRUE) { SetClass(kCidBody, "DwBody"); }

DwBody::DwBody(const DwBody& other)
    : DwMessageComponent(other),
      m_preamble(other.m_preamble),
      m_epilogue(other.m_epilogue),
      m_parts(10),
      m_pMessage(nullptr),
      m_bClosed(other.m_bClosed) {
  m_parts.CloneFrom(other.m_parts, this);
  if (other.m_pMessage) {
    m_pMessage = (DwMessage*)other.m_pMessage->Clone();
    if (m_pMessage) m_pMessage->SetParent(this);
  }
}

DwBody::DwBody(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent), m_parts(10), m_pMessage(nullptr), m_bClosed(TRUE) {
  SetClass(kCidBody, "DwBody");
}

DwBody::~DwBody() { delete m_pMessage; }

DwMessageComponent* DwBody::Clone() const { return new (std::nothrow) DwBody(*this); }

void DwBody::DeleteChildren() {
  m_parts.DeleteAll();
  delete m_pMessage;
  m_pMessage = nullptr;
}

int DwBody::NestingLevel() const {
  int iLevel = 0;
  for (const DwMessageComponent* p = m_pParent; p; p = p->Parent()) {
    if (p->ClassId() == kCidBody) ++iLevel;
  }
  return iLevel;
}

int DwBody::EntityType(BOOL bAttach, DwString* pBoundary, DwMediaType** ppType) const {
  *ppType = nullptr;
  const DwMessageComponent* pParent = m_pParent;
  if (pParent == nullptr) return eTypeNull;
  int iClass = pParent->ClassId();
  if (iClass != kCidMessage && iClass != kCidBodyPart && iClass != kCidEntity) return eTypeNull;
  DwHeaders* pHeaders = ((const DwEntity*)pParent)->Headers();
  DwField* pField = pHeaders ? pHeaders->FindField("content-type", 12) : nullptr;
  if (pField == nullptr) return eTypeNull;
  DwFieldBody* pBody = pField->FieldBody();
  if (pBody == nullptr) {
    // The field's text was set without a parsed body. While parsing, a passing parse of
    // that text tells the type (attaching a body would mark the headers modified); while
    // assembling, the field gets the parsed body, which may take a new boundary.
    if (!bAttach) {
      DwMediaType type(pField->FieldBodyStr(), nullptr);
      type.Parse();
      *pBoundary = type.Boundary();
      return type.Type();
    }
    pBody = new (std::nothrow) DwMediaType(pField->FieldBodyStr(), nullptr);
    if (pBody == nullptr) return eTypeNull;
    pBody->Parse();
    pField->SetFieldBody(pBody);
  }
  if (pBody->ClassId() != kCidMediaType) return eTypeNull;
  *ppType = (DwMediaType*)pBody;
  *pBoundary = (*ppType)->Boundary();
  return (*ppType)->Type();
}

// What an entity made by parsing costs, with its header block, its body and the array of
// its first fields.
static const DWORD kEntityCost =
    DwNodeCost<DwBodyPart>() + DwNodeCost<DwHeaders>() + DwNodeCost<DwBody>() + 30 * sizeof(void*);

void DwBody::Parse() {
  BeginParse();
  DeleteChildren();
  m_preamble = DwString();
  m_epilogue = DwString();
  m_bClosed = TRUE;
  if (NestingLevel() >= DW_MAX_NESTING) return;
  DwMediaType* pType;
  DwString boundary;
  int iType = EntityType(FALSE, &boundary, &pType);
  if (iType == eTypeMessage) {
    if (!TakeNodeMemory(kEntityCost)) return;  // the body keeps its text
    m_pMessage = DwMessage::NewMessage(m_string, this);
    if (m_pMessage) m_pMessage->Parse();
  } else if (iType == eTypeMultipart) {
    ParseMultipart(boundary);
  }
}

void FindBoundary(const DwString& text, DWORD dwFrom, const DwString& boundary, DWORD* pdwDelimiter,
                  DWORD* pdwNextStart, BOOL* pbClosing) {
  const char* p = text.data();
  DWORD cb = text.length();
  const char* pb = boundary.data();
  DWORD cbb = boundary.length();
  // Candidate line starts: dwFrom itself when a line starts there, then every byte after
  // an LF.
  if (dwFrom > cb) dwFrom = cb;
  DWORD dwLine = dwFrom;
  BOOL bLineStart = dwFrom == 0 || p[dwFrom - 1] == '\n';
  for (;;) {
    if (!bLineStart) {
      if (dwLine >= cb) break;
      const char* pLf = (const char*)memchr(p + dwLine, '\n', cb - dwLine);
      if (pLf == nullptr) break;
      dwLine = (DWORD)(pLf - p) + 1;
    }
    bLineStart = FALSE;
    DWORD c = dwLine;
    if (cbb == 0 || cb - c < 2 + cbb || p[c] != '-' || p[c + 1] != '-' || memcmp(p + c + 2, pb, cbb) != 0) {
      continue;
    }
    DWORD j = c + 2 + cbb;
    BOOL bClosing = FALSE;
    if (j + 1 < cb && p[j] == '-' && p[j + 1] == '-') {
      bClosing = TRUE;
      j += 2;
    }
    while (j < cb && (p[j] == ' ' || p[j] == '\r')) ++j;
    if (j < cb && p[j] != '\n') continue;
    // The LF or CR LF in front of the delimiter belongs to it.
    DWORD dwDelimiter = c;
    if (c > dwFrom && p[c - 1] == '\n') {
      --dwDelimiter;
      if (dwDelimiter > dwFrom && p[dwDelimiter - 1] == '\r') --dwDelimiter;
    }
    *pdwDelimiter = dwDelimiter;
    *pdwNextStart = j < cb ? j + 1 : cb;
    *pbClosing = bClosing;
    return;
  }
  *pdwDelimiter = cb;
  *pdwNextStart = cb;
  *pbClosing = TRUE;
}

void DwBody::ParseMultipart(const DwString& boundary) {
  DWORD cb = m_string.length();
  if (boundary.empty()) {
    m_preamble = m_string;  // nothing can delimit a part
    return;
  }
  DWORD dwDelimiter, dwNext;
  BOOL bClosing;
  FindBoundary(m_string, 0, boundary, &dwDelimiter, &dwNext, &bClosing);
  m_preamble = DwString(m_string, 0, dwDelimiter);
  DWORD dwPos = dwNext;
  while (!bClosing) {
    // A part that cannot be made leaves the rest of the text, from the delimiter in front
    // of it, as an epilogue that no closing delimiter precedes.
    DWORD dwPartDelimiter = dwDelimiter;
    FindBoundary(m_string, dwPos, boundary, &dwDelimiter, &dwNext, &bClosing);
    DwBodyPart* pPart = nullptr;
    if (TakeNodeMemory(kEntityCost)) {
      pPart = DwBodyPart::NewBodyPart(DwString(m_string, dwPos, dwDelimiter - dwPos), this);
    }
    if (pPart == nullptr || !m_parts.AddOrDelete(pPart)) {
      m_bClosed = FALSE;
      dwPos = dwPartDelimiter;
      break;
    }
    pPart->Parse();
    dwPos = dwNext;
  }
  m_epilogue = DwString(m_string, dwPos, cb - dwPos);
}

void DwBody::Assemble() {
  if (!m_bModified) return;
  if (NestingLevel() < DW_MAX_NESTING) {
    DwMediaType* pType;
    DwString boundary;
    int iType = EntityType(TRUE, &boundary, &pType);
    if (iType == eTypeMultipart && pType) {
      AssembleMultipart(pType);
    } else if (iType == eTypeMessage && m_pMessage) {
      m_pMessage->Assemble();
      m_string = m_pMessage->AsString();
    }
  }
  m_bModified = false;
}

void DwBody::AssembleMultipart(DwMediaType* pType) {
  if (pType->Boundary().empty()) pType->CreateBoundary(NestingLevel());
  DwString boundary = pType->Boundary();
  DwString text(m_preamble);
  DWORD n = m_parts.Count();
  for (DWORD i = 0; i < n; ++i) {
    DwBodyPart* pPart = m_parts.At(i);
    pPart->Assemble();
    text.append("\r\n--", 4);
    text.append(boundary.data(), boundary.length());
    text.append("\r\n", 2);
    text.append(pPart->AsString().data(), pPart->AsString().length());
  }
  if (m_bClosed) {
    text.append("\r\n--", 4);
    text.append(boundary.data(), boundary.length());
    text.append("--\r\n", 4);
  }
  text.append(m_epilogue.data(), m_epilogue.length());
  m_string = text;
}

BOOL DwBody::AddBodyPart(DwBodyPart* pPart) {
  if (pPart == nullptr || !m_parts.AddOrDelete(pPart)) return FALSE;
  pPart->SetParent(this);
  SetModified();
  return TRUE;
}

void DwBody::SetMessage(DwMessage* pMessage) {
  if (pMessage == m_pMessage) return;
  delete m_pMessage;
  m_pMessage = pMessage;
  if (pMessage) pMessage->SetParent(this);
  SetModified();
}

void DwBody::SetPreamble(const DwString& str) {
  m_preamble = str;
  SetModified();
}
