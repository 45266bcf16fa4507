// Header field bodies to wide text, as mail readers show them (RFC 2047): every well-formed
// encoded word ("=?charset?Q?...?=" or "?B?") is decoded and converted in its own charset,
// the blanks between two encoded words are dropped, and all other text is taken in the
// message's own charset.
#include "Encodings.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "CharClass.h"

namespace {

const DWORD kCharsetMax = 63;  // no charset name of the table is longer
const DWORD kStackWordMax = 512;

int ClampToInt(size_t cb) { return cb > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(cb); }

// Appends the conversion of cb bytes at pOut + *pcchOut (when pOut is given) and counts it.
void AppendWide(LPCSTR p, size_t cb, UINT uCodePage, LPWSTR pOut, int* pcchOut) {
  if (cb == 0) return;
  int cch = TextToWide(p, ClampToInt(cb), pOut ? pOut + *pcchOut : nullptr, uCodePage);
  *pcchOut += cch;
}

BOOL AllBlank(LPCSTR p, LPCSTR pEnd) {
  for (; p < pEnd; ++p) {
    if (!DwIsSpace(*p)) return FALSE;
  }
  return TRUE;
}

// Charset and encoded text hold printable ASCII other than '?'.
BOOL IsWordByte(CHAR c) { return c > 0x20 && c < 0x7F && c != '?'; }

struct EncodedWord {
  LPCSTR pCharset;
  DWORD cbCharset;  // without an RFC 2231 language ("*en")
  CHAR chLetter;
  LPCSTR pEncoded;
  DWORD cbEncoded;
  LPCSTR pEnd;  // behind the closing "?="
};

// Reads the encoded word that starts with the "=?" at p; FALSE when it is not well formed.
BOOL ReadEncodedWord(LPCSTR p, LPCSTR pEnd, EncodedWord* pWord) {
  LPCSTR q = p + 2;
  pWord->pCharset = q;
  while (q < pEnd && IsWordByte(*q)) ++q;
  LPCSTR pLanguage = static_cast<LPCSTR>(memchr(pWord->pCharset, '*', q - pWord->pCharset));
  pWord->cbCharset = static_cast<DWORD>((pLanguage ? pLanguage : q) - pWord->pCharset);
  if (pWord->cbCharset == 0 || pEnd - q < 3 || q[0] != '?' || q[2] != '?') return FALSE;
  pWord->chLetter = q[1];
  if (pWord->chLetter != 'Q' && pWord->chLetter != 'q' && pWord->chLetter != 'B' && pWord->chLetter != 'b') {
    return FALSE;
  }
  q += 3;
  pWord->pEncoded = q;
  while (q < pEnd && IsWordByte(*q)) ++q;
  if (pEnd - q < 2 || q[0] != '?' || q[1] != '=') return FALSE;
  pWord->cbEncoded = static_cast<DWORD>(q - pWord->pEncoded);
  pWord->pEnd = q + 2;
  return TRUE;
}

// Room for decoded words: on the stack while they are small.
class WordBuffer {
 public:
  LPSTR Get(DWORD cb) {
    if (cb <= kStackWordMax) return m_abStack;
    if (cb > m_cbHeap) {
      m_heap.reset(new (std::nothrow) CHAR[cb]);
      m_cbHeap = m_heap ? cb : 0;
    }
    return m_heap.get();
  }

 private:
  CHAR m_abStack[kStackWordMax];
  std::unique_ptr<CHAR[]> m_heap;
  DWORD m_cbHeap = 0;
};

// Decodes the word's text into buffer; FALSE when it does not decode cleanly (such a word
// is shown as it stands). A word with no room to decode into comes out empty.
BOOL DecodeWord(const EncodedWord& word, WordBuffer* pBuffer, LPCSTR* ppDecoded, DWORD* pcbDecoded) {
  BOOL bQ = word.chLetter == 'Q' || word.chLetter == 'q';
  DWORD cbMax = bQ ? QuotedPrintableDecodedMax(word.cbEncoded) : Base64DecodedMax(word.cbEncoded);
  LPSTR pOut = pBuffer->Get(cbMax);
  *ppDecoded = pOut;
  *pcbDecoded = 0;
  if (pOut == nullptr) return TRUE;
  int nResult = bQ ? DecodeQWord(word.pEncoded, word.cbEncoded, pOut, pcbDecoded)
                   : DecodeBase64(word.pEncoded, word.cbEncoded, pOut, pcbDecoded);
  return nResult == 0;
}

UINT WordCodePage(const EncodedWord& word) {
  if (word.cbCharset > kCharsetMax) return CP_ZEL_ASCII;
  CHAR szCharset[kCharsetMax + 1];
  memcpy(szCharset, word.pCharset, word.cbCharset);
  szCharset[word.cbCharset] = 0;
  return CharsetToCodePage(szCharset);
}

}  // namespace

int DecodeHeaderText(LPCSTR pszText, LPCSTR pszDefaultCharset, LPWSTR pOut) {
  if (pOut) pOut[0] = 0;
  if (pszText == nullptr || *pszText == 0) return 0;
  UINT uDefaultCodePage = CharsetToCodePage(pszDefaultCharset);
  LPCSTR pEnd = pszText + strlen(pszText);
  int cchOut = 0;
  WordBuffer buffer;

  LPCSTR pPlain = pszText;  // text not converted yet
  BOOL bAfterWord = FALSE;  // an encoded word was the last thing converted
  LPCSTR p = pszText;
  while (pEnd - p >= 2 && (p = static_cast<LPCSTR>(memchr(p, '=', pEnd - p - 1))) != nullptr) {
    EncodedWord word;
    LPCSTR pDecoded;
    DWORD cbDecoded;
    if (p[1] != '?' || !ReadEncodedWord(p, pEnd, &word) || !DecodeWord(word, &buffer, &pDecoded, &cbDecoded)) {
      ++p;
      continue;
    }
    if (!(bAfterWord && AllBlank(pPlain, p))) AppendWide(pPlain, p - pPlain, uDefaultCodePage, pOut, &cchOut);
    AppendWide(pDecoded, cbDecoded, WordCodePage(word), pOut, &cchOut);
    bAfterWord = TRUE;
    pPlain = p = word.pEnd;
  }
  AppendWide(pPlain, pEnd - pPlain, uDefaultCodePage, pOut, &cchOut);
  if (pOut) pOut[cchOut] = 0;
  return cchOut;
}
