// Bounded string functions: always terminated, cut text reported.
#include "win/strsafe.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "zel/text.h"

namespace {

// Copies whatever fits while leaving one unit for the terminator: "hello" into 4 units gives "hel"
// and INSUFFICIENT_BUFFER, while into 6 units it gives "hello" and S_OK.
template <class Ch>
HRESULT CopyOut(Ch* dest, size_t cchDest, std::basic_string_view<Ch> text) {
  if (!dest || cchDest == 0) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = text.size() < cchDest ? text.size() : cchDest - 1;
  std::copy_n(text.data(), n, dest);
  dest[n] = 0;
  return n == text.size() ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

// Counts units up to the first terminator, reading no more than max of them; a result equal to max
// means no terminator was found there.
size_t Length(const char* s, size_t max) {
  const void* end = std::memchr(s, 0, max);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - s) : max;
}

size_t Length(const char16_t* s, size_t max) { return zel::WideLength(s, max); }

// Formats into a buffer kept by the thread between calls, so that formatting allocates
// nothing once warm; an unusually large result does not keep its memory.
template <class Ch, class Format>
HRESULT FormatOut(Ch* dest, size_t cchDest, Format format, STRSAFE_ARGS args) {
  thread_local std::basic_string<Ch> out;
  out.clear();
  zel::fmt::Append(out, format, args);
  HRESULT hr = CopyOut<Ch>(dest, cchDest, out);
  if (out.capacity() > 65536) std::basic_string<Ch>().swap(out);
  return hr;
}

}  // namespace

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args) {
  // Even on bad arguments the destination is left terminated whenever there is room for the
  // terminator.
  if (!pszDest || cchDest == 0 || !pszFormat) {
    if (pszDest && cchDest) pszDest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  return FormatOut<WCHAR>(pszDest, cchDest, std::u16string_view(pszFormat), args);
}

HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args) {
  if (!pszDest || cchDest == 0 || !pszFormat) {
    if (pszDest && cchDest) pszDest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  return FormatOut<char>(pszDest, cchDest, std::string_view(pszFormat), args);
}

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
  if (!pszSrc) return STRSAFE_E_INVALID_PARAMETER;
  return CopyOut<WCHAR>(pszDest, cchDest, std::u16string_view(pszSrc));
}

HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy) {
  if (!pszSrc) return STRSAFE_E_INVALID_PARAMETER;
  // The source ends at its terminator or after cchToCopy units, whichever comes first, so "abcdef"
  // with cchToCopy 3 copies "abc".
  return CopyOut<WCHAR>(pszDest, cchDest, std::u16string_view(pszSrc, Length(pszSrc, cchToCopy)));
}

HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
  if (!pszDest || !pszSrc || cchDest == 0) return STRSAFE_E_INVALID_PARAMETER;
  size_t used = Length(pszDest, cchDest);
  // A destination with no terminator inside its cchDest units gives no place to append, so it is
  // rejected and left untouched.
  if (used == cchDest) return STRSAFE_E_INVALID_PARAMETER;
  // The appended text starts on the old terminator: with 8 units holding "abc", 5 units remain, so
  // "defgh" yields "abcdefg" and INSUFFICIENT_BUFFER.
  return CopyOut<WCHAR>(pszDest + used, cchDest - used, std::u16string_view(pszSrc));
}

HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength) {
  if (!psz) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = Length(psz, cchMax);
  if (pcchLength) *pcchLength = n;
  // pcchLength still receives cchMax when no terminator lies within cchMax units, but the call
  // then fails.
  return n == cchMax ? STRSAFE_E_INVALID_PARAMETER : S_OK;
}

HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc) {
  if (!pszSrc) return STRSAFE_E_INVALID_PARAMETER;
  return CopyOut<char>(pszDest, cchDest, std::string_view(pszSrc));
}

HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc) {
  if (!pszDest || !pszSrc || cchDest == 0) return STRSAFE_E_INVALID_PARAMETER;
  size_t used = Length(pszDest, cchDest);
  if (used == cchDest) return STRSAFE_E_INVALID_PARAMETER;
  return CopyOut<char>(pszDest + used, cchDest - used, std::string_view(pszSrc));
}
