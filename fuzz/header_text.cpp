// Fuzzes DecodeHeaderText: the first byte picks the default charset, the rest is the field
// body. Counting and filling must agree, and the NUL must land just behind the count.
#include <cstdint>
#include <cstdlib>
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
  return 0;
}
