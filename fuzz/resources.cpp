// Fuzzes a module's resource section and the readers of what it holds: the section is
// refused or every entry is found again within it; string blocks give views within the
// block; bitmaps are made or refused with ERROR_INVALID_DATA; a version record is walked
// as a caller of GetFileVersionInfoW holds it (a buffer of its own size).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi32/objects.h"
#include "kernel32/image.h"
#include "user32/resources.h"
#include "version/version.h"
#include "win/windows.h"

namespace {

void Strings(std::span<const BYTE> block) {
  for (UINT i = 0; i < 16; ++i) {
    auto text = zel::StringOfBlock(block, i);
    if (!text) continue;
    auto* begin = reinterpret_cast<const BYTE*>(text->data());
    if (text->empty() || begin < block.data() || begin + text->size() * 2 > block.data() + block.size()) abort();
  }
}

void Bitmap(std::span<const BYTE> dib) {
  SetLastError(0);
  HBITMAP bitmap = zel::gdi::CreateBitmapFromDib(dib, false, 0, 0);
  if (!bitmap) {
    if (GetLastError() != ERROR_INVALID_DATA) abort();
    return;
  }
  if (!DeleteObject(bitmap)) abort();
}

void Version(std::span<const BYTE> record) {
  auto block = zel::VersionRecordOf(record);
  if (!block) return;
  LPCWSTR paths[] = {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\FileVersion",
                     u"\\StringFileInfo\\040904B0\\ProductName"};
  for (LPCWSTR path : paths) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block->data(), path, &value, &length)) continue;
    auto* at = static_cast<const BYTE*>(value);
    if (at < block->data() || at > block->data() + block->size()) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto section = zel::ResourceSection::Parse(std::vector<BYTE>(data, data + size));
  if (!section) return 0;
  zel::resources::SectionHeader header;
  std::memcpy(&header, data, sizeof header);
  for (uint32_t i = 0; i < header.count; ++i) {
    zel::resources::SectionEntry entry;
    std::memcpy(&entry, data + sizeof header + i * sizeof entry, sizeof entry);
    const zel::resources::SectionEntry* found = section->Find(entry.type, entry.id);
    if (!found || !section->Owns(found)) abort();
    auto bytes = section->Data(*found);
    if (entry.type == 6) Strings(bytes);
    if (entry.type == 2) Bitmap(bytes);
    if (entry.type == 16) Version(bytes);
  }
  return 0;
}
