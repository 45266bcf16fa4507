// The spam reporter.
#include "SpamReporter.h"

#include <string>

#include "Rfc822Msg.h"
#include "ZelLog.h"
#include "ZelModules.h"
#include "ZelSettings.h"

namespace {

LPCWSTR const kSourceFile = W(".\\SpamReporter");
// Four characters, CR LF CR LF, narrowed to bytes when the not-spam text is built.
LPCWSTR const kNotSpamTail = W("\r\n\r\n");

// Copies into the process heap with a terminator, returning nullptr on allocation failure. An
// empty text gives a one-character buffer, not nullptr.
LPWSTR DupString(const std::basic_string<WCHAR>& text) {
  LPWSTR psz = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), 0, (text.size() + 1) * sizeof(WCHAR)));
  if (!psz) return nullptr;
  for (size_t i = 0; i < text.size(); ++i) psz[i] = text[i];
  psz[text.size()] = 0;
  return psz;
}

// Frees the string and sets the pointer to nullptr, so a second call does nothing.
void FreeString(LPWSTR* ppsz) {
  if (*ppsz) HeapFree(GetProcessHeap(), 0, *ppsz);
  *ppsz = nullptr;
}

}  // namespace

CSpamReporter::CSpamReporter()
    : m_hReportLib(nullptr),
      m_pfnReportSpam(nullptr),
      m_pszSpamHost(nullptr),
      m_pszSpamPath(nullptr),
      m_pszNotSpamHost(nullptr),
      m_pszNotSpamPath(nullptr),
      m_bInitialized(FALSE) {}

CSpamReporter::~CSpamReporter() {
  if (m_hReportLib) FreeLibrary(m_hReportLib);
  m_hReportLib = nullptr;
  // The function pointer points into the library just freed, so it is cleared with it.
  m_pfnReportSpam = nullptr;
  FreeString(&m_pszSpamHost);
  FreeString(&m_pszSpamPath);
  FreeString(&m_pszNotSpamHost);
  FreeString(&m_pszNotSpamPath);
}

// The library is loaded once. Each later call looks up the export again and rereads both
// addresses, freeing the previous strings first.
BOOL CSpamReporter::Init() {
  if (!m_hReportLib) {
    m_hReportLib = LoadZelCompanionLibrary(W("RptSpam.dll"));
    if (!m_hReportLib) {
      if (gpCvLog)
        gpCvLog->LogError(kSourceFile, W("CSpamReporter::Init"), 85, W("Load ReportSpam dll failed, err=%d"),
                          GetLastError());
      return FALSE;
    }
  }
  m_pfnReportSpam = reinterpret_cast<LPREPORTSPAMFUNC>(GetProcAddress(m_hReportLib, "ReportSpam"));
  if (!m_pfnReportSpam) {
    if (gpCvLog)
      gpCvLog->LogError(kSourceFile, W("CSpamReporter::Init"), 93, W("Get ReportSpam ProcAddress failed, err=%d"),
                        GetLastError());
    return FALSE;
  }

  CZelSettings settings;
  // Without settings, it returns FALSE before any address is read.
  if (!settings.Init()) return FALSE;
  std::basic_string<WCHAR> strHost, strPath;
  settings.GetSpamReportAddress(TRUE, strHost, strPath);
  FreeString(&m_pszSpamHost);
  FreeString(&m_pszSpamPath);
  m_pszSpamHost = DupString(strHost);
  m_pszSpamPath = DupString(strPath);
  // Cleared so the not-spam address cannot carry over the spam one if the second read fills
  // nothing.
  strHost.clear();
  strPath.clear();
  settings.GetSpamReportAddress(FALSE, strHost, strPath);
  FreeString(&m_pszNotSpamHost);
  FreeString(&m_pszNotSpamPath);
  m_pszNotSpamHost = DupString(strHost);
  m_pszNotSpamPath = DupString(strPath);
  // Any copy that failed to allocate leaves the reporter unable to report.
  if (!m_pszSpamHost || !m_pszSpamPath || !m_pszNotSpamHost || !m_pszNotSpamPath) return FALSE;

  m_bInitialized = TRUE;
  return TRUE;
}

BOOL CSpamReporter::Report(CRfc822Msg* pMsg, BOOL bSpam) {
  // Nothing is sent before Init has succeeded.
  if (!m_bInitialized || !pMsg) return FALSE;
  CZelEmail* pEmail = pMsg->GetEmail();
  DWORD dwResult;
  if (bSpam) {
    if (!pEmail) return FALSE;
    // The whole text by its length: a NUL byte in the message is a byte to report too.
    LPCSTR pszMessage = pEmail->GetRawMessage();
    if (!pszMessage) return FALSE;
    dwResult = m_pfnReportSpam(m_pszSpamHost, m_pszSpamPath, 0, pszMessage, pEmail->GetRawMessageLength());
  } else {
    // The header block, then the blank line that ends it and one more line end.
    LPCSTR pszHeaders = pEmail ? pEmail->GetRawHeaders() : nullptr;
    DWORD cbHeaders = pszHeaders ? pEmail->GetRawHeadersLength() : 0;
    // For example, 120 header bytes give cbText 124, and the buffer holds one more byte for a
    // terminator that is not sent. Without headers only the 4-byte tail is sent.
    DWORD cbText = cbHeaders + 4;
    LPSTR pszText = static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), 0, cbText + 1));
    if (!pszText) return FALSE;
    for (DWORD i = 0; i < cbHeaders; ++i) pszText[i] = pszHeaders[i];
    for (DWORD i = 0; i < 4; ++i) pszText[cbHeaders + i] = static_cast<CHAR>(kNotSpamTail[i]);
    pszText[cbText] = 0;
    dwResult = m_pfnReportSpam(m_pszNotSpamHost, m_pszNotSpamPath, 0, pszText, cbText);
    HeapFree(GetProcessHeap(), 0, pszText);
  }
  // Any other result, such as REPORTSPAM_E_TIMEOUT or REPORTSPAM_E_REJECTED, counts as not
  // delivered.
  return dwResult == REPORTSPAM_DELIVERED;
}
