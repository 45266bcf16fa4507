// The base64 alphabet of RFC 1521, shared by the base64 decoder and the UTF-7 converter
// (whose runs are base64 without padding).
#pragma once

#include "win/windows.h"

// The value of a byte of the alphabet, or -1 for any other byte.
inline int Base64Value(BYTE b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}
