// Parsing an HTTP request head: "METHOD TARGET HTTP/1.x", then "Name: value" fields.
#include "request.h"

namespace zel::report {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Lines end only at CRLF, so a bare LF stays inside a line; the request line runs up to the first
// CRLF, or to the end of the head when there is none, and then no field loop runs.
std::optional<RequestHead> ParseRequestHead(std::string_view head) {
  RequestHead request;
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  size_t sp1 = line.find(' ');
  // Both spaces are needed: in "GET /x HTTP/1.1", sp1 = 3 and sp2 = 6, which gives method "GET"
  // and target "/x". With fewer than two spaces sp2 is npos and the head is refused.
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return std::nullopt;
  request.method = line.substr(0, sp1);
  request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // Only the prefix "HTTP/1." is checked, so "HTTP/1.9" or "HTTP/1.1x" also passes.
  if (line.substr(sp2 + 1).rfind("HTTP/1.", 0) != 0 || request.target.empty()) return std::nullopt;
  while (eol != std::string_view::npos) {
    size_t start = eol + 2;
    eol = head.find("\r\n", start);
    std::string_view field = head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
    // A blank line, such as the one after a trailing CRLF, is skipped and does not end the fields.
    if (field.empty()) continue;
    size_t colon = field.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string name = Lower(Trim(field.substr(0, colon)));
    std::string_view value = Trim(field.substr(colon + 1));
    if (name == "content-length") {
      // At most 12 digits: a length the server refuses as too large, never one that overflows.
      if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
      size_t length = 0;
      for (char c : value) length = length * 10 + static_cast<size_t>(c - '0');
      // A repeated Content-Length with the same value is accepted; a different value sets
      // conflicting, and the last value is the one kept.
      if (request.contentLength && *request.contentLength != length) request.conflicting = true;
      request.contentLength = length;
    } else if (name == "transfer-encoding") {
      // Any Transfer-Encoding value sets chunked, not only "chunked".
      request.chunked = true;
    } else if (name == "expect" && Lower(value) == "100-continue") {
      request.expectContinue = true;
    }
  }
  return request;
}

}  // namespace zel::report
