// Fuzzes DecodeHeaderText: the first byte picks the default charset, the rest is the field
// body. Counting and filling must agree, the NUL must land just behind the count, and a
// text without encoded words reads as its plain conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Encodings.h"
#include "charset_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* charset = kFuzzCharsets[data[0] % kFuzzCharsetCount];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // NUL-terminated copy

  int cch = DecodeHeaderText(text.c_str(), charset, nullptr);
  if (cch < 0) abort();
  std::unique_ptr<WCHAR[]> out(new WCHAR[cch + 1]);
  if (DecodeHeaderText(text.c_str(), charset, out.get()) != cch || out[cch] != 0) abort();

  // Without an encoded word the text is taken whole in the default charset.
  if (strstr(text.c_str(), "=?") == nullptr) {
    int cbText = static_cast<int>(strlen(text.c_str()));
    std::unique_ptr<WCHAR[]> whole(new WCHAR[cch + 1]);
    if (TextToWide(text.c_str(), cbText, nullptr, CharsetToCodePage(charset)) != cch ||
        TextToWide(text.c_str(), cbText, whole.get(), CharsetToCodePage(charset)) != cch ||
        memcmp(whole.get(), out.get(), cch * sizeof(WCHAR)) != 0) {
      abort();
    }
  }
  return 0;
}
