// The text of one log record: timestamp, severity, the optional fields chosen by the
// record options, the message, and a line end unless the message brings its own.
#include "CvFileLog.h"

namespace {

// Record option bits.
const DWORD kOptionProcessThread = 4;
const DWORD kOptionSourcePosition = 8;
const DWORD kOptionModule = 16;
const DWORD kOptionFunction = 32;

// Capacity of each optional field buffer; the widths given to FitField (15, 20, 40) plus the
// brackets around them stay below it.
const DWORD kFieldCch = 128;

LPCWSTR SeverityWord(DWORD dwSeverity) {
  switch (dwSeverity) {
    case CVLOG_NORMAL: return W("Normal");
    case CVLOG_WARNING: return W("Warning");
    case CVLOG_INFORMATION: return W("Information");
    case CVLOG_ERROR: return W("Error");
    case CVLOG_CRITICAL: return W("Critical");
    // An unknown severity gets an empty word, so its record shows empty parentheses.
    default: return W("");
  }
}

// Pads to at least two digits: 7 becomes "07", while larger values keep all their digits.
void TwoDigits(WCHAR* psz, DWORD dwValue) { StringCchPrintfW(psz, 8, W("%02u"), dwValue); }

// Copies at most cchMax characters of the text and right-aligns them in a field of
// cchMax characters, by way of the width format "%<n>s".
void FitField(LPCWSTR pszText, DWORD cchMax, LPWSTR pszOut, DWORD cchOut) {
  WCHAR szCut[kFieldCch];
  StringCchCopyNW(szCut, kFieldCch, pszText ? pszText : W(""), cchMax);
  WCHAR szWidth[16];
  // For cchMax 15 this builds "%15s", so "app.exe" gets eight leading spaces; a longer text was
  // already cut to its first 15 characters.
  StringCchPrintfW(szWidth, 16, W("%%%ds"), cchMax);
  StringCchPrintfW(pszOut, cchOut, szWidth, szCut);
}

// Returns the whole path when it holds no backslash, and an empty tail when it ends in one.
LPCWSTR AfterLastBackslash(LPCWSTR pszPath) {
  LPCWSTR pszName = pszPath;
  for (LPCWSTR p = pszPath; *p; ++p)
    if (*p == W('\\')) pszName = p + 1;
  return pszName;
}

}  // namespace

DWORD BuildLogRecord(const SYSTEMTIME& time, DWORD dwSeverity, LPCWSTR pszModuleFileName, DWORD dwProcessId,
                     DWORD dwThreadId, LPCWSTR pszSourceFile, INT nLine, LPCWSTR pszFunction,
                     LPCWSTR pszMessage, DWORD dwOptions, LPWSTR* ppszRecord, DWORD* pcchRecord) {
  // A null module name or function is allowed, since FitField writes an empty field for null; only
  // the message and the output pointer are required.
  if (!ppszRecord || !pszMessage) return ERROR_INVALID_PARAMETER;
  *ppszRecord = nullptr;

  // Timestamp on a 12-hour clock: 12..23 are PM, 13..23 written minus 12, 0..11 AM.
  WCHAR szMonth[8], szDay[8], szYear[16], szHour[8], szMinute[8], szSecond[8];
  TwoDigits(szMonth, time.wMonth);
  TwoDigits(szDay, time.wDay);
  StringCchPrintfW(szYear, 16, W("%u"), time.wYear);
  DWORD dwHour = time.wHour;
  LPCWSTR pszNoon = dwHour >= 12 ? W("PM") : W("AM");
  // 12 stays "12 PM", 15 becomes "03 PM", and 0 stays "00 AM".
  if (dwHour >= 13) dwHour -= 12;
  TwoDigits(szHour, dwHour);
  TwoDigits(szMinute, time.wMinute);
  TwoDigits(szSecond, time.wSecond);
  WCHAR szTimestamp[64];
  StringCchPrintfW(szTimestamp, 64, W("%s/%s/%s %s:%s:%s %s$"), szMonth, szDay, szYear, szHour, szMinute,
                   szSecond, pszNoon);
  LPCWSTR pszWord = SeverityWord(dwSeverity);

  // The optional fields, each empty unless its bit is set.
  WCHAR szModule[kFieldCch] = W(""), szProcess[kFieldCch] = W(""), szSource[kFieldCch] = W(""),
        szFunction[kFieldCch] = W("");
  WCHAR szFit[kFieldCch];
  if (dwOptions & kOptionModule) {
    FitField(pszModuleFileName, 15, szFit, kFieldCch);
    StringCchPrintfW(szModule, kFieldCch, W("[%s]$"), szFit);
  }
  // %5d pads ids below five digits; longer ids widen the field.
  if (dwOptions & kOptionProcessThread)
    StringCchPrintfW(szProcess, kFieldCch, W("[PID:%5d TID:%5d]$"), dwProcessId, dwThreadId);
  // A null source file leaves this field empty even when its bit is set, because
  // AfterLastBackslash reads the path without a null check.
  if ((dwOptions & kOptionSourcePosition) && pszSourceFile) {
    FitField(AfterLastBackslash(pszSourceFile), 20, szFit, kFieldCch);
    StringCchPrintfW(szSource, kFieldCch, W("[%s:%5d]$"), szFit, nLine);
  }
  if (dwOptions & kOptionFunction) {
    FitField(pszFunction, 40, szFit, kFieldCch);
    StringCchPrintfW(szFunction, kFieldCch, W("[%s()]$"), szFit);
  }

  size_t cchMessage = lstrlenW(pszMessage);
  size_t cchBuffer = lstrlenW(szTimestamp) + lstrlenW(pszWord) + lstrlenW(szModule) + lstrlenW(szProcess) +
                     lstrlenW(szSource) + lstrlenW(szFunction) + cchMessage + 30;
  LPWSTR pszRecord = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), 0, cchBuffer * sizeof(WCHAR)));
  if (!pszRecord) return ERROR_OUTOFMEMORY;

  StringCchPrintfW(pszRecord, cchBuffer, W("%s -- (%s)$"), szTimestamp, pszWord);
  // Fields are appended in this fixed order, which is not the order of their bit values.
  const DWORD dwBits[4] = {kOptionModule, kOptionProcessThread, kOptionSourcePosition, kOptionFunction};
  LPCWSTR pszFields[4] = {szModule, szProcess, szSource, szFunction};
  for (int i = 0; i < 4; ++i) {
    if (!(dwOptions & dwBits[i])) continue;
    StringCchCatW(pszRecord, cchBuffer, W(" "));
    StringCchCatW(pszRecord, cchBuffer, pszFields[i]);
  }
  StringCchCatW(pszRecord, cchBuffer, W(" "));
  StringCchCatW(pszRecord, cchBuffer, pszMessage);
  // A message ending in "\n" keeps its own line end; any other, including an empty one, gets
  // "\r\n".
  if (cchMessage == 0 || pszMessage[cchMessage - 1] != W('\n')) StringCchCatW(pszRecord, cchBuffer, W("\r\n"));

  *ppszRecord = pszRecord;
  // The count excludes the terminator.
  if (pcchRecord) *pcchRecord = static_cast<DWORD>(lstrlenW(pszRecord));
  return ERROR_SUCCESS;
}
