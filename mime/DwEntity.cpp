// Entities: the split of an entity's text into header block and body, and writing a changed
// entity back as header block, CR LF and body.
#include "DwEntity.h"

#include <cstring>
#include <new>

// Either allocation may fail and leave its pointer null. IsComplete is then false, and Parse and
// Assemble do nothing.
DwEntity::DwEntity() : m_pHeaders(new (std::nothrow) DwHeaders()), m_pBody(new (std::nothrow) DwBody()) {
  SetClass(kCidEntity, "DwEntity");
  if (m_pHeaders) m_pHeaders->SetParent(this);
  if (m_pBody) m_pBody->SetParent(this);
}

DwEntity::DwEntity(const DwEntity& other)
    : DwMessageComponent(other), m_pHeaders(nullptr), m_pBody(nullptr) {
  // Clone can return null, which leaves this copy incomplete.
  if (other.m_pHeaders) m_pHeaders = (DwHeaders*)other.m_pHeaders->Clone();
  if (other.m_pBody) m_pBody = (DwBody*)other.m_pBody->Clone();
  if (m_pHeaders) m_pHeaders->SetParent(this);
  if (m_pBody) m_pBody->SetParent(this);
}

DwEntity::DwEntity(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent),
      m_pHeaders(new (std::nothrow) DwHeaders()),
      m_pBody(new (std::nothrow) DwBody()) {
  SetClass(kCidEntity, "DwEntity");
  if (m_pHeaders) m_pHeaders->SetParent(this);
  if (m_pBody) m_pBody->SetParent(this);
}

DwEntity::~DwEntity() {
  delete m_pBody;
  delete m_pHeaders;
}

DWORD DwEntity::HeaderLength(const char* p, DWORD cb) {
  DWORD dwHeaderEnd = 0;
  // An empty text, or one that begins with a blank line, has a header block of length 0.
  if (!(cb == 0 || p[0] == '\n' || (cb >= 2 && p[0] == '\r' && p[1] == '\n'))) {
    DWORD dwLine = 0;
    dwHeaderEnd = cb;  // the text may end inside the header block
    while (dwLine < cb) {
      // When there is no further LF, the last line is unterminated and the header block runs to
      // the end of the text.
      const char* pLf = (const char*)memchr(p + dwLine, '\n', cb - dwLine);
      if (pLf == nullptr) break;
      DWORD dwLf = (DWORD)(pLf - p);
      // A header line has a colon, or starts with a blank (a folded continuation).
      BOOL bHeaderLine = p[dwLine] == ' ' || p[dwLine] == '\t' || memchr(p + dwLine, ':', dwLf - dwLine) != nullptr;
      // A line that is no header line ends the block at its own start. The body then begins with
      // that line, and no blank line is dropped.
      if (!bHeaderLine) {
        dwHeaderEnd = dwLine;
        break;
      }
      DWORD dwNext = dwLf + 1;
      // When the next line is blank (LF or CR LF), the block ends after this line's LF. For "To:
      // a\r\n\r\nHi", the LF is at 6, the header block is 7 bytes and the body starts at 9 with
      // "Hi".
      if (dwNext < cb && (p[dwNext] == '\n' || (p[dwNext] == '\r' && dwNext + 1 < cb && p[dwNext + 1] == '\n'))) {
        dwHeaderEnd = dwNext;
        break;
      }
      dwLine = dwNext;
    }
  }
  return dwHeaderEnd;
}

void DwEntity::SplitHeaderAndBody(const DwString& text, DwString* pHeaders, DwString* pBody) {
  const char* p = text.data();
  DWORD cb = text.length();
  DWORD dwHeaderEnd = HeaderLength(p, cb);
  DWORD dwBodyStart = dwHeaderEnd;
  // The blank line is passed over only when it is present.
  if (dwBodyStart < cb && p[dwBodyStart] == '\n') {
    dwBodyStart += 1;
  } else if (dwBodyStart + 1 < cb && p[dwBodyStart] == '\r' && p[dwBodyStart + 1] == '\n') {
    dwBodyStart += 2;
  }
  *pHeaders = DwString(text, 0, dwHeaderEnd);
  *pBody = DwString(text, dwBodyStart, cb - dwBodyStart);
}

void DwEntity::Parse() {
  BeginParse();
  if (!IsComplete()) return;
  DwString headers, body;
  SplitHeaderAndBody(m_string, &headers, &body);
  // The headers are parsed before the body, because the body looks up its entity's Content-Type.
  SetChildText(m_pHeaders, headers);
  m_pHeaders->Parse();
  SetChildText(m_pBody, body);
  m_pBody->Parse();
}

void DwEntity::Assemble() {
  if (!m_bModified) return;
  if (!IsComplete()) return;
  // The body first: a multipart body built from scratch sets its boundary in the header.
  m_pBody->Assemble();
  m_pHeaders->Assemble();
  const DwString& headers = m_pHeaders->AsString();
  const DwString& body = m_pBody->AsString();
  DwString text;
  text.append(headers);
  // A header block that ended inside its last line gets that line ended first, so that
  // the body does not run on into it.
  DwHeaders::EndLastLine(&text);
  // This is the blank line that separates the header block from the body.
  text.append("\r\n", 2);
  text.append(body.data(), body.length());
  m_string = text;
  m_bModified = false;
}

DwMessage::DwMessage() { SetClass(kCidMessage, "DwMessage"); }

DwMessage::DwMessage(const DwMessage& other) : DwEntity(other) {}

DwMessage::DwMessage(const DwString& str, DwMessageComponent* pParent) : DwEntity(str, pParent) {
  SetClass(kCidMessage, "DwMessage");
}

DwMessage::~DwMessage() {}

DwMessage* DwMessage::NewMessage(const DwString& str, DwMessageComponent* pParent) {
  DwMessage* pMessage = new (std::nothrow) DwMessage(str, pParent);
  // Null is also returned when the headers or the body could not be allocated.
  if (pMessage && !pMessage->IsComplete()) {
    delete pMessage;
    return nullptr;
  }
  return pMessage;
}

DwMessageComponent* DwMessage::Clone() const {
  DwMessage* pCopy = new (std::nothrow) DwMessage(*this);
  if (pCopy && !pCopy->IsComplete()) {
    delete pCopy;
    return nullptr;
  }
  return pCopy;
}

DwBodyPart::DwBodyPart() { SetClass(kCidBodyPart, "DwBodyPart"); }

DwBodyPart::DwBodyPart(const DwBodyPart& other) : DwEntity(other) {}

DwBodyPart::DwBodyPart(const DwString& str, DwMessageComponent* pParent) : DwEntity(str, pParent) {
  SetClass(kCidBodyPart, "DwBodyPart");
}

DwBodyPart::~DwBodyPart() {}

DwBodyPart* DwBodyPart::NewBodyPart(const DwString& str, DwMessageComponent* pParent) {
  DwBodyPart* pPart = new (std::nothrow) DwBodyPart(str, pParent);
  if (pPart && !pPart->IsComplete()) {
    delete pPart;
    return nullptr;
  }
  return pPart;
}

DwMessageComponent* DwBodyPart::Clone() const {
  DwBodyPart* pCopy = new (std::nothrow) DwBodyPart(*this);
  if (pCopy && !pCopy->IsComplete()) {
    delete pCopy;
    return nullptr;
  }
  return pCopy;
}
