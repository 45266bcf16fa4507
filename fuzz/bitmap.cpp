// Fuzzes the bitmap readers: the first byte picks a .bmp file or a packed DIB (as a
// resource holds it), the next two the size to stretch to (0: its own). Any bytes give a
// bitmap or ERROR_INVALID_DATA, and a bitmap made reads back through GetDIBits.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gdi32/objects.h"
#include "win/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool fromFile = data[0] & 1, dibSection = data[0] & 2;
  const int width = data[1] % 64, height = data[2] % 64;
  std::span<const BYTE> bytes(data + 3, size - 3);
  std::optional<std::vector<BYTE>> dib;
  if (fromFile) {
    dib = zel::gdi::PackedDibOfFile(bytes);
    if (!dib) return 0;
    bytes = *dib;
  }
  SetLastError(0);
  HBITMAP bitmap = zel::gdi::CreateBitmapFromDib(bytes, dibSection, width, height);
  if (!bitmap) {
    if (GetLastError() != ERROR_INVALID_DATA) abort();
    return 0;
  }
  BITMAP bm{};
  if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm || bm.bmWidth <= 0 || bm.bmHeight <= 0) abort();
  if ((width && bm.bmWidth != width) || (height && bm.bmHeight != height)) abort();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = -bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  size_t stride = (static_cast<size_t>(bm.bmWidth) * 24 + 31) / 32 * 4;
  std::vector<BYTE> pixels(stride * static_cast<size_t>(bm.bmHeight));
  if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS) !=
      bm.bmHeight)
    abort();
  if (!DeleteObject(bitmap)) abort();
  return 0;
}
