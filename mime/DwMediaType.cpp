// Content-Type: "type/subtype; attribute=value ...", the enum tables with their written
// forms, and new boundaries for multipart bodies built from scratch.
#include "DwMediaType.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

#include "CharClass.h"

namespace {

struct EnumName {
  int iValue;
  const char* pszName;     // as matched (lower case)
  const char* pszWritten;  // as written by the enum-to-text direction
};

// Rows are tried in order. A row matches on its first letter, then its length, then a
// case-insensitive compare.
const EnumName g_types[] = {
    {eTypeText, "text", "Text"},
    {eTypeMultipart, "multipart", "Multipart"},
    {eTypeMessage, "message", "Message"},
    {eTypeApplication, "application", "Application"},
    {eTypeImage, "image", "Image"},
    {eTypeAudio, "audio", "Audio"},
    {eTypeVideo, "video", "Video"},
    {eTypeModel, "model", "Model"},
};

const EnumName g_subtypes[] = {
    {eSubtypePlain, "plain", "Plain"},
    {eSubtypeRichtext, "richtext", "Richtext"},
    {eSubtypeEnriched, "enriched", "Enriched"},
    {eSubtypeHtml, "html", "HTML"},
    {eSubtypeMixed, "mixed", "Mixed"},
    {eSubtypeAlternative, "alternative", "Alternative"},
    {eSubtypeDigest, "digest", "Digest"},
    {eSubtypeParallel, "parallel", "Parallel"},
    {eSubtypeRfc822, "rfc822", "Rfc822"},
    {eSubtypePartial, "partial", "Partial"},
    {eSubtypeExternalBody, "external-body", "External-body"},
    {eSubtypePostscript, "postscript", "Postscript"},
    {eSubtypeOctetStream, "octet-stream", "Octet-stream"},
    {eSubtypeJpeg, "jpeg", "jpeg"},
    {eSubtypeGif, "gif", "gif"},
    {eSubtypeBasic, "basic", "basic"},
    {eSubtypeMpeg, "mpeg", "mpeg"},
    {eSubtypeSigned, "signed", "signed"},
    {eSubtypeEncrypted, "encrypted", "encrypted"},
    {eSubtypeRfc822Headers, "rfc822-headers", "rfc822-headers"},
    {eSubtypeReport, "report", "report"},
    {eSubtypeDeliveryStatus, "delivery-status", "delivery-status"},
    {eSubtypeRelated, "related", "related"},
    {eSubtypeAppledouble, "appledouble", "appledouble"},
    {eSubtypeApplefile, "applefile", "applefile"},
};

template <size_t N>
int NameToEnum(const EnumName (&table)[N], const char* p, DWORD cb) {
  // Example: "TEXT" (cb 4) lowers 'T' to 't', meets "text" with the same length, and gives
  // eTypeText. "tex" fails on length and gives 1; empty text gives 0.
  if (cb == 0) return 0;
  char c = DwToLower(p[0]);
  for (const EnumName& e : table) {
    if (e.pszName[0] == c && strlen(e.pszName) == cb && DwStrncasecmp(e.pszName, p, cb) == 0) return e.iValue;
  }
  return 1;
}

template <size_t N>
const char* EnumToName(const EnumName (&table)[N], int iValue) {
  // 0 is written as an empty string and a value missing from the table as "Unknown". The written
  // form may differ in case from the matched one, e.g. "HTML".
  if (iValue == 0) return "";
  for (const EnumName& e : table) {
    if (e.iValue == iValue) return e.pszWritten;
  }
  return "Unknown";
}

}  // namespace

DwMediaType::DwMediaType() : m_iType(eTypeNull), m_iSubtype(eSubtypeNull), m_params(10) {
  SetClass(kCidMediaType, "DwMediaType");
}

DwMediaType::DwMediaType(const DwMediaType& other)
    : DwFieldBody(other),
      m_iType(other.m_iType),
      m_iSubtype(other.m_iSubtype),
      m_typeStr(other.m_typeStr),
      m_subtypeStr(other.m_subtypeStr),
      m_boundaryStr(other.m_boundaryStr),
      m_params(10) {
  m_params.CloneFrom(other.m_params, this);
}

DwMediaType::DwMediaType(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_iType(eTypeNull), m_iSubtype(eSubtypeNull), m_params(10) {
  SetClass(kCidMediaType, "DwMediaType");
}

DwMediaType::~DwMediaType() {}

DwMessageComponent* DwMediaType::Clone() const { return new (std::nothrow) DwMediaType(*this); }

void DwMediaType::Parse() {
  // Type, subtype and boundary are cleared first, so a text without them does not keep the old
  // values.
  BeginParse();
  m_params.DeleteAll();
  m_typeStr = DwString();
  m_subtypeStr = DwString();
  m_boundaryStr = DwString();
  DwRfc1521Tokenizer tkzr(m_string);
  // Comments before the type are skipped.
  tkzr.SkipComments();
  if (tkzr.Type() == eTkToken) {
    m_typeStr = tkzr.Token();
    tkzr.Next();
  }
  while (tkzr.Type() != eTkNull && !tkzr.IsSpecial('/') && !tkzr.IsSpecial(';')) tkzr.Next();
  if (tkzr.IsSpecial('/')) {
    tkzr.Next();
    tkzr.SkipComments();
    if (tkzr.Type() == eTkToken) {
      m_subtypeStr = tkzr.Token();
      tkzr.Next();
    }
  }
  // The parameters are read from where the tokenizer stopped.
  DwParseParameters(tkzr, &m_params, this);
  // The enums follow from the strings, so a type that is not in the table keeps its text while its
  // enum is 1.
  TypeStrToEnum();
  SubtypeStrToEnum();
  DwParameter* pBoundary = FindParameter("boundary");
  if (pBoundary) m_boundaryStr = pBoundary->Value();
}

void DwMediaType::Assemble() {
  if (!m_bModified) return;
  // The text is built from the strings, not the enums, so enum setters must refresh the string (as
  // SetSubtype does). An empty subtype writes no slash.
  DwString text(m_typeStr);
  if (!m_subtypeStr.empty()) {
    text.append("/", 1);
    text.append(m_subtypeStr.data(), m_subtypeStr.length());
  }
  DwAssembleParameters(m_params, &text);
  m_string = text;
  m_bModified = false;
}

const char* DwMediaType::TypeEnumName(int iType) { return EnumToName(g_types, iType); }

const char* DwMediaType::SubtypeEnumName(int iSubtype) { return EnumToName(g_subtypes, iSubtype); }

int DwMediaType::TypeStrToEnum(const char* p, DWORD cb) { return NameToEnum(g_types, p, cb); }

int DwMediaType::SubtypeStrToEnum(const char* p, DWORD cb) { return NameToEnum(g_subtypes, p, cb); }

void DwMediaType::TypeEnumToStr() { m_typeStr = TypeEnumName(m_iType); }

void DwMediaType::TypeStrToEnum() { m_iType = TypeStrToEnum(m_typeStr.data(), m_typeStr.length()); }

void DwMediaType::SubtypeEnumToStr() { m_subtypeStr = SubtypeEnumName(m_iSubtype); }

void DwMediaType::SubtypeStrToEnum() {
  m_iSubtype = SubtypeStrToEnum(m_subtypeStr.data(), m_subtypeStr.length());
}

void DwMediaType::SetSubtype(int iSubtype) {
  m_iSubtype = iSubtype;
  // Example: eSubtypeHtml becomes "HTML", and 0 becomes an empty subtype, which Assemble then
  // writes without '/'.
  SubtypeEnumToStr();
  SetModified();
}

void DwMediaType::SetBoundary(const DwString& str) {
  m_boundaryStr = str;
  DwParameter* pParam = FindParameter("boundary");
  // An existing boundary parameter is changed in place, so it keeps its position; a new one goes
  // at the end.
  if (pParam) {
    pParam->SetValue(str);
  } else {
    pParam = new (std::nothrow) DwParameter();
    if (pParam) {
      pParam->SetAttribute(DwString("boundary"));
      pParam->SetValue(str);
      AddParameter(pParam);
    }
  }
  SetModified();
}

BOOL DwMediaType::AddParameter(DwParameter* pParam) { return DwAddParameter(&m_params, pParam, this); }

DwString DwMediaType::MakeBoundary(int iLevel, DWORD dwNowSeconds, DWORD dwTimeValue) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char ach[64];
  int n = 0;
  const char* pszPrefix = "------------Boundary-";
  while (*pszPrefix) ach[n++] = *pszPrefix++;
  // Example: iLevel 3 gives "03", and -105 gives 105 % 100 = 5, so "05".
  int iTwoDigits = (iLevel < 0 ? -iLevel : iLevel) % 100;
  ach[n++] = (char)('0' + iTwoDigits / 10);
  ach[n++] = (char)('0' + iTwoDigits % 10);
  ach[n++] = '=';
  ach[n++] = '_';
  // Four base-36 digits of the seconds, lowest first. Example: 36 gives "0100".
  for (int i = 0; i < 4; ++i) {
    ach[n++] = kDigits[dwNowSeconds % 36];
    dwNowSeconds /= 36;
  }
  // A multiply-add step that wraps at 2^32.
  DWORD dwState = dwTimeValue + 444444444u;
  for (int iDraw = 0; iDraw < 4; ++iDraw) {
    dwState = dwState * 1103515245u + 12345u;
    // Each step gives four 6-bit slices (bits 0, 6, 12 and 18). Each slice is 0..63 and is taken
    // mod 36 to index kDigits. The whole boundary is 21 + 2 + 2 + 4 + 16 = 45 characters, within
    // ach.
    for (int iBit = 0; iBit <= 18; iBit += 6) ach[n++] = kDigits[((dwState >> iBit) & 0x3F) % 36];
  }
  return DwString(ach, (DWORD)n);
}

void DwMediaType::CreateBoundary(int iLevel) {
  // Each call draws from a new time value, so that two boundaries made within the same
  // second differ.
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter is atomic, so calls on different threads still get different counts.
  static std::atomic<DWORD> s_dwCalls{0};
  // The 64-bit tick count is folded to 32 bits by XOR of its halves. The counter times a constant
  // makes two calls in the same tick differ.
  DWORD dwTimeValue = (DWORD)ticks ^ (DWORD)(ticks >> 32) ^ ((s_dwCalls.fetch_add(1) + 1) * 2654435761u);
  // Only the low four base-36 digits of the seconds reach the boundary.
  SetBoundary(MakeBoundary(iLevel, (DWORD)time(nullptr), dwTimeValue));
}
