// Transfer decodings on the MIME library's strings: a decoded body is a string of its own,
// while a body in any other encoding is handed back sharing its buffer.
#include <memory>
#include <new>

#include "DwEnum.h"
#include "Encodings.h"

namespace {

typedef int (*ByteDecoder)(LPCSTR, DWORD, LPSTR, DWORD*);

int DecodeString(const DwString& src, DwString& dest, ByteDecoder decode, DWORD cbMax) {
  std::unique_ptr<CHAR[]> buffer(new (std::nothrow) CHAR[cbMax == 0 ? 1 : cbMax]);
  if (!buffer) {
    dest.clear();
    return 0;
  }
  DWORD cbOut = 0;
  int nResult = decode(src.data(), src.length(), buffer.get(), &cbOut);
  dest.assign(buffer.get(), cbOut);
  return nResult;
}

}  // namespace

int DecodeQuotedPrintable(const DwString& src, DwString& dest) {
  return DecodeString(src, dest, DecodeQuotedPrintable, QuotedPrintableDecodedMax(src.length()));
}

int DecodeQWord(const DwString& src, DwString& dest) {
  return DecodeString(src, dest, DecodeQWord, QuotedPrintableDecodedMax(src.length()));
}

int DecodeBase64(const DwString& src, DwString& dest) {
  return DecodeString(src, dest, DecodeBase64, Base64DecodedMax(src.length()));
}

DwString DecodeBodyByEncoding(const DwString& body, int nEncoding) {
  DwString decoded;
  if (nEncoding == eCteQuotedPrintable) {
    DecodeQuotedPrintable(body, decoded);
  } else if (nEncoding == eCteBase64) {
    DecodeBase64(body, decoded);
  } else {
    decoded = body;
  }
  return decoded;
}
