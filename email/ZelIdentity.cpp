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

namespace {

// The three fields an identity comes from: the first of each name, as DwHeaders::FindField
// finds them.
struct IdentityFields {
  BOOL bMessageId, bArrivalTime, bDate;
  DwString messageId, arrivalTime, date;
};

// Finds the fields in a header block as DwHeaders::Parse and DwField::Parse split it,
// without making a node per field. FALSE when the block has more fields
// than the parser's node allowance makes nodes for: the parser then leaves the rest of the
// block as one unparsed field, and only the parser itself gives the same answer.
BOOL FindIdentityFields(const char* p, DWORD cb, IdentityFields* pFields) {
  static const struct {
    const char* pszName;
    DWORD cbName;
  } kNames[] = {{"Message-Id", 10}, {"X-OriginalArrivalTime", 21}, {"Date", 4}};
  BOOL* pFound[] = {&pFields->bMessageId, &pFields->bArrivalTime, &pFields->bDate};
  DwString* pBody[] = {&pFields->messageId, &pFields->arrivalTime, &pFields->date};
  for (BOOL* pb : pFound) *pb = FALSE;

  ULONGLONG qwAllowance = DW_NODE_ALLOWANCE + (ULONGLONG)cb * DW_NODE_BYTES_PER_TEXT_BYTE;
  if (qwAllowance > 0xFFFFFFFEull) qwAllowance = 0xFFFFFFFEull;  // the parser's budget is 32-bit
  ULONGLONG qwTaken = 0;
  DWORD dwPos = 0;
  while (dwPos < cb) {
    qwTaken += DwField::kParsedCost;
    if (qwTaken > qwAllowance) return FALSE;
    DWORD dwEnd = DwHeaders::FieldEnd(p, cb, dwPos);
    const char* pField = p + dwPos;
    DWORD dwNameEnd, dwBodyStart, dwBodyEnd;
    BOOL bBody = DwField::SplitField(pField, dwEnd - dwPos, &dwNameEnd, &dwBodyStart, &dwBodyEnd);
    dwPos = dwEnd;
    for (int i = 0; i < 3; ++i) {
      if (*pFound[i] || dwNameEnd != kNames[i].cbName || DwStrncasecmp(pField, kNames[i].pszName, dwNameEnd) != 0)
        continue;
      *pFound[i] = TRUE;
      if (bBody) pBody[i]->assign(pField + dwBodyStart, dwBodyEnd - dwBodyStart);
    }
  }
  return TRUE;
}

}  // namespace

void ZelIdentityOfHeader(LPCSTR pText, DWORD cbText, DwString* pIdentity) {
  pIdentity->assign("", 0);
  const char* p = pText ? pText : "";
  DWORD cbHeader = DwEntity::HeaderLength(p, pText ? cbText : 0);
  IdentityFields fields;
  if (!FindIdentityFields(p, cbHeader, &fields)) {
    DwHeaders headers(DwString(p, cbHeader));
    headers.Parse();
    DwField* pField = headers.FindField("Message-Id");
    if ((fields.bMessageId = pField != nullptr)) fields.messageId = pField->FieldBodyStr();
    pField = headers.FindField("X-OriginalArrivalTime");
    if ((fields.bArrivalTime = pField != nullptr)) fields.arrivalTime = pField->FieldBodyStr();
    pField = headers.FindField("Date");
    if ((fields.bDate = pField != nullptr)) fields.date = pField->FieldBodyStr();
  }
  if (fields.bMessageId) {
    ZelIdentityOfMessageId(fields.messageId, pIdentity);
    if (!pIdentity->empty()) return;
  }
  if (fields.bArrivalTime && ZelIdentityOfArrivalTime(fields.arrivalTime, pIdentity)) return;
  if (fields.bDate) ZelIdentityOfDate(fields.date, pIdentity);
}
