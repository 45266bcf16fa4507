// The GDI object table, and bitmaps: made from packed DIBs, described by GetObjectW,
// read back by GetDIBits, freed by DeleteObject (which frees every kind but stock objects
// and device contexts).
#include "gdi32/objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zel::gdi {
namespace {

// One process-wide map from handle value to object, guarded by lock for every access.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x10000;  // apart from kernel handle values, which start low
};

Table& Objects() {
  static Table* table = new Table;  // never destroyed: objects may be deleted during exit
  return *table;
}

// Larger bitmaps are refused: a resource section is outside input.
constexpr LONG kMaxSide = 16384;

}  // namespace

HGDIOBJ InsertObject(std::shared_ptr<Object> object) {
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  uintptr_t value = t.next;
  // Values go up by four and are never handed out again, so a deleted handle cannot come to name a
  // newer object.
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

// Answers a shared copy, so the caller may keep using the object after another thread removes its
// handle.
std::shared_ptr<Object> LookupObject(HGDIOBJ handle) {
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  // Unknown and null handles give null.
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveObject(HGDIOBJ handle) {
  // Declared before the guard so it is destroyed after the mutex is unlocked; an object whose
  // destructor calls back into this non-recursive table cannot deadlock.
  std::shared_ptr<Object> removed;  // destroyed outside the lock
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  removed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

std::shared_ptr<Bitmap> LookupBitmap(HBITMAP handle) { return std::dynamic_pointer_cast<Bitmap>(LookupObject(handle)); }

// No bounds check: x must lie in [0, width) and y in [0, height). Row y from the top is stored row
// height - 1 - y, and bytes are read blue, green, red.
COLORREF Bitmap::Pixel(LONG x, LONG y) const {
  const BYTE* p = bits.data() + static_cast<size_t>(height - 1 - y) * stride() + static_cast<size_t>(x) * (bitsPerPixel / 8);
  return RGB(p[2], p[1], p[0]);
}

// Keeps the info header and the colour table, drops the file header and any gap, then appends
// everything from bfOffBits to the end as pixels.
std::optional<std::vector<BYTE>> PackedDibOfFile(std::span<const BYTE> file) {
  BITMAPFILEHEADER header;
  BITMAPINFOHEADER info;
  // Shorter than both headers, or not starting with "BM", is refused before any header is read.
  if (file.size() < sizeof header + sizeof info || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  std::memcpy(&header, file.data(), sizeof header);
  std::memcpy(&info, file.data() + sizeof header, sizeof info);
  // The pixels follow the header and colour table in a resource; a file may leave a gap.
  size_t table = size_t{info.biSize} + size_t{info.biClrUsed} * sizeof(RGBQUAD);
  // The lower bound on bfOffBits keeps the subtraction from wrapping. For example, biSize 40, no
  // colour table and bfOffBits 54 give a table of 40 bytes, which fits in the 54 - 14 bytes
  // between the headers.
  if (header.bfOffBits > file.size() || header.bfOffBits < sizeof header || table > header.bfOffBits - sizeof header)
    return std::nullopt;
  std::vector<BYTE> dib(file.begin() + sizeof header, file.begin() + sizeof header + table);
  dib.insert(dib.end(), file.begin() + header.bfOffBits, file.end());
  return dib;
}

// Validates the header, then copies the pixels, scaled by nearest neighbour when width or height
// is given, into a new table entry.
HBITMAP CreateBitmapFromDib(std::span<const BYTE> dib, bool dibSection, int width, int height) {
  BITMAPINFOHEADER info;
  auto bad = [] {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  };
  // The header is copied out, since the span need not be aligned for BITMAPINFOHEADER.
  if (dib.size() < sizeof info) return bad();
  std::memcpy(&info, dib.data(), sizeof info);
  // The height's sign only orders the rows; it is bounded before it is negated, since the
  // most negative height has no positive counterpart.
  if (info.biSize < sizeof info || info.biSize > dib.size() || info.biCompression != BI_RGB ||
      (info.biBitCount != 24 && info.biBitCount != 32) || info.biWidth <= 0 || info.biWidth > kMaxSide ||
      info.biHeight == 0 || info.biHeight < -kMaxSide || info.biHeight > kMaxSide || width < 0 || height < 0 ||
      width > kMaxSide || height > kMaxSide)
    return bad();
  const LONG sourceHeight = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  // Rows are padded to four bytes; a width of 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes per
  // row.
  size_t sourceStride = (static_cast<size_t>(info.biWidth) * info.biBitCount + 31) / 32 * 4;
  size_t pixelsAt = info.biSize + (info.biClrUsed ? info.biClrUsed * sizeof(RGBQUAD) : 0);
  // Compared as the space left after pixelsAt, so the check itself cannot overflow.
  if (pixelsAt > dib.size() || dib.size() - pixelsAt < sourceStride * static_cast<size_t>(sourceHeight))
    return bad();
  const BYTE* source = dib.data() + pixelsAt;

  auto bitmap = std::make_shared<Bitmap>();
  // A width or height of 0 keeps the source's size.
  bitmap->width = width ? width : info.biWidth;
  bitmap->height = height ? height : sourceHeight;
  // A device-dependent bitmap is always stored at 32 bits; a DIB section keeps the source depth.
  bitmap->bitsPerPixel = dibSection ? info.biBitCount : 32;
  bitmap->dibSection = dibSection;
  // Zero-filled, so the fourth byte of each 32-bit pixel and every row's padding stay 0.
  bitmap->bits.assign(static_cast<size_t>(bitmap->stride()) * static_cast<size_t>(bitmap->height), 0);
  size_t sourceBytes = info.biBitCount / 8;
  size_t targetBytes = bitmap->bitsPerPixel / 8;
  // Nearest source pixel for each target pixel; rows are stored bottom-up in both.
  for (LONG y = 0; y < bitmap->height; ++y) {
    // Maps the target row to a source row counted from the top: a source of 4 rows shrunk to 2
    // takes rows 0 and 2.
    LONG fromTop = static_cast<LONG>(static_cast<int64_t>(y) * sourceHeight / bitmap->height);
    // A positive biHeight means bottom-up source rows, so row 0 from the top is the last stored
    // row.
    LONG row = info.biHeight > 0 ? sourceHeight - 1 - fromTop : fromTop;
    const BYTE* in = source + static_cast<size_t>(row) * sourceStride;
    BYTE* out = bitmap->bits.data() + static_cast<size_t>(bitmap->height - 1 - y) * bitmap->stride();
    for (LONG x = 0; x < bitmap->width; ++x) {
      const BYTE* p = in + static_cast<size_t>(static_cast<int64_t>(x) * info.biWidth / bitmap->width) * sourceBytes;
      BYTE* q = out + static_cast<size_t>(x) * targetBytes;
      // Only blue, green and red are copied; any alpha byte of a 32-bit source is dropped.
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return reinterpret_cast<HBITMAP>(InsertObject(std::move(bitmap)));
}

}  // namespace zel::gdi

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  // Brushes, pens and fonts are answered first; only -1 lets the handle be tried as a bitmap.
  if (int described = zel::gdi::DescribeObject(h, c, pv); described >= 0) return described;
  auto bitmap = zel::gdi::LookupBitmap(static_cast<HBITMAP>(h));
  if (!bitmap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  BITMAP bm{};
  bm.bmWidth = bitmap->width;
  bm.bmHeight = bitmap->height;
  // A device-dependent bitmap's rows are WORD-aligned; at 32 bits that equals the DIB's.
  bm.bmWidthBytes = bitmap->stride();
  bm.bmPlanes = 1;
  bm.bmBitsPixel = bitmap->bitsPerPixel;
  bm.bmBits = bitmap->dibSection ? bitmap->bits.data() : nullptr;
  // A DIB section answers a DIBSECTION when asked for the size or given room for one; a smaller
  // buffer gets a plain BITMAP.
  if (bitmap->dibSection && (!pv || c >= static_cast<int>(sizeof(DIBSECTION)))) {
    if (!pv) return sizeof(DIBSECTION);
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof ds.dsBmih;
    ds.dsBmih.biWidth = bitmap->width;
    ds.dsBmih.biHeight = bitmap->height;
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = bitmap->bitsPerPixel;
    ds.dsBmih.biCompression = BI_RGB;
    ds.dsBmih.biSizeImage = static_cast<DWORD>(bitmap->bits.size());
    std::memcpy(pv, &ds, sizeof ds);
    return sizeof ds;
  }
  // A null buffer asks for the needed size.
  if (!pv) return sizeof bm;
  if (c < static_cast<int>(sizeof bm)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(pv, &bm, sizeof bm);
  return sizeof bm;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  auto object = zel::gdi::LookupObject(ho);
  // Stock objects, including the system colour brushes, report success without being removed.
  if (object && object->stock) return TRUE;
  // A device context goes with DeleteDC or ReleaseDC.
  if (!object || std::dynamic_pointer_cast<zel::gdi::DeviceContext>(object) || !zel::gdi::RemoveObject(ho)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Copies scan lines of a bitmap into a 24- or 32-bit BI_RGB buffer whose width and height, of
// either sign, match the bitmap; answers the number of lines copied.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  auto bitmap = zel::gdi::LookupBitmap(hbm);
  if (!bitmap || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& header = lpbmi->bmiHeader;
  // The header itself is the answer: it is filled with the bitmap's own format and the height is
  // returned.
  if (!lpvBits && header.biBitCount == 0) {  // a question about the bitmap's own format
    header.biWidth = bitmap->width;
    header.biHeight = bitmap->height;
    header.biPlanes = 1;
    header.biBitCount = bitmap->bitsPerPixel;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(bitmap->bits.size());
    return bitmap->height;
  }
  // No conversion of size or format: any other depth, compression or size fails with
  // ERROR_INVALID_PARAMETER.
  if ((header.biBitCount != 24 && header.biBitCount != 32) || header.biCompression != BI_RGB ||
      header.biWidth != bitmap->width || (header.biHeight != bitmap->height && header.biHeight != -bitmap->height)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Stride of the caller's layout; 3 pixels at 24 bits give 12 bytes per line.
  LONG outStride = (bitmap->width * header.biBitCount + 31) / 32 * 4;
  header.biSizeImage = static_cast<DWORD>(outStride) * static_cast<DWORD>(bitmap->height);
  // With no buffer only biSizeImage is filled in and the height answered.
  if (!lpvBits) return bitmap->height;
  UINT total = static_cast<UINT>(bitmap->height);
  // A start at or past the last line copies nothing and answers 0.
  if (start >= total) return 0;
  // Clamped so start plus lines never passes the bitmap's height.
  UINT lines = std::min(cLines, total - start);
  bool topDown = header.biHeight < 0;
  size_t outBytes = header.biBitCount / 8;
  size_t inBytes = bitmap->bitsPerPixel / 8;
  // Scan line i of the output is row i in the output's own order (bottom-up or top-down).
  for (UINT i = 0; i < lines; ++i) {
    UINT line = start + i;
    LONG fromTop = topDown ? static_cast<LONG>(line) : bitmap->height - 1 - static_cast<LONG>(line);
    const BYTE* in = bitmap->bits.data() + static_cast<size_t>(bitmap->height - 1 - fromTop) * bitmap->stride();
    BYTE* out = static_cast<BYTE*>(lpvBits) + static_cast<size_t>(i) * outStride;
    // Clears the padding and, for 32-bit output, the fourth byte that the copy below does not
    // write.
    std::memset(out, 0, outStride);
    for (LONG x = 0; x < bitmap->width; ++x) {
      // Three bytes per pixel, blue, green, red, whatever the stored and requested depths.
      std::memcpy(out + x * outBytes, in + x * inBytes, 3);
    }
  }
  return static_cast<int>(lines);
}
