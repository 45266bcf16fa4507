// strsafe: bounded printf-style formatting into caller buffers. The output is always
// terminated; text that does not fit is cut and STRSAFE_E_INSUFFICIENT_BUFFER returned.
#pragma once

#include "windef.h"
#include "../zel/strsafeargs.h"

// Equal to HRESULT_FROM_WIN32(0x7A): the low 16 bits are kept, facility 7 and the failure bit are
// added, so FAILED() is true; STRSAFE_E_INVALID_PARAMETER has the same value as E_INVALIDARG in
// windef.h.
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args);
HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args);

// The templates take every argument by const reference and pack the whole list with
// STRSAFE_ARG_LIST, so all formatting happens in the single V function of each width.
template <class... A>
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, const A&... args) {
  return StringCchVPrintfW(pszDest, cchDest, pszFormat, STRSAFE_ARG_LIST(args...));
}

template <class... A>
HRESULT StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, const A&... args) {
  return StringCchVPrintfA(pszDest, cchDest, pszFormat, STRSAFE_ARG_LIST(args...));
}

// cchDest is the size of the whole destination buffer in characters, not bytes.
HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy);
HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
