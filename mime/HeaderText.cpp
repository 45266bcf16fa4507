// Header field bodies to wide text. Only the first RFC 1522 encoded word ("=?charset?Q?...?="
// or "?B?") is decoded; the text around it is taken in the message's own charset.
#include "Encodings.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

const DWORD kCharsetMax = 63;  // the charset of an encoded word is cut to this many bytes
const DWORD kStackWordMax = 512;

int ClampToInt(size_t cb) { return cb > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(cb); }

// Appends the conversion of cb bytes at pOut + *pcchOut (when pOut is given) and counts it.
void AppendWide(LPCSTR p, size_t cb, UINT uCodePage, LPWSTR pOut, int* pcchOut) {
  int cch = TextToWide(p, ClampToInt(cb), pOut ? pOut + *pcchOut : nullptr, uCodePage);
  *pcchOut += cch;
}

// Finds "?=" in [p, pEnd); pEnd when there is none.
LPCSTR FindWordEnd(LPCSTR p, LPCSTR pEnd) {
  for (; p + 1 < pEnd; ++p) {
    if (p[0] == '?' && p[1] == '=') return p;
  }
  return pEnd;
}

}  // namespace

int DecodeHeaderText(LPCSTR pszText, LPCSTR pszDefaultCharset, LPWSTR pOut) {
  if (pOut) pOut[0] = 0;
  if (pszText == nullptr || *pszText == 0) return 0;
  UINT uDefaultCodePage = CharsetToCodePage(pszDefaultCharset);
  LPCSTR pEnd = pszText + strlen(pszText);
  int cchOut = 0;

  LPCSTR pQuestion = strchr(pszText, '?');
  if (pQuestion == nullptr || FindWordEnd(pQuestion + 1, pEnd) == pEnd) {
    AppendWide(pszText, pEnd - pszText, uDefaultCodePage, pOut, &cchOut);
    if (pOut) pOut[cchOut] = 0;
    return cchOut;
  }

  LPCSTR pWord = (pQuestion > pszText && pQuestion[-1] == '=') ? pQuestion - 1 : pQuestion;

  LPCSTR pCharset = pQuestion + 1;
  LPCSTR pCharsetEnd = strchr(pCharset, '?');
  if (pCharsetEnd == nullptr) pCharsetEnd = pEnd;
  CHAR szCharset[kCharsetMax + 1];
  size_t cbCharset = pCharsetEnd - pCharset;
  if (cbCharset > kCharsetMax) cbCharset = kCharsetMax;
  memcpy(szCharset, pCharset, cbCharset);
  szCharset[cbCharset] = 0;

  CHAR chLetter = 0;
  LPCSTR pEncoded;
  if (pEnd - pCharsetEnd > 2 && pCharsetEnd[2] == '?') {
    chLetter = pCharsetEnd[1];
    pEncoded = pCharsetEnd + 3;
  } else {
    pEncoded = pCharsetEnd < pEnd ? pCharsetEnd + 1 : pEnd;
  }
  LPCSTR pEncodedEnd = FindWordEnd(pEncoded, pEnd);
  LPCSTR pSuffix = pEncodedEnd < pEnd ? pEncodedEnd + 2 : pEnd;
  DWORD cbEncoded = static_cast<DWORD>(pEncodedEnd - pEncoded);

  // The decoded word; it is never longer than the base64 bound of its encoded text.
  CHAR abStackWord[kStackWordMax];
  std::unique_ptr<CHAR[]> heapWord;
  LPCSTR pDecoded = pEncoded;
  DWORD cbDecoded = cbEncoded;
  if (chLetter != 0) {
    BOOL bQuoted = chLetter == 'Q' || chLetter == 'q';
    BOOL bBase64 = chLetter == 'B' || chLetter == 'b';
    int nResult = -1;
    if (bQuoted || bBase64) {
      DWORD cbMax = bQuoted ? QuotedPrintableDecodedMax(cbEncoded) : Base64DecodedMax(cbEncoded);
      LPSTR pBuffer = abStackWord;
      if (cbMax > kStackWordMax) {
        heapWord.reset(new (std::nothrow) CHAR[cbMax]);
        pBuffer = heapWord.get();
      }
      if (pBuffer == nullptr) {  // out of memory: the word comes out empty
        pDecoded = pEncoded;
        cbDecoded = 0;
        nResult = 0;
      } else {
        nResult = bQuoted ? DecodeQuotedPrintable(pEncoded, cbEncoded, pBuffer, &cbDecoded)
                          : DecodeBase64(pEncoded, cbEncoded, pBuffer, &cbDecoded);
        pDecoded = pBuffer;
      }
    }
    if (nResult != 0) {  // undecodable: shown as it stands
      pDecoded = pEncoded;
      cbDecoded = cbEncoded;
      strcpy(szCharset, "us-ascii");
    }
  }

  if (pWord > pszText) AppendWide(pszText, pWord - pszText, uDefaultCodePage, pOut, &cchOut);
  AppendWide(pDecoded, cbDecoded, CharsetToCodePage(szCharset), pOut, &cchOut);
  // A lone byte behind the word (the blank before a folded next word, say) is not shown.
  if (pEnd - pSuffix > 1) AppendWide(pSuffix, pEnd - pSuffix, uDefaultCodePage, pOut, &cchOut);
  if (pOut) pOut[cchOut] = 0;
  return cchOut;
}
