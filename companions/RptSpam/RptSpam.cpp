// RptSpam.dll: the product's report library. "ReportSpam" sends one message to the
// report service; its result is REPORTSPAM_DELIVERED (0) exactly when the service
// answered with a 2xx status (see ReportSpam.h for the other values).
#include <curl/curl.h>

#include <string_view>

#include "ReportClient.h"
#include "zel/dllexport.h"

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  // libcurl's global set-up belongs to the library's load and unload, not to each report.
  if (fdwReason == DLL_PROCESS_ATTACH) return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (fdwReason == DLL_PROCESS_DETACH) curl_global_cleanup();
  return TRUE;
}

ZEL_DLLEXPORT DWORD WINAPI ReportSpam(LPCWSTR pszHost, LPCWSTR pszPath, DWORD dwReserved, LPCSTR pszMessage,
                                      DWORD cbMessage) {
  if (!pszHost || !pszPath || dwReserved != 0 || (!pszMessage && cbMessage)) return REPORTSPAM_E_INVALID_ARGUMENT;
  std::string url = zel::rptspam::BuildUrl(pszHost, pszPath);
  if (url.empty()) return REPORTSPAM_E_INVALID_ARGUMENT;
  return zel::rptspam::Post(url, std::string_view(pszMessage ? pszMessage : "", cbMessage));
}
