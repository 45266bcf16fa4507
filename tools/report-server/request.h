// The head of an HTTP request as the report server reads it: the request line and the
// header fields that decide how the body arrives. The head is outside input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zel::report {

struct RequestHead {
  std::string method;
  std::string target;
  std::optional<size_t> contentLength;
  bool chunked = false;
  bool expectContinue = false;
  bool conflicting = false;  // two Content-Length fields that disagree
};

// Parses the request line and header fields (the head without its closing blank line);
// nullopt when it is no HTTP/1.x request or a field is malformed.
std::optional<RequestHead> ParseRequestHead(std::string_view head);

}  // namespace zel::report
