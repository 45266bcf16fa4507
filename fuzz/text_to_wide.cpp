// Fuzzes TextToWide over every code page of the charset table (and one unknown code page,
// which goes to the ANSI fallback): the first byte picks the code page, the rest is the
// text. Counting and converting must agree, nothing may be written past the count, and
// UTF-8 comes out as well-formed UTF-16.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Encodings.h"
#include "charset_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned pick = data[0] % (kFuzzCharsetCount + 1);
  UINT codePage = pick < kFuzzCharsetCount ? CharsetToCodePage(kFuzzCharsets[pick]) : 12345;
  LPCSTR text = reinterpret_cast<LPCSTR>(data + 1);
  int cbText = static_cast<int>(size - 1);

  int cch = TextToWide(text, cbText, nullptr, codePage);
  if (cch < 0) abort();
  std::unique_ptr<WCHAR[]> out(new WCHAR[cch == 0 ? 1 : cch]);
  if (TextToWide(text, cbText, out.get(), codePage) != cch) abort();
  if (codePage == CP_ZEL_ASCII && cch != cbText) abort();
  // UTF-8 gives well-formed UTF-16, never more units than bytes: every byte that is not
  // part of a character is a U+FFFD of its own or in the sequence it cuts short.
  if (codePage == CP_UTF8) {
    if (cch > cbText || (cbText > 0 && cch == 0)) abort();
    for (int i = 0; i < cch; ++i) {
      bool high = out[i] >= 0xD800 && out[i] <= 0xDBFF, low = out[i] >= 0xDC00 && out[i] <= 0xDFFF;
      if (low || (high && (i + 1 == cch || out[i + 1] < 0xDC00 || out[i + 1] > 0xDFFF))) abort();
      if (high) ++i;
    }
  }
  return 0;
}
