// Byte text in a code page to UTF-16. Plain ASCII, UTF-7 and UTF-8 are converted here;
// every other code page goes through the system's multibyte conversion, with the ANSI code
// page and finally plain byte widening as fallbacks, so that some text always comes out.
#include "Encodings.h"

#include "Base64Alphabet.h"

namespace {

BOOL IsAsciiPrintable(BYTE b) { return b == '\r' || b == '\n' || (b >= 0x21 && b <= 0x7E); }

// Windows rejects any flag for these code pages, MB_PRECOMPOSED included.
BOOL AcceptsNoFlags(UINT uCodePage) {
  switch (uCodePage) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 52936:
    case 54936:
    case CP_UTF7:
    case CP_UTF8:
      return TRUE;
    default:
      return uCodePage >= 57002 && uCodePage <= 57011;
  }
}

// *pcchCounted gets the count that a counting call answers, which is all the room the
// caller has made in pOut.
int SystemToWide(LPCSTR pText, int cbText, LPWSTR pOut, UINT uCodePage, int* pcchCounted) {
  DWORD dwCountFlags = AcceptsNoFlags(uCodePage) ? 0 : MB_PRECOMPOSED;
  int cch = MultiByteToWideChar(uCodePage, dwCountFlags, pText, cbText, nullptr, 0);
  if (cch == 0) {
    uCodePage = CP_ACP;
    cch = MultiByteToWideChar(uCodePage, 0, pText, cbText, nullptr, 0);
  }
  *pcchCounted = cch;
  if (cch == 0 || pOut == nullptr) return cch;
  return MultiByteToWideChar(uCodePage, 0, pText, cbText, pOut, cch);
}

// The last resort: the bytes as they are, one unit each, up to the first NUL; at most
// cchMax units.
int WidenBytes(LPCSTR pText, int cbText, LPWSTR pOut, int cchMax) {
  const BYTE* pb = reinterpret_cast<const BYTE*>(pText);
  int n = 0;
  for (; n < cbText && n < cchMax && pb[n] != 0; ++n) {
    if (pOut) pOut[n] = pb[n];
  }
  return n;
}

}  // namespace

int AsciiToWide(LPCSTR pText, int cbText, LPWSTR pOut) {
  if (pText == nullptr || cbText <= 0) return 0;
  if (pOut) {
    const BYTE* pb = reinterpret_cast<const BYTE*>(pText);
    for (int i = 0; i < cbText; ++i) pOut[i] = (pb[i] == 0 || IsAsciiPrintable(pb[i])) ? pb[i] : ' ';
  }
  return cbText;
}

int Utf7ToWide(LPCSTR pText, int cbText, LPWSTR pOut) {
  if (pText == nullptr || cbText <= 0) return 0;
  const BYTE* pb = reinterpret_cast<const BYTE*>(pText);
  int n = 0;
  int i = 0;
  while (i < cbText) {
    if (pb[i] != '+') {
      if (pOut) pOut[n] = pb[i];
      ++n;
      ++i;
      continue;
    }
    ++i;
    if (i < cbText && pb[i] == '-') {  // "+-" is a plus sign
      if (pOut) pOut[n] = '+';
      ++n;
      ++i;
      continue;
    }
    // A run of base64 characters: its bits are UTF-16 units, high byte first. Bits left
    // over at its end make no unit and are dropped.
    DWORD dwBits = 0;
    int cBits = 0;
    int v;
    while (i < cbText && (v = Base64Value(pb[i])) >= 0) {
      dwBits = (dwBits << 6) | static_cast<DWORD>(v);
      cBits += 6;
      if (cBits >= 16) {
        cBits -= 16;
        if (pOut) pOut[n] = static_cast<WCHAR>(dwBits >> cBits);
        ++n;
        dwBits &= (1u << cBits) - 1;
      }
      ++i;
    }
    if (i < cbText && pb[i] == '-') ++i;  // the run's terminator is no text
  }
  return n;
}

// Only shortest forms of scalar values are characters: the second byte of a sequence has
// narrower bounds after E0 (no overlong three-byte forms), ED (no surrogates), F0 (no
// overlong four-byte forms) and F4 (nothing beyond U+10FFFF); C0, C1 and F5-FF lead nothing.
int Utf8ToWide(LPCSTR pText, int cbText, LPWSTR pOut) {
  if (pText == nullptr || cbText <= 0) return 0;
  const BYTE* pb = reinterpret_cast<const BYTE*>(pText);
  int n = 0;
  int i = 0;
  while (i < cbText) {
    BYTE lead = pb[i++];
    if (lead < 0x80) {
      if (pOut) pOut[n] = lead;
      ++n;
      continue;
    }
    int cTrail = 0;
    DWORD dwChar = 0;
    BYTE bLow = 0x80, bHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      cTrail = 1;
      dwChar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      cTrail = 2;
      dwChar = lead & 0x0F;
      if (lead == 0xE0) bLow = 0xA0;
      if (lead == 0xED) bHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      cTrail = 3;
      dwChar = lead & 0x07;
      if (lead == 0xF0) bLow = 0x90;
      if (lead == 0xF4) bHigh = 0x8F;
    }
    // A stray or invalid byte, or a sequence cut short by a byte that cannot continue it
    // (which is then read afresh), stands for one replacement character.
    int t = 0;
    for (; t < cTrail && i < cbText && pb[i] >= bLow && pb[i] <= bHigh; ++t, ++i) {
      dwChar = (dwChar << 6) | (pb[i] & 0x3F);
      bLow = 0x80;
      bHigh = 0xBF;
    }
    if (cTrail == 0 || t < cTrail) {
      if (pOut) pOut[n] = 0xFFFD;
      ++n;
    } else if (dwChar >= 0x10000) {
      if (pOut) {
        pOut[n] = static_cast<WCHAR>(0xD800 + ((dwChar - 0x10000) >> 10));
        pOut[n + 1] = static_cast<WCHAR>(0xDC00 + ((dwChar - 0x10000) & 0x3FF));
      }
      n += 2;
    } else {
      if (pOut) pOut[n] = static_cast<WCHAR>(dwChar);
      ++n;
    }
  }
  return n;
}

int TextToWide(LPCSTR pText, int cbText, LPWSTR pOut, UINT uCodePage) {
  if (pText == nullptr || cbText <= 0) return 0;
  int cch;
  int cchRoom = cbText;
  switch (uCodePage) {
    case CP_ZEL_ASCII:
      cch = AsciiToWide(pText, cbText, pOut);
      break;
    case CP_UTF7:
      cch = Utf7ToWide(pText, cbText, pOut);
      break;
    case CP_UTF8:
      cch = Utf8ToWide(pText, cbText, pOut);
      break;
    default:
      cch = SystemToWide(pText, cbText, pOut, uCodePage, &cchRoom);
      // Should the system convert nothing where it counted units, the widened bytes must
      // still fit the room the caller made from the count.
      if (cchRoom == 0) cchRoom = cbText;
      break;
  }
  if (cch == 0) cch = WidenBytes(pText, cbText, pOut, cchRoom);
  return cch;
}
