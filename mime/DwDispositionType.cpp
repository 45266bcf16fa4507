// Content-Disposition: the disposition type (compared without case, as RFC 2183 has it)
// and its parameters.
#include "DwDispositionType.h"

#include <new>

// The type starts as null, with no type text and no parameters.
DwDispositionType::DwDispositionType() : m_iDispositionType(eDispTypeNull), m_params(10) {
  SetClass(kCidDispositionType, "DwDispositionType");
}

DwDispositionType::DwDispositionType(const DwDispositionType& other)
    : DwFieldBody(other), m_iDispositionType(other.m_iDispositionType), m_typeStr(other.m_typeStr), m_params(10) {
  // The parameters are deep-copied, and this object becomes their parent.
  m_params.CloneFrom(other.m_params, this);
}

DwDispositionType::DwDispositionType(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_iDispositionType(eDispTypeNull), m_params(10) {
  SetClass(kCidDispositionType, "DwDispositionType");
}

DwDispositionType::~DwDispositionType() {}

DwMessageComponent* DwDispositionType::Clone() const { return new (std::nothrow) DwDispositionType(*this); }

void DwDispositionType::Parse() {
  BeginParse();
  // The reset comes first, so a text with no leading token leaves the type null with no type text,
  // and its parameters are read from the start.
  m_iDispositionType = eDispTypeNull;
  m_typeStr = DwString();
  m_params.DeleteAll();
  DwRfc1521Tokenizer tkzr(m_string);
  tkzr.SkipComments();
  if (tkzr.Type() == eTkToken) {
    // For " Attachment; filename=a.txt", the text "Attachment" is kept as written and the type
    // becomes eDispTypeAttachment. The parameters are then read from the token after it.
    m_typeStr = tkzr.Token();
    StrToEnum();
    tkzr.Next();
  }
  DwParseParameters(tkzr, &m_params, this);
}

void DwDispositionType::Assemble() {
  if (!m_bModified) return;
  // The text is rebuilt from the type text, not from the enum, so the text of an unknown type is
  // kept.
  DwString text(m_typeStr);
  DwAssembleParameters(m_params, &text);
  m_string = text;
  m_bModified = false;
}

void DwDispositionType::EnumToStr() {
  switch (m_iDispositionType) {
    case eDispTypeNull:
      m_typeStr = DwString();
      break;
    case eDispTypeInline:
      m_typeStr = "inline";
      break;
    case eDispTypeAttachment:
      m_typeStr = "attachment";
      break;
    default:
      break;  // an unknown type keeps the text it has
  }
}

void DwDispositionType::StrToEnum() {
  // An empty text leaves the enum as it was. Parse and SetTypeStr reset it to null first, so an
  // empty text ends up null.
  if (m_typeStr.empty()) return;
  if (m_typeStr.CompareNoCase("inline") == 0) {
    m_iDispositionType = eDispTypeInline;
  } else if (m_typeStr.CompareNoCase("attachment") == 0) {
    m_iDispositionType = eDispTypeAttachment;
  } else {
    m_iDispositionType = eDispTypeUnknown;
  }
}

// A value with no text of its own, such as eDispTypeUnknown, keeps the old type text.
void DwDispositionType::SetDispositionType(int iType) {
  m_iDispositionType = iType;
  EnumToStr();
  SetModified();
}

void DwDispositionType::SetTypeStr(const DwString& str) {
  m_typeStr = str;
  m_iDispositionType = eDispTypeNull;
  StrToEnum();
  SetModified();
}

BOOL DwDispositionType::AddParameter(DwParameter* pParam) { return DwAddParameter(&m_params, pParam, this); }
