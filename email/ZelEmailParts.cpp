// CZelEmail: the media types of the message and of its parts, the charsets of the parts and
// the code pages they call for.
#include <cstring>

#include "Encodings.h"
#include "ZelEmail.h"

namespace {

// Answers for a missing field, message or part.
const int kUnknown = 1;

int TypeOf(DwEntity* pEntity) {
  DwHeaders* pHeaders = pEntity->Headers();
  return pHeaders->HasContentType() ? pHeaders->ContentType()->Type() : kUnknown;
}

int SubtypeOf(DwEntity* pEntity) {
  DwHeaders* pHeaders = pEntity->Headers();
  return pHeaders->HasContentType() ? pHeaders->ContentType()->Subtype() : kUnknown;
}

int TransferEncodingOf(DwEntity* pEntity) {
  DwHeaders* pHeaders = pEntity->Headers();
  return pHeaders->HasContentTransferEncoding() ? pHeaders->ContentTransferEncoding()->AsEnum() : kUnknown;
}

}  // namespace

BOOL CZelEmail::IsMultipart() {
  return m_pMessage && m_pMessage->Headers()->HasContentType() && TypeOf(m_pMessage) == eTypeMultipart;
}

int CZelEmail::GetPartCount() {
  if (m_pMessage == NULL || !m_pMessage->Headers()->HasContentType()) return 0;
  if (TypeOf(m_pMessage) != eTypeMultipart) return 1;
  return (int)m_pMessage->Body()->NumBodyParts();
}

int CZelEmail::GetContentType() { return m_pMessage ? TypeOf(m_pMessage) : kUnknown; }
int CZelEmail::GetContentSubtype() { return m_pMessage ? SubtypeOf(m_pMessage) : kUnknown; }
int CZelEmail::GetTransferEncoding() { return m_pMessage ? TransferEncodingOf(m_pMessage) : kUnknown; }

// The part operations read a part only through presence tests before any accessor, so that
// asking about a part never adds a field to it.
DwBodyPart* CZelEmail::PartAt(int iPart) {
  if (m_pMessage == NULL) return NULL;
  m_pMessage->Body()->Assemble();
  if (!m_pMessage->Headers()->HasContentType() || TypeOf(m_pMessage) != eTypeMultipart) return NULL;
  if (iPart < 0 || (DWORD)iPart >= m_pMessage->Body()->NumBodyParts()) return NULL;
  return m_pMessage->Body()->BodyPartAt((DWORD)iPart);
}

int CZelEmail::GetPartContentType(int iPart) {
  DwBodyPart* pPart = PartAt(iPart);
  return pPart ? TypeOf(pPart) : kUnknown;
}

int CZelEmail::GetPartContentSubtype(int iPart) {
  DwBodyPart* pPart = PartAt(iPart);
  return pPart ? SubtypeOf(pPart) : kUnknown;
}

int CZelEmail::GetPartTransferEncoding(int iPart) {
  DwBodyPart* pPart = PartAt(iPart);
  return pPart ? TransferEncodingOf(pPart) : kUnknown;
}

void CZelEmail::GetPartCharset(int iPart, LPSTR pszCharset, DWORD* pcbCharset) {
  if (pszCharset == NULL || pcbCharset == NULL) return;
  DWORD cbBuffer = *pcbCharset;
  if (cbBuffer > 0) pszCharset[0] = 0;  // a buffer of no bytes has no room even for that
  *pcbCharset = 0;
  DwBodyPart* pPart = PartAt(iPart);
  if (pPart == NULL || !pPart->Headers()->HasContentType()) return;
  int iType = TypeOf(pPart);
  if (iType != eTypeText && iType != eTypeMessage) return;
  char szCharset[ZEL_CHARSET_CCH];
  ZelCharsetOf(pPart, m_szCharset, szCharset);
  DWORD cb = (DWORD)strlen(szCharset);
  if (cbBuffer > cb) {
    memcpy(pszCharset, szCharset, cb + 1);
    *pcbCharset = cb + 1;
  }
}

DWORD CZelEmail::GetCodePages(DWORD* pdwCodePages, DWORD dwCapacity) {
  if (pdwCodePages == NULL || dwCapacity == 0) return 0;
  int iParts = GetPartCount();
  if (iParts == 1) {
    pdwCodePages[0] = CharsetToCodePage(m_szCharset);
    return 1;
  }
  DWORD dwCount = 0;
  for (int i = 0; i < iParts && (DWORD)i < dwCapacity; ++i) {
    char szCharset[ZEL_CHARSET_CCH];
    DWORD cbCharset = sizeof(szCharset);
    GetPartCharset(i, szCharset, &cbCharset);
    // A part that names no charset (an image, say) counts as plain ASCII.
    pdwCodePages[dwCount++] = CharsetToCodePage(szCharset);
  }
  return dwCount;
}
