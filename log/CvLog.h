// The logger interface: twelve virtual operations in a fixed slot order, so that every
// module of the product can call a logger it did not build. The logging operations take
// a printf-style wide format; the typed argument list travels in the last parameter, and
// the template overloads below pack a caller's arguments into it.
#pragma once

#include "win/windows.h"
#include "win/strsafe.h"

// Severity numbers of the records.
#define CVLOG_NORMAL 1
#define CVLOG_WARNING 2
#define CVLOG_INFORMATION 3
#define CVLOG_ERROR 4
#define CVLOG_CRITICAL 5

// Error numbers of the logger beside the Win32 ones.
#define CVLOG_E_ALREADY_INITIALIZED 20001
#define CVLOG_E_NOT_INITIALIZED 20002

template <class T>
class CCvLog {
 public:
  virtual ~CCvLog() {}
  virtual DWORD WriteRecord(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, DWORD dwSeverity,
                            LPCWSTR pszMessage) = 0;
  virtual DWORD Initialize(LPCWSTR pszModuleName, HMODULE hModule, LPCWSTR pszFileSuffix) = 0;
  virtual DWORD Uninitialize() = 0;
  virtual DWORD LogNormal(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                          STRSAFE_ARGS args) = 0;
  virtual DWORD LogError(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                         STRSAFE_ARGS args) = 0;
  virtual DWORD LogWarning(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                           STRSAFE_ARGS args) = 0;
  virtual DWORD LogCritical(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                            STRSAFE_ARGS args) = 0;
  virtual DWORD LogInformation(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat,
                               STRSAFE_ARGS args) = 0;
  virtual BOOL IsSeverityEnabled(DWORD dwSeverity) = 0;
  virtual LONG AddRef() = 0;
  virtual LONG Release() = 0;

#define CVLOG_PACKING_OVERLOAD(Name)                                                                       \
  template <class... A>                                                                                    \
  DWORD Name(LPCWSTR pszSourceFile, LPCWSTR pszFunction, INT nLine, LPCWSTR pszFormat, const A&... args) { \
    return Name(pszSourceFile, pszFunction, nLine, pszFormat, STRSAFE_ARGS(STRSAFE_ARG_LIST(args...)));    \
  }
  CVLOG_PACKING_OVERLOAD(LogNormal)
  CVLOG_PACKING_OVERLOAD(LogError)
  CVLOG_PACKING_OVERLOAD(LogWarning)
  CVLOG_PACKING_OVERLOAD(LogCritical)
  CVLOG_PACKING_OVERLOAD(LogInformation)
#undef CVLOG_PACKING_OVERLOAD
};
