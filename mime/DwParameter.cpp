// Parameters of media types and dispositions: "; attribute=value" pairs read with the
// RFC 1521 tokenizer, values in quotes or bare, written back quoted when they need it.
#include "DwParameter.h"

#include <new>

#include "CharClass.h"

namespace {

// A value that is not one RFC 1521 token must be written as a quoted string.
BOOL NeedsQuotes(const DwString& value) {
  // An empty value is quoted so that it is written as "" instead of nothing after the '='.
  if (value.empty()) return TRUE;
  const char* p = value.data();
  for (DWORD i = 0; i < value.length(); ++i) {
    if (CharClass[(BYTE)p[i]] & (DW_CC_CONTROL | DW_CC_SPACE | DW_CC_TSPECIAL)) return TRUE;
  }
  return FALSE;
}

}  // namespace

DwParameter::DwParameter() { SetClass(kCidParameter, "DwParameter"); }

DwParameter::DwParameter(const DwParameter& other)
    : DwMessageComponent(other), m_attribute(other.m_attribute), m_value(other.m_value) {}

DwParameter::DwParameter(const DwString& str, DwMessageComponent* pParent) : DwMessageComponent(str, pParent) {
  SetClass(kCidParameter, "DwParameter");
}

DwParameter::~DwParameter() {}

DwMessageComponent* DwParameter::Clone() const { return new (std::nothrow) DwParameter(*this); }

void DwParameter::Parse() {
  m_bModified = false;
  // Both parts are reset first, so a text with no leading token leaves the attribute empty, and
  // one with no '=' or no value leaves the value empty.
  m_attribute = DwString();
  m_value = DwString();
  DwRfc1521Tokenizer tkzr(m_string);
  tkzr.SkipComments();
  if (tkzr.Type() != eTkToken) return;
  m_attribute = tkzr.Token();
  tkzr.Next();
  tkzr.SkipComments();
  if (!tkzr.IsSpecial('=')) return;
  tkzr.Next();
  tkzr.SkipComments();
  if (tkzr.Type() == eTkToken || tkzr.Type() == eTkQuotedString) m_value = tkzr.StrippedToken();
}

void DwParameter::Assemble() {
  if (!m_bModified) return;
  // A rest node has an empty attribute and value of its own; rebuilding it would write =\"\" in
  // place of the parameters it holds.
  if (IsUnparsedRest()) {
    m_bModified = false;  // the parameters that the list left unparsed, as they came
    return;
  }
  DwString text(m_attribute);
  text.append("=", 1);
  // Example: the value "a b" contains a space, so name and value are written as name="a b".
  if (NeedsQuotes(m_value)) {
    text.append("\"", 1);
    text.append(m_value.data(), m_value.length());
    text.append("\"", 1);
  } else {
    text.append(m_value.data(), m_value.length());
  }
  m_string = text;
  m_bModified = false;
}

void DwParameter::SetAttribute(const DwString& str) {
  m_attribute = str;
  SetModified();
}

void DwParameter::SetValue(const DwString& str) {
  m_value = str;
  SetModified();
}

void DwParseParameters(DwRfc1521Tokenizer& tkzr, DwNodeList<DwParameter>* pList, DwMessageComponent* pParent) {
  // Token positions index this text, which is how each parameter's own text is cut out of it.
  const DwString& text = tkzr.String();
  for (;;) {
    while (tkzr.Type() != eTkNull && !tkzr.IsSpecial(';')) tkzr.Next();
    if (tkzr.Type() == eTkNull) return;
    tkzr.Next();
    tkzr.SkipComments();
    if (tkzr.Type() != eTkToken) continue;  // no attribute: on to the next ';'
    DWORD dwStart = tkzr.TokenStart();
    // The allowance is asked for before each parameter is made. When it is refused, the text from
    // this attribute to the end becomes one node marked as the unparsed rest, which is not
    // charged, and reading stops.
    if (!pParent->TakeNodeMemory(DwNodeCost<DwParameter>())) {
      DwParameter* pRest = new (std::nothrow) DwParameter(DwTrimmed(text, dwStart, text.length()), pParent);
      if (pRest) {
        DwParameter::MarkUnparsedRest(pRest);
        pList->AddOrDelete(pRest);
      }
      return;
    }
    DwString attribute = tkzr.Token();
    // On to the '=', but not past the ';' of the next parameter.
    tkzr.Next();
    while (tkzr.Type() > eTkNull && !tkzr.IsSpecial('=') && !tkzr.IsSpecial(';')) tkzr.Next();
    if (!tkzr.IsSpecial('=')) continue;
    tkzr.Next();
    tkzr.SkipComments();
    if (tkzr.Type() != eTkToken && tkzr.Type() != eTkQuotedString) continue;
    // The node's text runs from the attribute's start to the end of the value token, so comments
    // in between stay in its text. Its parts are set directly rather than through the setters, so
    // nothing is marked modified; when allocation or the list fails, the remaining parameters are
    // not read.
    DwParameter* pParam = new (std::nothrow) DwParameter(DwString(text, dwStart, tkzr.TokenEnd() - dwStart), pParent);
    if (pParam == nullptr) return;
    pParam->m_attribute = attribute;
    pParam->m_value = tkzr.StrippedToken();
    if (!pList->AddOrDelete(pParam)) return;
    tkzr.Next();
  }
}

// Each parameter is written after "; ", so two parameters give "; a=1; b=2" to follow the owner's
// own text.
void DwAssembleParameters(const DwNodeList<DwParameter>& list, DwString* pOut) {
  for (DWORD i = 0; i < list.Count(); ++i) {
    DwParameter* pParam = list.At(i);
    pParam->Assemble();
    pOut->append("; ", 2);
    pOut->append(pParam->AsString().data(), pParam->AsString().length());
  }
}

// The search is linear, so with duplicate attributes the first one wins.
DwParameter* DwFindParameter(const DwNodeList<DwParameter>& list, const char* pszAttribute) {
  for (DWORD i = 0; i < list.Count(); ++i) {
    DwParameter* pParam = list.At(i);
    if (pParam->Attribute().CompareNoCase(pszAttribute) == 0) return pParam;
  }
  return nullptr;
}

BOOL DwAddParameter(DwNodeList<DwParameter>* pList, DwParameter* pParam, DwMessageComponent* pOwner) {
  if (pParam == nullptr || !pList->AddOrDelete(pParam)) return FALSE;
  // The parent is set only once the list holds the parameter; SetModified then flags the owner's
  // chain so that the owner writes its list again.
  pParam->SetParent(pOwner);
  pParam->SetModified();
  return TRUE;
}
