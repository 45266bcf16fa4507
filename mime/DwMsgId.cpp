// Message identifiers: the local part and domain between '<' and '>', read with the RFC 822
// tokenizer; comments are passed over, and text before the '<' is ignored.
#include "DwMsgId.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>

#include "DwTokenizer.h"

DwMsgId::DwMsgId() { SetClass(kCidMsgId, "DwMsgId"); }

DwMsgId::DwMsgId(const DwMsgId& other)
    : DwFieldBody(other), m_localPart(other.m_localPart), m_domain(other.m_domain) {}

DwMsgId::DwMsgId(const DwString& str, DwMessageComponent* pParent) : DwFieldBody(str, pParent) {
  SetClass(kCidMsgId, "DwMsgId");
}

DwMsgId::~DwMsgId() {}

// A nothrow new yields null when out of memory, as Clone's contract allows.
DwMessageComponent* DwMsgId::Clone() const { return new (std::nothrow) DwMsgId(*this); }

void DwMsgId::Parse() {
  m_bModified = false;
  DwRfc822Tokenizer tkzr(m_string);
  while (tkzr.Type() > eTkNull && !tkzr.IsSpecial('<')) tkzr.Next();
  DwTextCollector local(m_string);
  DwTextCollector domain(m_string);
  if (tkzr.IsSpecial('<')) {
    tkzr.Next();
    // Only atoms, quoted strings and '.' specials go to the collector; other tokens inside the
    // brackets are left out. Without an '@' this loop runs to the end of the text and the domain
    // stays empty.
    for (; tkzr.Type() > eTkNull && !tkzr.IsSpecial('@'); tkzr.Next()) {
      int iType = tkzr.Type();
      if (iType == eTkAtom || iType == eTkQuotedString || tkzr.IsSpecial('.')) {
        local.Add(tkzr.TokenStart(), tkzr.TokenLength());
      }
    }
    if (tkzr.IsSpecial('@')) {
      tkzr.Next();
      // The domain ends at '>' or at the end of the text, so a missing '>' still yields the
      // domain.
      for (; tkzr.Type() > eTkNull && !tkzr.IsSpecial('>'); tkzr.Next()) {
        int iType = tkzr.Type();
        if (iType == eTkAtom || iType == eTkDomainLiteral || tkzr.IsSpecial('.')) {
          domain.Add(tkzr.TokenStart(), tkzr.TokenLength());
        }
      }
    }
  }
  m_localPart = local.Result();
  m_domain = domain.Result();
}

// The text is rebuilt from the two parts only, so anything before '<' and any comments are gone
// once the identifier was changed.
void DwMsgId::Assemble() {
  if (!m_bModified) return;
  DwString text("<");
  text.append(m_localPart.data(), m_localPart.length());
  text.append("@", 1);
  text.append(m_domain.data(), m_domain.length());
  text.append(">", 1);
  m_string = text;
  m_bModified = false;
}

void DwMsgId::CreateDefault() {
  // The serial is atomic and shared by every caller; fetch_add(1) + 1 gives 1 on the first call.
  // Example: ticks 0x1A2B and serial 1 give the local part "1A2B.1", and two identifiers made in
  // the same tick still differ by their serials.
  static std::atomic<DWORD> s_dwSerial{0};
  auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
  char ach[64];
  snprintf(ach, sizeof(ach), "%llX.%X", (unsigned long long)ticks, (unsigned)(s_dwSerial.fetch_add(1) + 1));
  m_localPart = ach;
  m_domain = "zeloeplg.invalid";
  SetModified();
}

// The setters take the text as given; Assemble writes it between the brackets unchanged.
void DwMsgId::SetLocalPart(const DwString& str) {
  m_localPart = str;
  SetModified();
}

void DwMsgId::SetDomain(const DwString& str) {
  m_domain = str;
  SetModified();
}
