// The quoted-printable and base64 transfer decodings (RFC 1521), byte to byte. Malformed
// input is reported but never stops a decoder: mail is shown as well as it can be.
#include "Encodings.h"

#include "Base64Alphabet.h"

namespace {

int HexValue(BYTE b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

// Printable ASCII, TAB and the line-break bytes; 8-bit bytes, which a careless sender
// leaves unencoded, are text too.
BOOL IsQuotedPrintableLiteral(BYTE b) {
  return (b >= 0x20 && b <= 0x7E && b != '=') || b == '\t' || b == '\n' || b == '\r' || b >= 0x80;
}

// Quoted-printable; in the 'Q' encoding of encoded words (RFC 2047) an underscore stands
// for a space, while "=5F" is still an underscore.
int DecodeQuoted(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut, BOOL bUnderscoreIsSpace) {
  const BYTE* pb = reinterpret_cast<const BYTE*>(pIn);
  DWORD cbOut = 0;
  int nResult = 0;
  for (DWORD i = 0; i < cbIn; ++i) {
    BYTE b = pb[i];
    if (b == '_' && bUnderscoreIsSpace) b = ' ';
    if (IsQuotedPrintableLiteral(b)) {
      pOut[cbOut++] = static_cast<CHAR>(b);
      continue;
    }
    if (b != '=') continue;  // other controls and DEL are dropped
    int hi = i + 1 < cbIn ? HexValue(pb[i + 1]) : -1;
    int lo = i + 2 < cbIn ? HexValue(pb[i + 2]) : -1;
    if (hi >= 0 && lo >= 0) {
      pOut[cbOut++] = static_cast<CHAR>(hi * 16 + lo);
      i += 2;
    } else if (i + 1 < cbIn && pb[i + 1] == '\n') {  // soft line break
      i += 1;
    } else if (i + 2 < cbIn && pb[i + 1] == '\r' && pb[i + 2] == '\n') {
      i += 2;
    } else {
      pOut[cbOut++] = '=';
      nResult = -1;
    }
  }
  *pcbOut = cbOut;
  return nResult;
}

}  // namespace

DWORD QuotedPrintableDecodedMax(DWORD cbIn) { return cbIn; }

// ((cbIn + 3) / 4) * 3, without overflowing near 4 GB.
DWORD Base64DecodedMax(DWORD cbIn) { return (cbIn / 4 + (cbIn % 4 != 0 ? 1 : 0)) * 3; }

int DecodeQuotedPrintable(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut) {
  return DecodeQuoted(pIn, cbIn, pOut, pcbOut, FALSE);
}

int DecodeQWord(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut) { return DecodeQuoted(pIn, cbIn, pOut, pcbOut, TRUE); }

int DecodeBase64(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut) {
  const BYTE* pb = reinterpret_cast<const BYTE*>(pIn);
  DWORD cbOut = 0;
  int nResult = 0;
  DWORD dwGroup = 0;
  int cChars = 0;  // characters in the current group
  for (DWORD i = 0; i < cbIn; ++i) {
    BYTE b = pb[i];
    if (b == '=') break;  // padding ends the data
    int v = Base64Value(b);
    if (v < 0) {
      if (b != '\r' && b != '\n' && b != ' ' && b != '\t') nResult = -1;
      continue;
    }
    dwGroup = (dwGroup << 6) | static_cast<DWORD>(v);
    if (++cChars == 4) {
      pOut[cbOut++] = static_cast<CHAR>(dwGroup >> 16);
      pOut[cbOut++] = static_cast<CHAR>(dwGroup >> 8);
      pOut[cbOut++] = static_cast<CHAR>(dwGroup);
      dwGroup = 0;
      cChars = 0;
    }
  }
  // A final group of two or three characters (12 or 18 bits, of which 8 or 16 are data)
  // gives its bytes, padded or not: many senders leave the padding out. A single character
  // holds no whole byte.
  if (cChars == 2) {
    pOut[cbOut++] = static_cast<CHAR>(dwGroup >> 4);
  } else if (cChars == 3) {
    pOut[cbOut++] = static_cast<CHAR>(dwGroup >> 10);
    pOut[cbOut++] = static_cast<CHAR>(dwGroup >> 2);
  }
  *pcbOut = cbOut;
  return nResult;
}
