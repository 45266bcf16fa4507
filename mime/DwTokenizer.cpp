// Tokenizers: both pass over control and white-space bytes, read quoted strings, comments
// (nested) and domain literals alike, and differ only in their one-byte tokens and in where
// a run of text ends. An unterminated delimited token ends the walk.
#include "DwTokenizer.h"

#include "CharClass.h"

// The copy of str shares its buffer, so token positions index that text directly; the type starts
// as eTkNull, and the derived constructors call Next() to read the first token.
DwTokenizer::DwTokenizer(const DwString& str)
    : m_string(str), m_dwTokenStart(0), m_dwTokenLength(0), m_dwNext(0), m_iType(eTkNull) {}

DwTokenizer::~DwTokenizer() {}

// Bytes that are control or white space are passed over first; a quote, opening parenthesis or
// opening bracket is then read by ParseDelimited, so ParseToken sees only the other bytes.
void DwTokenizer::Next() {
  const char* p = m_string.data();
  DWORD cb = m_string.length();
  DWORD i = m_dwNext;
  while (i < cb && (CharClass[(BYTE)p[i]] & (DW_CC_CONTROL | DW_CC_SPACE))) ++i;
  m_dwNext = i;
  // At the end the token is empty and starts at the text's length.
  if (i >= cb) {
    m_iType = eTkNull;
    m_dwTokenStart = cb;
    m_dwTokenLength = 0;
    return;
  }
  if (!ParseDelimited()) ParseToken();
}

BOOL DwTokenizer::ParseDelimited() {
  const char* p = m_string.data();
  DWORD cb = m_string.length();
  DWORD dwStart = m_dwNext;
  char c = p[dwStart];
  int iType;
  DWORD i = dwStart + 1;
  BOOL bClosed = FALSE;
  if (c == '"') {
    iType = eTkQuotedString;
    for (; i < cb; ++i) {
      // A backslash skips the byte after it, so "a\"b" stays one quoted string; a backslash as the
      // last byte moves i to cb and leaves the string unclosed.
      if (p[i] == '\\') {
        ++i;
      } else if (p[i] == '"') {
        bClosed = TRUE;
        break;
      }
    }
  } else if (c == '(') {
    iType = eTkComment;
    // Nesting is counted: for "(a(b)c)" the depth goes 1, 2, 1, 0, and only the last ')' closes
    // it.
    int iDepth = 1;
    for (; i < cb; ++i) {
      if (p[i] == '\\') {
        ++i;
      } else if (p[i] == '(') {
        ++iDepth;
      } else if (p[i] == ')' && --iDepth == 0) {
        bClosed = TRUE;
        break;
      }
    }
  } else if (c == '[') {
    iType = eTkDomainLiteral;
    for (; i < cb; ++i) {
      if (p[i] == ']') {
        bClosed = TRUE;
        break;
      }
    }
  } else {
    return FALSE;
  }
  // The token is empty and m_dwNext moves to the end, so the following Next() returns eTkNull and
  // the rest of the text is never read.
  if (!bClosed) {
    m_iType = eTkError;
    m_dwTokenStart = cb;
    m_dwTokenLength = 0;
    m_dwNext = cb;
    return TRUE;
  }
  m_iType = iType;
  m_dwTokenStart = dwStart;
  // The length includes both delimiters: "ab" in quotes at 0 closes at i = 3, giving length 4 and
  // next position 4.
  m_dwTokenLength = i + 1 - dwStart;
  m_dwNext = i + 1;
  return TRUE;
}

void DwTokenizer::ParseSpecialOrRun(BYTE bSpecialClass, int iSpecialType, int iRunType) {
  const char* p = m_string.data();
  DWORD cb = m_string.length();
  DWORD dwStart = m_dwNext;
  m_dwTokenStart = dwStart;
  if (CharClass[(BYTE)p[dwStart]] & bSpecialClass) {
    m_iType = iSpecialType;
    m_dwTokenLength = 1;
    m_dwNext = dwStart + 1;
    return;
  }
  BYTE bStop = DW_CC_CONTROL | DW_CC_SPACE | bSpecialClass;
  // The first byte is known to be no stop byte, so the run has at least one byte.
  DWORD i = dwStart + 1;
  while (i < cb && !(CharClass[(BYTE)p[i]] & bStop)) ++i;
  m_iType = iRunType;
  m_dwTokenLength = i - dwStart;
  m_dwNext = i;
}

void DwTokenizer::StrippedRange(DWORD* pdwStart, DWORD* pdwLength) const {
  DWORD dwStart = m_dwTokenStart;
  DWORD dwLength = m_dwTokenLength;
  // For "(x)" at 5 this gives start 6 and length 1.
  if ((m_iType == eTkComment || m_iType == eTkQuotedString || m_iType == eTkDomainLiteral) && dwLength >= 2) {
    ++dwStart;
    dwLength -= 2;
  }
  *pdwStart = dwStart;
  *pdwLength = dwLength;
}

DwString DwTokenizer::StrippedToken() const {
  DWORD dwStart, dwLength;
  StrippedRange(&dwStart, &dwLength);
  return DwString(m_string, dwStart, dwLength);
}

DwRfc822Tokenizer::DwRfc822Tokenizer(const DwString& str) : DwTokenizer(str) { Next(); }

DwRfc822Tokenizer::~DwRfc822Tokenizer() {}

void DwRfc822Tokenizer::ParseToken() { ParseSpecialOrRun(DW_CC_SPECIAL, eTkSpecial, eTkAtom); }

DwRfc1521Tokenizer::DwRfc1521Tokenizer(const DwString& str) : DwTokenizer(str) { Next(); }

DwRfc1521Tokenizer::~DwRfc1521Tokenizer() {}

void DwRfc1521Tokenizer::ParseToken() { ParseSpecialOrRun(DW_CC_TSPECIAL, eTkTspecial, eTkToken); }

// dwEnd must not exceed the text's length; " ab " with 0 and 4 gives "ab", and all white space
// gives an empty string.
DwString DwTrimmed(const DwString& text, DWORD dwStart, DWORD dwEnd) {
  const char* p = text.data();
  while (dwStart < dwEnd && DwIsSpace(p[dwStart])) ++dwStart;
  while (dwEnd > dwStart && DwIsSpace(p[dwEnd - 1])) --dwEnd;
  return DwString(text, dwStart, dwEnd - dwStart);
}

DwTokenString::DwTokenString(const DwString& str) : m_string(str), m_dwStart(0), m_dwLength(0) {}

void DwTokenString::SetFirst(const DwTokenizer& tkzr) {
  m_dwStart = tkzr.TokenStart();
  m_dwLength = tkzr.TokenLength();
}

void DwTokenString::SetLast(const DwTokenizer& tkzr) {
  DWORD dwEnd = tkzr.TokenEnd();
  // SetFirst must come first; a last token ending before that start gives length 0.
  m_dwLength = dwEnd > m_dwStart ? dwEnd - m_dwStart : 0;
}

DwTextCollector::DwTextCollector(const DwString& src)
    : m_src(src), m_dwStart(0), m_dwLength(0), m_bCopied(FALSE) {}

void DwTextCollector::StartCopy() {
  m_copy.assign(m_src.data() + m_dwStart, m_dwLength);
  m_bCopied = TRUE;
}

// Example: Add(2,3), then Add(5,4), gives the range 2 to 9 with no copy; a following Add(12,1)
// copies the range and appends.
void DwTextCollector::Add(DWORD dwPos, DWORD cb) {
  if (cb == 0) return;
  if (!m_bCopied) {
    if (m_dwLength == 0) {
      m_dwStart = dwPos;
      m_dwLength = cb;
      return;
    }
    if (dwPos == m_dwStart + m_dwLength) {
      m_dwLength += cb;
      return;
    }
    StartCopy();
  }
  m_copy.append(m_src.data() + dwPos, cb);
}

void DwTextCollector::AddSpaced(DWORD dwPos, DWORD cb) {
  if (IsEmpty()) {
    Add(dwPos, cb);
    return;
  }
  if (!m_bCopied) {
    DWORD dwEnd = m_dwStart + m_dwLength;
    // Only one real space byte keeps the range: "foo bar" gives 3 + 1 + 3 = 7 bytes; a tab or two
    // spaces force a copy with one space.
    if (dwPos == dwEnd + 1 && m_src.data()[dwEnd] == ' ') {
      m_dwLength += 1 + cb;
      return;
    }
    StartCopy();
  }
  m_copy.append(1, ' ');
  m_copy.append(m_src.data() + dwPos, cb);
}

void DwTextCollector::Clear() {
  m_dwStart = 0;
  m_dwLength = 0;
  // Back in range mode, the next run can again be a substring.
  m_bCopied = FALSE;
  m_copy.clear();
}

DwString DwTextCollector::Result() const {
  // Without a copy, the result shares the source's buffer.
  return m_bCopied ? m_copy : DwString(m_src, m_dwStart, m_dwLength);
}
