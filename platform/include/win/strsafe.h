// strsafe: bounded printf-style formatting into caller buffers. The output is always
// terminated; text that does not fit is cut and STRSAFE_E_INSUFFICIENT_BUFFER returned.
#pragma once

#include "windef.h"
#include "../zel/format.h"

#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)

// The argument list of the V variants (a typed list instead of a va_list).
typedef zel::fmt::Args STRSAFE_ARGS;

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args);
HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args);

template <class... A>
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, const A&... args) {
  const zel::fmt::Arg packed[sizeof...(A) + 1] = {zel::fmt::Arg(args)..., zel::fmt::Arg(0)};
  return StringCchVPrintfW(pszDest, cchDest, pszFormat, STRSAFE_ARGS(packed, sizeof...(A)));
}

template <class... A>
HRESULT StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, const A&... args) {
  const zel::fmt::Arg packed[sizeof...(A) + 1] = {zel::fmt::Arg(args)..., zel::fmt::Arg(0)};
  return StringCchVPrintfA(pszDest, cchDest, pszFormat, STRSAFE_ARGS(packed, sizeof...(A)));
}

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy);
HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
