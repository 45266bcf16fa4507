// strsafe on Windows: the SDK's functions, and beside its va_list forms the typed-list
// forms of StringCchVPrintfW/A that the system's printf-style functions pass on to.
#pragma once

#include "win/sdk.h"
#include "zel/strsafeargs.h"

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, STRSAFE_ARGS args);
HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, STRSAFE_ARGS args);
