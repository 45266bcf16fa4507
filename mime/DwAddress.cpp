// Mailboxes: "phrase <route:local@domain>" or a bare "local@domain", read with the RFC 822
// tokenizer. The last comment stands in for a missing phrase as the full name, whose
// encoded words are decoded as for unstructured text.
#include "DwAddress.h"

#include <new>

#include "DwText.h"
#include "DwTokenizer.h"

namespace {

// Each CR LF, lone CR or lone LF becomes one space; copies only when there is one.
DwString LineBreaksToSpaces(const DwString& str) {
  if (str.find_first_of("\r\n") == DwString::npos) return str;
  DwString out;
  const char* p = str.data();
  DWORD cb = str.length();
  for (DWORD i = 0; i < cb; ++i) {
    if (p[i] == '\r') {
      if (i + 1 < cb && p[i + 1] == '\n') ++i;
      out.append(1, ' ');
    } else if (p[i] == '\n') {
      out.append(1, ' ');
    } else {
      out.append(1, p[i]);
    }
  }
  return out;
}

enum MailboxState { kPhrase, kAngleStart, kRoute, kAngleLocal, kDomain, kDone };

}  // namespace

DwAddress::DwAddress() : m_bIsValid(0) { SetClass(kCidAddress, "DwAddress"); }

DwAddress::DwAddress(const DwAddress& other) : DwFieldBody(other), m_bIsValid(other.m_bIsValid) {}

DwAddress::DwAddress(const DwString& str, DwMessageComponent* pParent) : DwFieldBody(str, pParent), m_bIsValid(0) {
  SetClass(kCidAddress, "DwAddress");
}

DwAddress::~DwAddress() {}

DwMailbox::DwMailbox() { SetClass(kCidMailbox, "DwMailbox"); }

DwMailbox::DwMailbox(const DwMailbox& other)
    : DwAddress(other),
      m_fullName(other.m_fullName),
      m_decodedFullName(other.m_decodedFullName),
      m_fullNameCharset(other.m_fullNameCharset),
      m_route(other.m_route),
      m_localPart(other.m_localPart),
      m_domain(other.m_domain) {}

DwMailbox::DwMailbox(const DwString& str, DwMessageComponent* pParent) : DwAddress(str, pParent) {
  SetClass(kCidMailbox, "DwMailbox");
}

DwMailbox::~DwMailbox() {}

DwMessageComponent* DwMailbox::Clone() const { return new (std::nothrow) DwMailbox(*this); }

void DwMailbox::Parse() {
  m_bModified = false;
  DwRfc822Tokenizer tkzr(m_string);
  DwTextCollector phrase(m_string), local(m_string), route(m_string), domain(m_string);
  DWORD dwCommentStart = 0, dwCommentLength = 0;
  BOOL bAngle = FALSE;
  MailboxState state = kPhrase;
  for (; tkzr.Type() > eTkNull; tkzr.Next()) {
    int iType = tkzr.Type();
    DWORD dwStart = tkzr.TokenStart(), cb = tkzr.TokenLength();
    if (iType == eTkComment) {
      tkzr.StrippedRange(&dwCommentStart, &dwCommentLength);
      continue;
    }
    BOOL bWord = iType == eTkAtom || iType == eTkQuotedString;
    switch (state) {
      case kPhrase:
        if (bWord) {
          phrase.AddSpaced(dwStart, cb);
          local.Add(dwStart, cb);
        } else if (tkzr.IsSpecial('.')) {
          local.Add(dwStart, cb);
        } else if (tkzr.IsSpecial('<')) {
          local.Clear();
          bAngle = TRUE;
          state = kAngleStart;
        } else if (tkzr.IsSpecial('@')) {
          state = kDomain;
        }
        break;
      case kAngleStart:
        if (tkzr.IsSpecial('@')) {
          route.Add(dwStart, cb);
          state = kRoute;
        } else if (bWord || tkzr.IsSpecial('.')) {
          local.Add(dwStart, cb);
          state = kAngleLocal;
        } else if (tkzr.IsSpecial('>')) {
          state = kDone;
        }
        break;
      case kRoute:
        if (tkzr.IsSpecial(':')) {
          state = kAngleLocal;
        } else if (iType == eTkAtom || iType == eTkDomainLiteral || tkzr.IsSpecial('@') || tkzr.IsSpecial(',') ||
                   tkzr.IsSpecial('.')) {
          route.Add(dwStart, cb);
        }
        break;
      case kAngleLocal:
        if (bWord || tkzr.IsSpecial('.')) {
          local.Add(dwStart, cb);
        } else if (tkzr.IsSpecial('@')) {
          state = kDomain;
        } else if (tkzr.IsSpecial('>')) {
          state = kDone;
        }
        break;
      case kDomain:
        if (iType == eTkAtom || iType == eTkDomainLiteral || tkzr.IsSpecial('.')) {
          domain.Add(dwStart, cb);
        } else if (tkzr.IsSpecial('>')) {
          state = kDone;
        }
        break;
      case kDone:
        break;
    }
  }
  m_route = route.Result();
  m_domain = domain.Result();
  if (bAngle && !phrase.IsEmpty()) {
    m_fullName = phrase.Result();
  } else {
    m_fullName = DwString(m_string, dwCommentStart, dwCommentLength);
  }
  DecodeFullName();
  m_fullName = LineBreaksToSpaces(m_fullName);
  m_localPart = LineBreaksToSpaces(local.Result());
  UpdateValidity();
}

void DwMailbox::DecodeFullName() {
  if (m_fullName.empty()) {
    m_decodedFullName = DwString();
    m_fullNameCharset = DwString();
    return;
  }
  DwText::DecodeText(m_fullName, &m_decodedFullName, &m_fullNameCharset);
}

void DwMailbox::Assemble() {
  if (!m_bModified) return;
  if (IsUnparsedRest()) {
    m_bModified = false;  // the addresses that the list left unparsed, as they came
    return;
  }
  DwString text;
  BOOL bAngle = !m_fullName.empty() || !m_route.empty();
  if (!m_fullName.empty()) {
    text.append(m_fullName);
    text.append(" ", 1);
  }
  if (bAngle) text.append("<", 1);
  if (!m_route.empty()) {
    text.append(m_route.data(), m_route.length());
    text.append(":", 1);
  }
  text.append(m_localPart.data(), m_localPart.length());
  if (!m_domain.empty()) {
    text.append("@", 1);
    text.append(m_domain.data(), m_domain.length());
  }
  if (bAngle) text.append(">", 1);
  m_string = text;
  m_bModified = false;
}

void DwMailbox::SetFullName(const DwString& str) {
  m_fullName = str;
  DecodeFullName();
  SetModified();
}

void DwMailbox::SetLocalPart(const DwString& str) {
  m_localPart = str;
  UpdateValidity();
  SetModified();
}

void DwMailbox::SetDomain(const DwString& str) {
  m_domain = str;
  UpdateValidity();
  SetModified();
}
