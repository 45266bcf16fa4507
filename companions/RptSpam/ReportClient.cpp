// The report transfer over libcurl. Only http and https are spoken, redirects are not
// followed, certificates are verified, and every phase has a time limit, since the
// add-in waits for the answer on its user-interface thread.
#include "ReportClient.h"

#include <curl/curl.h>

#include <memory>

#include "zel/text.h"

namespace zel::rptspam {
namespace {

// Folds only ASCII letters, whatever the C locale; strings of different lengths never match.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "name", "name:port", "[v6]:port": no path, query, fragment, user part or spaces.
bool ValidAuthority(std::string_view authority) {
  // Rejects control bytes, space, non-ASCII bytes and the characters that would start a path,
  // query, fragment or user part. A port is not checked here; libcurl's parse in BuildUrl sees it.
  if (authority.empty()) return false;
  for (char c : authority) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  }
  return true;
}

// Unlike in the authority, '/' and '?' are allowed, so a query may follow the path; an empty path
// passes and becomes "/".
bool ValidPath(std::string_view path) {
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '#' || c == '\\') return false;
  }
  return true;
}

// Claims every byte so the transfer goes on; the answer's body is not needed, only its status.
size_t DiscardAnswer(char*, size_t size, size_t count, void*) { return size * count; }

// Any code not listed counts as an aborted connection.
DWORD ErrorOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return REPORTSPAM_E_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return REPORTSPAM_E_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return REPORTSPAM_E_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return REPORTSPAM_E_INVALID_CERTIFICATE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return REPORTSPAM_E_SECURE_CHANNEL;
    case CURLE_OUT_OF_MEMORY: return REPORTSPAM_E_OUT_OF_MEMORY;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return REPORTSPAM_E_INVALID_ARGUMENT;
    default: return REPORTSPAM_E_CONNECTION_ABORTED;
  }
}

// One overload per libcurl handle type, so each unique_ptr frees its handle with the matching
// call.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::string BuildUrl(std::u16string_view host, std::u16string_view path) {
  std::string h = ToUtf8(host);
  std::string scheme = "https";
  if (size_t sep = h.find("://"); sep != std::string::npos) {
    scheme = h.substr(0, sep);
    h = h.substr(sep + 3);
    if (EqualsAsciiNoCase(scheme, "http")) {
      scheme = "http";
    } else if (EqualsAsciiNoCase(scheme, "https")) {
      scheme = "https";
    } else {
      return {};
    }
  }
  if (!h.empty() && h.back() == '/') h.pop_back();
  if (!ValidAuthority(h)) return {};
  std::string p = ToUtf8(path);
  if (!ValidPath(p)) return {};
  if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
  std::string url = scheme + "://" + h + p;
  // Let libcurl's own parser confirm that it reads the URL as we built it.
  std::unique_ptr<CURLU, CurlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  return url;
}

DWORD Post(const std::string& url, std::string_view body, const Limits& limits) {
  if (url.empty()) return REPORTSPAM_E_INVALID_ARGUMENT;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return REPORTSPAM_E_OUT_OF_MEMORY;
  std::unique_ptr<curl_slist, CurlDeleter> headers;
  // "Expect:" with no value stops libcurl sending Expect: 100-continue, which would add a wait
  // before the body.
  for (const char* line : {"Content-Type: message/rfc822", "Expect:"}) {
    // curl_slist_append returns the list's head, or null with the old list left intact. The old
    // pointer is released before the new one is taken, so the list is never freed twice, and on
    // failure headers still owns the old list and frees it.
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (!grown) return REPORTSPAM_E_OUT_OF_MEMORY;
    (void)headers.release();
    headers.reset(grown);
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which matters in a process with other
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A report to this machine never goes through a proxy.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "RptSpam/1.0");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // The size is set before the data, so libcurl does not measure the body with strlen and a zero
  // byte does not cut it short. The body is not copied here, and it lives until curl_easy_perform
  // returns.
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, DiscardAnswer);
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) return ErrorOf(rc);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Only a 2xx status counts as delivered; a 3xx answer is rejected too, because redirects are not
  // followed.
  return status >= 200 && status <= 299 ? REPORTSPAM_DELIVERED : REPORTSPAM_E_REJECTED;
}

}  // namespace zel::rptspam
