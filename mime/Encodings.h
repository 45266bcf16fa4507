// Message bytes to wide text: MIME charset names to code pages, byte text in a code page to
// UTF-16, the quoted-printable and base64 transfer decodings, and header texts that hold
// RFC 2047 encoded words. Every function here is stateless.
#pragma once

#include "DwString.h"
#include "win/windows.h"

// Not a Windows code page: the system's own plain-ASCII conversion, used for "us-ascii" and
// for every charset it does not know.
#define CP_ZEL_ASCII 337

// The code page of a MIME charset name (case-insensitive); 337 for an unknown or null name.
UINT CharsetToCodePage(LPCSTR pszCharset);

// Converts cbText bytes in code page uCodePage to UTF-16 and returns the number of units.
// With a null pOut it only counts; otherwise pOut must have room for the counted units (the
// caller counts first and adds its own terminating NUL). Never fails as a whole: text that
// no conversion accepts comes out as its bytes widened up to the first NUL byte.
int TextToWide(LPCSTR pText, int cbText, LPWSTR pOut, UINT uCodePage);

// The three conversions that TextToWide does by itself; same contract, no fallback.
// Code page 337: printable bytes, CR, LF and NUL are kept, every other byte becomes a space.
int AsciiToWide(LPCSTR pText, int cbText, LPWSTR pOut);
// RFC 2152 UTF-7.
int Utf7ToWide(LPCSTR pText, int cbText, LPWSTR pOut);
// UTF-8; each malformed, overlong or truncated sequence (as far as it goes before a byte
// that cannot continue it) becomes one U+FFFD, and the conversion goes on behind it.
int Utf8ToWide(LPCSTR pText, int cbText, LPWSTR pOut);

// Transfer decodings. Each writes at most the bound below into pOut, stores the number of
// bytes written in *pcbOut and returns 0, or -1 when the input held something malformed;
// the bytes that could be decoded are delivered either way.
DWORD QuotedPrintableDecodedMax(DWORD cbIn);
DWORD Base64DecodedMax(DWORD cbIn);
int DecodeQuotedPrintable(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut);
int DecodeBase64(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut);
// The 'Q' encoding of encoded words: quoted-printable in which '_' stands for a space.
// Bounded by QuotedPrintableDecodedMax.
int DecodeQWord(LPCSTR pIn, DWORD cbIn, LPSTR pOut, DWORD* pcbOut);
// The same from string to string; dest is empty when its buffer cannot be had.
int DecodeQuotedPrintable(const DwString& src, DwString& dest);
int DecodeQWord(const DwString& src, DwString& dest);
int DecodeBase64(const DwString& src, DwString& dest);

// A body decoded by its Content-Transfer-Encoding (the transfer-encoding numbers of the
// MIME library: 5 quoted-printable, 6 base64); any other encoding gives the body as it is.
// Malformed transfer encoding still gives the bytes that could be decoded.
DwString DecodeBodyByEncoding(const DwString& body, int nEncoding);

// The wide text of a NUL-terminated header field body. Every well-formed encoded word
// ("=?charset?Q?...?=" or "?B?", RFC 2047) is decoded in its own charset, and the blanks
// between two encoded words are dropped; all other text is taken in the default charset.
// Returns the number of units; with a null pOut it only counts, otherwise it writes them and
// a NUL behind them.
int DecodeHeaderText(LPCSTR pszText, LPCSTR pszDefaultCharset, LPWSTR pOut);
