// Fuzzes the reader of module files: any bytes give an image or ERROR_BAD_EXE_FORMAT, and
// every resource of an image read lies within its section.
#include <cstdint>
#include <cstdlib>

#include "kernel32/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLastError(0);
  auto image = zel::ReadImage(std::span<const BYTE>(data, size));
  if (!image) {
    if (GetLastError() != ERROR_BAD_EXE_FORMAT) abort();
    return 0;
  }
  if (!image->resources) return 0;
  for (DWORD type : {2u, 6u, 16u}) {
    const zel::resources::SectionEntry* entry = image->resources->FirstOfType(type);
    if (!entry) continue;
    if (image->resources->Find(type, entry->id) != entry || !image->resources->Owns(entry)) abort();
    auto bytes = image->resources->Data(*entry);
    if (bytes.size() != entry->size) abort();
    volatile BYTE sink = 0;
    for (BYTE b : bytes) sink = sink ^ b;  // every byte readable
  }
  return 0;
}
