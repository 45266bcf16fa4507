// The identity rules shared by the message summary and the folders' identity tables.
#include "ZelIdentity.h"

namespace {

BOOL IsBlank(char c) { return c == ' ' || c == '\t'; }

// The field body as one line: line ends dropped (a folded field joins its lines with the
// blank that started each continuation), blanks trimmed at both ends.
void Unfolded(const char* p, DWORD cb, DwString* pOut) {
  pOut->assign("", 0);
  DWORD dwStart = 0;
  while (dwStart < cb && (IsBlank(p[dwStart]) || p[dwStart] == '\r' || p[dwStart] == '\n')) ++dwStart;
  DWORD dwEnd = cb;
  while (dwEnd > dwStart && (IsBlank(p[dwEnd - 1]) || p[dwEnd - 1] == '\r' || p[dwEnd - 1] == '\n')) --dwEnd;
  DWORD dwRun = dwStart;
  for (DWORD i = dwStart; i < dwEnd; ++i) {
    if (p[i] != '\r' && p[i] != '\n') continue;
    if (i > dwRun) pOut->append(DwString(p + dwRun, i - dwRun));
    dwRun = i + 1;
  }
  if (dwEnd > dwRun) pOut->append(DwString(p + dwRun, dwEnd - dwRun));
}

}  // namespace

void ZelIdentityOfMessageId(const DwString& body, DwString* pIdentity) {
  DwString value;
  Unfolded(body.data(), body.length(), &value);
  DWORD dwAt = value.find('@');
  if (dwAt == DwString::npos) {
    *pIdentity = value;
    return;
  }
  DWORD dwStart = value.find('<') != DwString::npos ? 1 : 0;
  if (dwAt < dwStart) dwAt = dwStart;  // "@" first, "<" later: nothing before the "@"
  pIdentity->assign(value, dwStart, dwAt - dwStart);
}

BOOL ZelIdentityOfArrivalTime(const DwString& body, DwString* pIdentity) {
  DWORD dwFileTime = body.find("FILETIME=");
  if (dwFileTime == DwString::npos) return FALSE;
  dwFileTime += 9;
  Unfolded(body.data() + dwFileTime, body.length() - dwFileTime, pIdentity);
  return TRUE;
}

void ZelIdentityOfDate(const DwString& body, DwString* pIdentity) { Unfolded(body.data(), body.length(), pIdentity); }

void ZelIdentityOfHeader(LPCSTR pText, DWORD cbText, DwString* pIdentity) {
  pIdentity->assign("", 0);
  DwString headerText, bodyText;
  DwEntity::SplitHeaderAndBody(DwString(pText, cbText), &headerText, &bodyText);
  DwHeaders headers(headerText);
  headers.Parse();
  DwField* pField = headers.FindField("Message-Id");
  if (pField) {
    ZelIdentityOfMessageId(pField->FieldBodyStr(), pIdentity);
    if (!pIdentity->empty()) return;
  }
  pField = headers.FindField("X-OriginalArrivalTime");
  if (pField && ZelIdentityOfArrivalTime(pField->FieldBodyStr(), pIdentity)) return;
  pField = headers.FindField("Date");
  if (pField) ZelIdentityOfDate(pField->FieldBodyStr(), pIdentity);
}
