// CZelEmail: loading and saving a message, its header fields as bytes and as wide text,
// the spam tag's subject prefix, the message identity and date parsing.
#include "ZelEmail.h"

#include <cstdlib>
#include <cstring>

#include "CountedText.h"
#include "Encodings.h"
#include "ZelIdentity.h"

namespace {

const char kDefaultCharset[] = "us-ascii";

// Copies at most cchDest - 1 bytes of a text and NUL-terminates the copy.
void CopyCut(char* pszDest, DWORD cchDest, const char* pSrc, DWORD cbSrc) {
  DWORD cb = cbSrc < cchDest - 1 ? cbSrc : cchDest - 1;
  memcpy(pszDest, pSrc, cb);
  pszDest[cb] = 0;
}

// A wide copy of cb bytes in a code page through MultiByteToWideChar; null when the
// conversion gives nothing.
LPWSTR MultiByteToNewWide(UINT uCodePage, const char* p, int cb) {
  if (cb <= 0) return NULL;
  return NewCountedText<WCHAR>(
      [&](LPWSTR pOut, int cchOut) { return MultiByteToWideChar(uCodePage, 0, p, cb, pOut, cchOut); });
}

// Wide text in the system's ANSI code page as a DwString; FALSE for null or empty text or
// when the conversion gives nothing.
BOOL WideToAnsi(LPCWSTR pszText, DwString* pOut) {
  if (pszText == NULL || pszText[0] == 0) return FALSE;
  // The conversion counts and writes the terminating NUL; the text's units do not.
  char* p = NewCountedText<char>([&](char* pBuffer, int cbBuffer) {
    return WideCharToMultiByte(CP_ACP, 0, pszText, -1, pBuffer, cbBuffer, NULL, NULL) - 1;
  });
  if (p == NULL) return FALSE;
  BOOL bConverted = p[0] != 0;
  if (bConverted) pOut->assign(p);
  free(p);
  return bConverted;
}

}  // namespace

void ZelCharsetOf(DwEntity* pEntity, LPCSTR pszDefault, char (&szCharset)[ZEL_CHARSET_CCH]) {
  DwHeaders* pHeaders = pEntity->Headers();
  DwMediaType* pType = pHeaders && pHeaders->HasContentType() ? pHeaders->ContentType() : NULL;
  DwParameter* pParam = pType ? pType->FindParameter("charset") : NULL;
  if (pParam) {
    CopyCut(szCharset, ZEL_CHARSET_CCH, pParam->Value().data(), pParam->Value().length());
  } else {
    CopyCut(szCharset, ZEL_CHARSET_CCH, pszDefault, (DWORD)strlen(pszDefault));
  }
}

CZelEmail::CZelEmail() : m_bZelProcessed(FALSE), m_bLoaded(FALSE), m_pMessage(NULL) {
  CopyCut(m_szCharset, sizeof(m_szCharset), kDefaultCharset, sizeof(kDefaultCharset) - 1);
}

CZelEmail::~CZelEmail() { delete m_pMessage; }

// ---- loading and saving ----

BOOL CZelEmail::LoadFromBuffer(LPCSTR pBuffer, DWORD cbBuffer) {
  if (pBuffer == NULL) return FALSE;
  delete m_pMessage;
  m_identity.clear();
  m_pMessage = DwMessage::NewMessage(DwString(pBuffer, cbBuffer), NULL);
  if (m_pMessage == NULL) return FALSE;
  m_pMessage->Parse();
  // A message that names no charset keeps the one of the message loaded before it.
  if (m_pMessage->Headers()->HasContentType()) {
    DwParameter* pParam = m_pMessage->Headers()->ContentType()->FindParameter("charset");
    if (pParam) CopyCut(m_szCharset, sizeof(m_szCharset), pParam->Value().data(), pParam->Value().length());
  }
  m_bLoaded = TRUE;
  return TRUE;
}

BOOL CZelEmail::LoadFromFile(LPCWSTR pszPath) {
  if (pszPath == NULL) return FALSE;
  HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  DWORD cbFile = SetFilePointer(hFile, 0, NULL, FILE_END);
  if (cbFile == 0 || cbFile == INVALID_SET_FILE_POINTER || SetFilePointer(hFile, 0, NULL, FILE_BEGIN) != 0) {
    CloseHandle(hFile);
    return FALSE;
  }
  char* pBuffer = (char*)malloc((size_t)cbFile + 1);
  if (pBuffer == NULL) {
    CloseHandle(hFile);
    return FALSE;
  }
  DWORD cbRead = 0;
  BOOL bRead = ReadFile(hFile, pBuffer, cbFile, &cbRead, NULL);
  CloseHandle(hFile);
  pBuffer[bRead ? cbRead : 0] = 0;
  BOOL bResult = bRead && cbRead == cbFile && LoadFromBuffer(pBuffer, cbFile);
  free(pBuffer);
  return bResult;
}

BOOL CZelEmail::SaveToFile(LPCWSTR pszPath) {
  if (m_pMessage == NULL || !m_bLoaded || pszPath == NULL || pszPath[0] == 0) return FALSE;
  HANDLE hFile = CreateFileW(pszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  m_pMessage->Assemble();
  const DwString& text = m_pMessage->AsString();
  DWORD cbWritten = 0;
  // A short or failed write (a full disk) is a failed save: the caller must not take the
  // file for the message.
  BOOL bWritten = WriteFile(hFile, text.data(), text.length(), &cbWritten, NULL) && cbWritten == text.length();
  CloseHandle(hFile);
  return bWritten;
}

// ---- header fields as bytes ----

LPCSTR CZelEmail::GetField(LPCSTR pszName) {
  if (m_pMessage == NULL || pszName == NULL) return NULL;
  DwField* pField = m_pMessage->Headers()->FindField(pszName);
  if (pField == NULL) return NULL;
  // A field changed through its parsed body (the subject prefix) gets its text first.
  if (pField->IsModified()) pField->Assemble();
  return pField->FieldBodyStr().c_str();
}

void CZelEmail::SetField(LPCSTR pszName, LPCSTR pszValue) {
  if (m_pMessage == NULL || pszName == NULL || pszValue == NULL) return;
  DwHeaders* pHeaders = m_pMessage->Headers();
  DwField* pField = pHeaders->FindField(pszName);
  if (pField) {
    pField->SetFieldBodyStr(DwString(pszValue));
  } else {
    pHeaders->AddField(pszName, DwString(pszValue));
  }
}

void CZelEmail::PrefixSubject(LPCSTR pszTag) {
  if (m_pMessage == NULL || pszTag == NULL) return;
  DwText* pSubject = m_pMessage->Headers()->Subject();
  if (pSubject == NULL) return;
  pSubject->Assemble();
  // The old text stays as it was written, encoded words included.
  DwString text(pszTag);
  text.append(" ", 1);
  text.append(pSubject->AsString());
  pSubject->FromString(text);
  pSubject->Parse();
}

LPCSTR CZelEmail::GetRawSubject() {
  if (m_pMessage == NULL) return NULL;
  DwText* pSubject = m_pMessage->Headers()->Subject();
  return pSubject ? pSubject->AsString().c_str() : NULL;
}

void CZelEmail::SetRawSubject(LPCSTR pszText) {
  if (m_pMessage == NULL || pszText == NULL) return;
  DwText* pSubject = m_pMessage->Headers()->Subject();
  if (pSubject == NULL) return;
  pSubject->FromString(pszText);
  pSubject->Parse();
}

BOOL CZelEmail::IsZelProcessed() {
  m_bZelProcessed = GetField("X-ZEL") != NULL;
  return m_bZelProcessed;
}

LPCSTR CZelEmail::GetRawHeaders() {
  if (m_pMessage == NULL) return NULL;
  m_pMessage->Headers()->Assemble();
  return m_pMessage->Headers()->AsString().c_str();
}

LPCSTR CZelEmail::GetRawBody() {
  if (m_pMessage == NULL) return NULL;
  m_pMessage->Body()->Assemble();
  return m_pMessage->Body()->AsString().c_str();
}

LPCSTR CZelEmail::GetRawMessage() {
  if (m_pMessage == NULL) return NULL;
  m_pMessage->Assemble();
  return m_pMessage->AsString().c_str();
}

DWORD CZelEmail::GetRawHeadersLength() {
  if (m_pMessage == NULL) return 0;
  m_pMessage->Headers()->Assemble();
  return m_pMessage->Headers()->AsString().length();
}

DWORD CZelEmail::GetRawMessageLength() {
  if (m_pMessage == NULL) return 0;
  m_pMessage->Assemble();
  return m_pMessage->AsString().length();
}

LPSTR* CZelEmail::GetReceivedLines(DWORD* pdwCount) {
  if (pdwCount) *pdwCount = 0;
  if (m_pMessage == NULL || pdwCount == NULL) return NULL;
  DwHeaders* pHeaders = m_pMessage->Headers();
  LPSTR* ppLines = NULL;
  DWORD dwCount = 0;
  for (DWORD i = 0; i < pHeaders->NumFields(); ++i) {
    DwField* pField = pHeaders->FieldAt(i);
    if (!pField->FieldNameStr().EqualsNoCase("Received")) continue;
    if (pField->IsModified()) pField->Assemble();
    const DwString& body = pField->FieldBodyStr();
    LPSTR pszLine = (LPSTR)malloc(body.length() + 1);
    LPSTR* ppGrown = pszLine ? (LPSTR*)realloc(ppLines, (dwCount + 1) * sizeof(LPSTR)) : NULL;
    if (ppGrown == NULL) {
      free(pszLine);
      for (DWORD j = 0; j < dwCount; ++j) free(ppLines[j]);
      free(ppLines);
      return NULL;
    }
    memcpy(pszLine, body.data(), body.length());
    pszLine[body.length()] = 0;
    ppLines = ppGrown;
    ppLines[dwCount++] = pszLine;
  }
  *pdwCount = dwCount;
  return ppLines;
}

// ---- header fields as wide text ----

LPWSTR CZelEmail::DecodeField(DwFieldBody* pBody) {
  if (pBody == NULL) return NULL;
  LPCSTR pszText = pBody->AsString().c_str();
  return NewCountedText<WCHAR>([&](LPWSTR pOut, int) { return DecodeHeaderText(pszText, m_szCharset, pOut); });
}

void CZelEmail::SetFieldText(DwFieldBody* pBody, LPCWSTR pszText) {
  DwString text;
  if (pBody == NULL || !WideToAnsi(pszText, &text)) return;
  pBody->FromString(text);
  // Parsed again, so that later reads of the tree see the new value.
  pBody->Parse();
}

LPWSTR CZelEmail::GetFrom() { return m_pMessage ? DecodeField(m_pMessage->Headers()->From()) : NULL; }
LPWSTR CZelEmail::GetTo() { return m_pMessage ? DecodeField(m_pMessage->Headers()->To()) : NULL; }
LPWSTR CZelEmail::GetCc() { return m_pMessage ? DecodeField(m_pMessage->Headers()->Cc()) : NULL; }
LPWSTR CZelEmail::GetBcc() { return m_pMessage ? DecodeField(m_pMessage->Headers()->Bcc()) : NULL; }
LPWSTR CZelEmail::GetSubject() { return m_pMessage ? DecodeField(m_pMessage->Headers()->Subject()) : NULL; }

void CZelEmail::SetFrom(LPCWSTR pszText) {
  if (m_pMessage && pszText && pszText[0]) SetFieldText(m_pMessage->Headers()->From(), pszText);
}
void CZelEmail::SetTo(LPCWSTR pszText) {
  if (m_pMessage && pszText && pszText[0]) SetFieldText(m_pMessage->Headers()->To(), pszText);
}
void CZelEmail::SetCc(LPCWSTR pszText) {
  if (m_pMessage && pszText && pszText[0]) SetFieldText(m_pMessage->Headers()->Cc(), pszText);
}
void CZelEmail::SetBcc(LPCWSTR pszText) {
  if (m_pMessage && pszText && pszText[0]) SetFieldText(m_pMessage->Headers()->Bcc(), pszText);
}
void CZelEmail::SetSubject(LPCWSTR pszText) {
  if (m_pMessage && pszText && pszText[0]) SetFieldText(m_pMessage->Headers()->Subject(), pszText);
}

void CZelEmail::SetBody(LPCWSTR pszText) {
  DwString text;
  if (m_pMessage == NULL || !WideToAnsi(pszText, &text)) return;
  m_pMessage->Body()->FromString(text);
  m_pMessage->Body()->Parse();
}

LPWSTR CZelEmail::GetFromDisplayName() {
  if (m_pMessage == NULL) return NULL;
  DwMailboxList* pFrom = m_pMessage->Headers()->From();
  if (pFrom == NULL || pFrom->NumMailboxes() == 0) return NULL;
  DwMailbox* pMailbox = pFrom->MailboxAt(0);
  const DwString& name = pMailbox->DecodedFullName();
  // A name without encoded words has no charset of its own: it converts as plain ASCII.
  UINT uCodePage = CharsetToCodePage(pMailbox->FullNameCharset().c_str());
  return NewCountedText<WCHAR>(
      [&](LPWSTR pOut, int) { return TextToWide(name.data(), (int)name.length(), pOut, uCodePage); });
}

LPWSTR CZelEmail::GetFromAddresses() {
  if (m_pMessage == NULL) return NULL;
  DwMailboxList* pFrom = m_pMessage->Headers()->From();
  if (pFrom == NULL) return NULL;
  DwString list;
  DWORD n = pFrom->NumMailboxes();
  for (DWORD i = 0; i < n; ++i) {
    DwMailbox* pMailbox = pFrom->MailboxAt(i);
    if (!pMailbox->LocalPart().empty() && pMailbox->Domain().length() > 1) {
      list.append(pMailbox->LocalPart());
      list.append("@", 1);
      list.append(pMailbox->Domain());
    }
    // Every mailbox keeps its place in the list, an unusable one as an empty entry.
    if (i + 1 < n) list.append(";", 1);
  }
  if (list.length() < 4) return NULL;
  return MultiByteToNewWide(CP_ACP, list.data(), (int)list.length());
}

LPWSTR CZelEmail::GetHeaderText() {
  if (m_pMessage == NULL) return NULL;
  const DwString& text = m_pMessage->Headers()->AsString();
  const char* pNul = (const char*)memchr(text.data(), 0, text.length());
  DWORD cch = pNul ? (DWORD)(pNul - text.data()) : text.length();
  if (cch == 0) return NULL;
  LPWSTR pszOut = (LPWSTR)malloc(((size_t)cch + 1) * sizeof(WCHAR));
  if (pszOut == NULL) return NULL;
  for (DWORD i = 0; i < cch; ++i) pszOut[i] = (WCHAR)(BYTE)text.data()[i];
  pszOut[cch] = 0;
  return pszOut;
}

DWORD CZelEmail::Reserved() { return 0; }

LPCSTR CZelEmail::GetCharset() { return m_szCharset; }

// ---- identity and dates ----

LPCSTR CZelEmail::GetMessageIdentity() {
  if (m_pMessage == NULL) return NULL;
  DwHeaders* pHeaders = m_pMessage->Headers();
  DwMsgId* pMsgId = pHeaders->MessageId();
  if (pMsgId == NULL) return NULL;
  // The identity is taken from the field's own bytes, not from the parsed local part, which
  // drops what is not an atom: "<a:1,b@host>" is "a:1,b", as a folder's identity table
  // records the stored message. The field itself is left as it was.
  ZelIdentityOfMessageId(pMsgId->AsString(), &m_identity);
  if (!m_identity.empty()) return m_identity.c_str();
  DwField* pArrival = pHeaders->FindField("X-OriginalArrivalTime");
  if (pArrival) {
    if (pArrival->IsModified()) pArrival->Assemble();
    // A field without a file time identifies nothing; the Date field does then.
    if (ZelIdentityOfArrivalTime(pArrival->FieldBodyStr(), &m_identity)) return m_identity.c_str();
  }
  DwDateTime* pDate = pHeaders->Date();
  if (pDate == NULL) return NULL;
  ZelIdentityOfDate(pDate->AsString(), &m_identity);
  return m_identity.c_str();
}

DWORD CZelEmail::ParseDate(LPCSTR pszDate) {
  if (pszDate == NULL || pszDate[0] == 0) return 0;
  DwDateTime date{DwString(pszDate)};
  date.Parse();
  return date.AsCalendarTime();
}
