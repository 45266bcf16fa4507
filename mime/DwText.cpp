// Unstructured text: words split at white space; a word of the form "=?charset?X?text?="
// is an encoded word ('Q' quoted-printable, 'B' base64) and stays a node of its own, while
// each run of plain words between encoded words becomes one node, joined by single spaces.
#include "DwText.h"

#include <cstring>
#include <new>

#include "CharClass.h"
#include "DwTokenizer.h"
#include "Encodings.h"

namespace {

// Finds the next word (a run of bytes that are no white space) at or after *pdwPos.
BOOL NextWord(const char* p, DWORD cb, DWORD* pdwPos, DWORD* pdwStart, DWORD* pcbWord) {
  DWORD i = *pdwPos;
  while (i < cb && DwIsSpace(p[i])) ++i;
  if (i >= cb) return FALSE;
  DWORD dwStart = i;
  while (i < cb && !DwIsSpace(p[i])) ++i;
  *pdwStart = dwStart;
  *pcbWord = i - dwStart;
  *pdwPos = i;
  return TRUE;
}

BOOL HasEncodedWordStart(const char* p, DWORD cb) {
  for (DWORD i = 0; i + 1 < cb; ++i) {
    const char* pEq = (const char*)memchr(p + i, '=', cb - i - 1);
    if (pEq == nullptr) return FALSE;
    i = (DWORD)(pEq - p);
    if (p[i + 1] == '?') return TRUE;
  }
  return FALSE;
}

// Splits an encoded word into its parts; FALSE when it has no charset and letter.
BOOL SplitEncodedWord(const DwString& word, DWORD* pdwCharsetLen, char* pchLetter, DWORD* pdwEncodedStart,
                      DWORD* pdwEncodedLen) {
  const char* p = word.data();
  DWORD cb = word.length();
  DWORD dwInnerEnd = cb - 2;  // the '?' of the closing "?="
  const char* pQ = (const char*)memchr(p + 2, '?', dwInnerEnd - 2);
  if (pQ == nullptr) return FALSE;
  DWORD dwQ = (DWORD)(pQ - p);
  if (dwQ + 1 >= dwInnerEnd) return FALSE;
  *pdwCharsetLen = dwQ - 2;
  *pchLetter = p[dwQ + 1];
  if (dwQ + 2 == dwInnerEnd) {
    // "=?cs?X?=": the closing '?' also ends the letter; nothing is encoded.
    *pdwEncodedStart = dwInnerEnd;
    *pdwEncodedLen = 0;
    return TRUE;
  }
  if (p[dwQ + 2] != '?') return FALSE;
  *pdwEncodedStart = dwQ + 3;
  *pdwEncodedLen = dwInnerEnd - (dwQ + 3);
  return TRUE;
}

DwString DecodeWord(char chLetter, const DwString& encoded) {
  DwString decoded;
  if (chLetter == 'Q' || chLetter == 'q') {
    DecodeQWord(encoded, decoded);
  } else if (chLetter == 'B' || chLetter == 'b') {
    DecodeBase64(encoded, decoded);
  } else {
    decoded = encoded;
  }
  return decoded;
}

}  // namespace

BOOL DwEncodedWord::LooksEncoded(const char* p, DWORD cb) {
  return cb >= 8 && p[0] == '=' && p[1] == '?' && p[cb - 2] == '?' && p[cb - 1] == '=';
}

DwEncodedWord::DwEncodedWord() : m_chEncoding(0) { SetClass(kCidEncodedWord, "DwEncodedWord"); }

DwEncodedWord::DwEncodedWord(const DwEncodedWord& other)
    : DwMessageComponent(other),
      m_charset(other.m_charset),
      m_chEncoding(other.m_chEncoding),
      m_encodedText(other.m_encodedText),
      m_decodedText(other.m_decodedText) {}

DwEncodedWord::DwEncodedWord(const DwString& str, DwMessageComponent* pParent)
    : DwMessageComponent(str, pParent), m_chEncoding(0) {
  SetClass(kCidEncodedWord, "DwEncodedWord");
}

DwEncodedWord::~DwEncodedWord() {}

DwMessageComponent* DwEncodedWord::Clone() const { return new (std::nothrow) DwEncodedWord(*this); }

void DwEncodedWord::Parse() {
  m_bModified = false;
  m_charset = DwString();
  m_chEncoding = 0;
  m_encodedText = DwString();
  DWORD dwCharsetLen, dwEncodedStart, dwEncodedLen;
  char chLetter;
  if (LooksEncoded(m_string.data(), m_string.length()) &&
      SplitEncodedWord(m_string, &dwCharsetLen, &chLetter, &dwEncodedStart, &dwEncodedLen) && chLetter != 0) {
    m_charset = DwString(m_string, 2, dwCharsetLen);
    m_chEncoding = chLetter;
    m_encodedText = DwString(m_string, dwEncodedStart, dwEncodedLen);
    Decode();
  } else {
    m_decodedText = m_string;
  }
}

void DwEncodedWord::Decode() { m_decodedText = DecodeWord(m_chEncoding, m_encodedText); }

void DwEncodedWord::Assemble() {
  if (!m_bModified) return;
  if (m_chEncoding == 0) {
    m_string = m_decodedText;
  } else {
    DwString text("=?");
    text.append(m_charset.data(), m_charset.length());
    text.append("?", 1);
    text.append(1, m_chEncoding);
    text.append("?", 1);
    text.append(m_encodedText.data(), m_encodedText.length());
    text.append("?=", 2);
    m_string = text;
  }
  m_bModified = false;
}

void DwEncodedWord::SetPlain(const DwString& str) {
  m_charset = DwString();
  m_chEncoding = 0;
  m_encodedText = DwString();
  m_decodedText = str;
  SetModified();
}

DwText::DwText() : m_words(10) { SetClass(kCidText, "DwText"); }

DwText::DwText(const DwText& other) : DwFieldBody(other), m_words(10) { m_words.CloneFrom(other.m_words, this); }

DwText::DwText(const DwString& str, DwMessageComponent* pParent) : DwFieldBody(str, pParent), m_words(10) {
  SetClass(kCidText, "DwText");
}

DwText::~DwText() {}

DwMessageComponent* DwText::Clone() const { return new (std::nothrow) DwText(*this); }

void DwText::Parse() {
  BeginParse();
  m_words.DeleteAll();
  const char* p = m_string.data();
  DWORD cb = m_string.length();
  DwTextCollector run(m_string);
  DWORD dwPos = 0, dwStart, cbWord;
  BOOL bMore = TRUE;
  while (bMore) {
    bMore = NextWord(p, cb, &dwPos, &dwStart, &cbWord);
    BOOL bEncoded = bMore && DwEncodedWord::LooksEncoded(p + dwStart, cbWord);
    if (bMore && !bEncoded) {
      run.AddSpaced(dwStart, cbWord);
      continue;
    }
    // A run of plain words ends here: it becomes one plain word.
    if (!run.IsEmpty() && !AddPlainWord(run.Result())) return;
    run.Clear();
    if (bEncoded) {
      if (!TakeNodeMemory(2 * DwNodeCost<DwEncodedWord>())) {
        // The rest of the text, from this word on, stays one plain word as it came.
        if (AddPlainWord(DwTrimmed(m_string, dwStart, cb))) MarkUnparsedRest(m_words.Last());
        return;
      }
      DwEncodedWord* pWord = new (std::nothrow) DwEncodedWord(DwString(m_string, dwStart, cbWord), this);
      if (pWord == nullptr || !m_words.AddOrDelete(pWord)) return;
      pWord->Parse();
    }
  }
}

BOOL DwText::AddPlainWord(const DwString& str) {
  DwEncodedWord* pWord = new (std::nothrow) DwEncodedWord(str, this);
  if (pWord == nullptr) return FALSE;
  pWord->m_decodedText = pWord->m_string;
  return m_words.AddOrDelete(pWord);
}

void DwText::Assemble() {
  if (!m_bModified) return;
  DwString text;
  for (DWORD i = 0; i < m_words.Count(); ++i) {
    DwEncodedWord* pWord = m_words.At(i);
    pWord->Assemble();
    if (i > 0) text.append(" ", 1);
    text.append(pWord->AsString());
  }
  m_string = text;
  m_bModified = false;
}

void DwText::DecodeText(const DwString& text, DwString* pDecoded, DwString* pCharset) {
  const char* p = text.data();
  DWORD cb = text.length();
  *pCharset = DwString();
  DWORD dwPos = 0, dwStart, cbWord;
  if (!HasEncodedWordStart(p, cb)) {
    // Only plain words: the decoded text is the words joined by single spaces.
    DwTextCollector joined(text);
    while (NextWord(p, cb, &dwPos, &dwStart, &cbWord)) joined.AddSpaced(dwStart, cbWord);
    *pDecoded = joined.Result();
    return;
  }
  DwString decoded;
  BOOL bCharsetFound = FALSE;
  int iPrevious = 0;  // 0 none, 1 plain, 2 encoded
  while (NextWord(p, cb, &dwPos, &dwStart, &cbWord)) {
    DwString word(text, dwStart, cbWord);
    DWORD dwCharsetLen, dwEncodedStart, dwEncodedLen;
    char chLetter;
    BOOL bEncoded = DwEncodedWord::LooksEncoded(p + dwStart, cbWord);
    // Plain words of one run are joined by single spaces, and so is a run to an
    // encoded word next to it; two encoded words are joined with nothing between.
    if (iPrevious != 0 && !(bEncoded && iPrevious == 2)) decoded.append(" ", 1);
    if (bEncoded && SplitEncodedWord(word, &dwCharsetLen, &chLetter, &dwEncodedStart, &dwEncodedLen) &&
        chLetter != 0) {
      DwString charset(word, 2, dwCharsetLen);
      if (!bCharsetFound && charset.CompareNoCase("us-ascii") != 0) {
        *pCharset = charset;
        bCharsetFound = TRUE;
      }
      DwString encoded(word, dwEncodedStart, dwEncodedLen);
      decoded.append(DecodeWord(chLetter, encoded));
    } else {
      decoded.append(word);
    }
    iPrevious = bEncoded ? 2 : 1;
  }
  *pDecoded = decoded;
}
