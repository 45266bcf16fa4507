// The transfer behind "ReportSpam": one HTTP(S) POST of the message bytes to the report
// address, with bounded time-outs and without following redirects.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "ReportSpam.h"

namespace zel::rptspam {

struct Limits {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds total{30000};
};

// The URL a host value and a path stand for, or an empty string when they are unusable:
// a host without a scheme is HTTPS; only http and https are accepted; the host part
// holds no path, query, user name or space; the path is printable ASCII and starts
// with "/" (one is added when missing).
std::string BuildUrl(std::u16string_view host, std::u16string_view path);

// REPORTSPAM_DELIVERED or one of the REPORTSPAM_E_* values.
DWORD Post(const std::string& url, std::string_view body, const Limits& limits = {});

}  // namespace zel::rptspam
