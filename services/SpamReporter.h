// CSpamReporter: hands marked messages to the product's report library "RptSpam.dll",
// with the spam or not-spam report address learnt once from the product's settings.
#pragma once

#include "ReportSpam.h"
#include "win/windows.h"

class CRfc822Msg;

class CSpamReporter {
 public:
  CSpamReporter();
  ~CSpamReporter();

  // Loads the report library and reads the two report addresses; TRUE when it can report.
  BOOL Init();
  // Reports one message: spam with its whole raw text, not spam with its header block.
  // TRUE when the library delivered the report.
  BOOL Report(CRfc822Msg* pMsg, BOOL bSpam);

 private:
  CSpamReporter(const CSpamReporter&) = delete;
  CSpamReporter& operator=(const CSpamReporter&) = delete;

  HMODULE m_hReportLib;
  LPREPORTSPAMFUNC m_pfnReportSpam;
  LPWSTR m_pszSpamHost;
  LPWSTR m_pszSpamPath;
  LPWSTR m_pszNotSpamHost;
  LPWSTR m_pszNotSpamPath;
  BOOL m_bInitialized;
};
