// Content-Transfer-Encoding. The first byte picks the candidate names; a text that starts
// like one but matches none keeps the value the enum had.
#include "DwMechanism.h"

#include <new>

DwMechanism::DwMechanism() : m_iCte(eCteNull) { SetClass(kCidMechanism, "DwMechanism"); }

DwMechanism::DwMechanism(const DwMechanism& other) : DwFieldBody(other), m_iCte(other.m_iCte) {}

DwMechanism::DwMechanism(const DwString& str, DwMessageComponent* pParent)
    : DwFieldBody(str, pParent), m_iCte(eCteNull) {
  SetClass(kCidMechanism, "DwMechanism");
}

DwMechanism::~DwMechanism() {}

DwMessageComponent* DwMechanism::Clone() const { return new (std::nothrow) DwMechanism(*this); }

void DwMechanism::Parse() {
  // Parsing clears the modified flag, so Assemble keeps the text as it was parsed.
  m_bModified = false;
  if (m_string.empty()) {
    m_iCte = eCteNull;
    return;
  }
  // The first byte picks which names are compared. "7bits" starts with '7' but matches nothing, so
  // it leaves m_iCte at eCteNull or at its earlier value.
  switch (m_string[0]) {
    case '7':
      if (m_string.CompareNoCase("7bit") == 0) m_iCte = eCte7bit;
      break;
    case '8':
      if (m_string.CompareNoCase("8bit") == 0) m_iCte = eCte8bit;
      break;
    case 'b':
    case 'B':
      if (m_string.CompareNoCase("base64") == 0) {
        m_iCte = eCteBase64;
      } else if (m_string.CompareNoCase("binary") == 0) {
        m_iCte = eCteBinary;
      }
      break;
    case 'q':
    case 'Q':
      if (m_string.CompareNoCase("quoted-printable") == 0) m_iCte = eCteQuotedPrintable;
      break;
    default:
      // A first byte that starts none of the names, such as 'x' in "x-uuencode", gives
      // eCteUnknown.
      m_iCte = eCteUnknown;
      break;
  }
}

void DwMechanism::Assemble() {
  if (!m_bModified) return;
  switch (m_iCte) {
    case eCteNull:
      // eCteNull writes an empty body.
      m_string = DwString();
      break;
    case eCte7bit:
      m_string = "7bit";
      break;
    case eCte8bit:
      m_string = "8bit";
      break;
    case eCteBinary:
      m_string = "binary";
      break;
    case eCteQuotedPrintable:
      m_string = "quoted-printable";
      break;
    case eCteBase64:
      m_string = "base64";
      break;
    default:
      break;  // an unknown encoding keeps its text
  }
  m_bModified = false;
}

void DwMechanism::FromEnum(int iCte) {
  // The change is written only by the next Assemble. A value outside the listed cases leaves the
  // old text.
  m_iCte = iCte;
  SetModified();
}
