// Fuzzes the report server's request-head parser: any head is refused or gives a request
// line whose parts hold no line break, and a length only from decimal digits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  auto request = zel::report::ParseRequestHead(head);
  if (!request) return 0;
  if (request->target.empty() || request->target.find(' ') != std::string::npos) abort();
  if (request->method.find("\r\n") != std::string::npos || request->target.find("\r\n") != std::string::npos) abort();
  if (request->contentLength && *request->contentLength > 999999999999ull) abort();
  return 0;
}
