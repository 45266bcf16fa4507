// Fuzzes the quoted-printable and base64 decoders: any input decodes into a buffer of the
// documented bound without writing past it, the result is 0 or -1, and decoding a body
// string gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DwEnum.h"
#include "Encodings.h"

namespace {

void Check(int (*decode)(LPCSTR, DWORD, LPSTR, DWORD*), DWORD (*bound)(DWORD), int encoding, const uint8_t* data,
           size_t size) {
  DWORD cbIn = static_cast<DWORD>(size);
  DWORD cbMax = bound(cbIn);
  // Exactly the bound, so that AddressSanitizer sees a write one byte past it.
  std::unique_ptr<CHAR[]> out(new CHAR[cbMax == 0 ? 1 : cbMax]);
  DWORD cbOut = 0;
  int result = decode(reinterpret_cast<LPCSTR>(data), cbIn, cbMax == 0 ? nullptr : out.get(), &cbOut);
  if ((result != 0 && result != -1) || cbOut > cbMax) abort();

  DwString body = DecodeBodyByEncoding(DwString(reinterpret_cast<const char*>(data), cbIn), encoding);
  if (body.length() != cbOut || (cbOut != 0 && memcmp(body.data(), out.get(), cbOut) != 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(DecodeQuotedPrintable, QuotedPrintableDecodedMax, eCteQuotedPrintable, data, size);
  Check(DecodeBase64, Base64DecodedMax, eCteBase64, data, size);
  return 0;
}
