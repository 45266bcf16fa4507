// Fuzzes the quoted-printable, base64 and 'Q' word decoders: any input decodes into a
// buffer of the documented bound without writing past it, the result is 0 or -1, and
// decoding a string (or a body by its transfer encoding) gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DwEnum.h"
#include "Encodings.h"

namespace {

typedef int (*ByteDecoder)(LPCSTR, DWORD, LPSTR, DWORD*);
typedef int (*StringDecoder)(const DwString&, DwString&);

void Check(ByteDecoder decode, StringDecoder decodeString, DWORD (*bound)(DWORD), int encoding, const uint8_t* data,
           size_t size) {
  DWORD cbIn = static_cast<DWORD>(size);
  DWORD cbMax = bound(cbIn);
  // Exactly the bound, so that AddressSanitizer sees a write one byte past it.
  std::unique_ptr<CHAR[]> out(new CHAR[cbMax == 0 ? 1 : cbMax]);
  DWORD cbOut = 0;
  int result = decode(reinterpret_cast<LPCSTR>(data), cbIn, cbMax == 0 ? nullptr : out.get(), &cbOut);
  if ((result != 0 && result != -1) || cbOut > cbMax) abort();

  DwString text(reinterpret_cast<const char*>(data), cbIn);
  DwString decoded;
  if (decodeString(text, decoded) != result) abort();
  if (encoding != 0) decoded = DecodeBodyByEncoding(text, encoding);
  if (decoded.length() != cbOut || (cbOut != 0 && memcmp(decoded.data(), out.get(), cbOut) != 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(DecodeQuotedPrintable, DecodeQuotedPrintable, QuotedPrintableDecodedMax, eCteQuotedPrintable, data, size);
  Check(DecodeBase64, DecodeBase64, Base64DecodedMax, eCteBase64, data, size);
  Check(DecodeQWord, DecodeQWord, QuotedPrintableDecodedMax, 0, data, size);  // encoded words only
  return 0;
}
