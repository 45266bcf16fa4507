// Fuzzes the registry's text form: any text reads (with or without a bad line), and what
// it read, written out, reads back without a bad line and writes out the same again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "advapi32/regtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::u16string_view kRoot = u"HKEY_LOCAL_MACHINE";
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zel::registry::ParsedHive hive = zel::registry::ParseRegText(text, kRoot);
  std::string written = zel::registry::FormatRegText(hive.root, kRoot);
  zel::registry::ParsedHive again = zel::registry::ParseRegText(written, kRoot);
  if (again.badLine != 0) abort();
  if (zel::registry::FormatRegText(again.root, kRoot) != written) abort();
  return 0;
}
