// Bounded string functions: always terminated, cut text reported.
#include "win/strsafe.h"

#include <string>

namespace {

template <class Ch>
HRESULT CopyOut(Ch* dest, size_t cchDest, std::basic_string_view<Ch> text) {
  if (!dest || cchDest == 0) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = text.size() < cchDest ? text.size() : cchDest - 1;
  for (size_t i = 0; i < n; ++i) dest[i] = text[i];
  dest[n] = 0;
  return n == text.size() ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

template <class Ch>
size_t Length(const Ch* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

}  // namespace

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args) {
  if (!pszDest || cchDest == 0 || !pszFormat) {
    if (pszDest && cchDest) pszDest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  std::u16string out;
  zel::fmt::Append(out, pszFormat, args);
  return CopyOut<WCHAR>(pszDest, cchDest, out);
}

HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args) {
  if (!pszDest || cchDest == 0 || !pszFormat) {
    if (pszDest && cchDest) pszDest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  std::string out;
  zel::fmt::Append(out, pszFormat, args);
  return CopyOut<char>(pszDest, cchDest, out);
}

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
  if (!pszSrc) return STRSAFE_E_INVALID_PARAMETER;
  return CopyOut<WCHAR>(pszDest, cchDest, std::u16string_view(pszSrc));
}

HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy) {
  if (!pszSrc) return STRSAFE_E_INVALID_PARAMETER;
  return CopyOut<WCHAR>(pszDest, cchDest, std::u16string_view(pszSrc, Length(pszSrc, cchToCopy)));
}

HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
  if (!pszDest || !pszSrc || cchDest == 0) return STRSAFE_E_INVALID_PARAMETER;
  size_t used = Length(pszDest, cchDest);
  if (used == cchDest) return STRSAFE_E_INVALID_PARAMETER;
  return CopyOut<WCHAR>(pszDest + used, cchDest - used, std::u16string_view(pszSrc));
}

HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength) {
  if (!psz) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = Length(psz, cchMax);
  if (pcchLength) *pcchLength = n;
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
