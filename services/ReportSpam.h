// "ReportSpam", the export of the product's report library "RptSpam.dll", and what its
// result means. The reporter counts a report as delivered only for REPORTSPAM_DELIVERED.
#pragma once

#include "win/windows.h"

// pszHost: the report server, "name", "name:port" (HTTPS, certificate verified) or with
//   a scheme, "http://127.0.0.1:8089" / "https://name:port";
// pszPath: the path on the server ("/submit/zel50.asp");
// dwReserved: 0;
// pszMessage, cbMessage: the bytes to report, exactly cbMessage of them (no terminator).
typedef DWORD(WINAPI* LPREPORTSPAMFUNC)(LPCWSTR pszHost, LPCWSTR pszPath, DWORD dwReserved, LPCSTR pszMessage,
                                        DWORD cbMessage);

// The server took the report: it answered with a 2xx status.
#define REPORTSPAM_DELIVERED 0

// Not delivered; the value tells why.
#define REPORTSPAM_E_INVALID_ARGUMENT 87            // bad host, path or message arguments
#define REPORTSPAM_E_OUT_OF_MEMORY 8
#define REPORTSPAM_E_TIMEOUT 12002                  // no answer within the time allowed
#define REPORTSPAM_E_NAME_NOT_RESOLVED 12007
#define REPORTSPAM_E_CANNOT_CONNECT 12029
#define REPORTSPAM_E_CONNECTION_ABORTED 12030
#define REPORTSPAM_E_INVALID_CERTIFICATE 12045      // the server's certificate did not verify
#define REPORTSPAM_E_REJECTED 12152                 // the server answered, but not with 2xx
#define REPORTSPAM_E_SECURE_CHANNEL 12157           // TLS failed otherwise
