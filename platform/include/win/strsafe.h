// strsafe: bounded printf-style formatting into caller buffers. The output is always
// terminated; text that does not fit is cut and STRSAFE_E_INSUFFICIENT_BUFFER returned.
#pragma once

#include "windef.h"
#include "../zel/format.h"

#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)

// The argument list of the V variants (a typed list instead of a va_list).
typedef zel::fmt::Args STRSAFE_ARGS;

// A variadic call's arguments packed into an STRSAFE_ARGS list, as va_start packs those of
// a C function: a function with printf-style arguments passes
// STRSAFE_ARGS(STRSAFE_ARG_LIST(args...)) on to its V form. The list lives to the end of
// the full expression that made it.
template <class... A>
class STRSAFE_ARG_LIST {
 public:
  explicit STRSAFE_ARG_LIST(const A&... args) : m_args{zel::fmt::Arg(args)..., zel::fmt::Arg(0)} {}
  operator STRSAFE_ARGS() const { return STRSAFE_ARGS(m_args, sizeof...(A)); }

 private:
  zel::fmt::Arg m_args[sizeof...(A) + 1];  // never empty, for a call without arguments
};

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args);
HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args);

template <class... A>
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, const A&... args) {
  return StringCchVPrintfW(pszDest, cchDest, pszFormat, STRSAFE_ARG_LIST(args...));
}

template <class... A>
HRESULT StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, const A&... args) {
  return StringCchVPrintfA(pszDest, cchDest, pszFormat, STRSAFE_ARG_LIST(args...));
}

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy);
HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
