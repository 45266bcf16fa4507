// GDI objects (bitmaps, brushes, pens, fonts, device contexts): a table of their own,
// apart from kernel handles, so that a stale or foreign handle is refused instead of
// dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "win/windows.h"

namespace zel::gdi {

struct Object {
  virtual ~Object() = default;
  bool stock = false;  // a stock object: DeleteObject leaves it be
};

HGDIOBJ InsertObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> LookupObject(HGDIOBJ handle);
bool RemoveObject(HGDIOBJ handle);

// A bitmap's pixels, kept as a DIB: rows bottom-up, each padded to 4 bytes, blue first.
struct Bitmap : Object {
  LONG width = 0;
  LONG height = 0;
  WORD bitsPerPixel = 32;  // 24 or 32
  bool dibSection = false;  // GetObjectW shows the pixels (bmBits) of a DIB section only
  std::vector<BYTE> bits;

  LONG stride() const { return (width * bitsPerPixel + 31) / 32 * 4; }
  // The colour at (x, y), counted from the top-left corner.
  COLORREF Pixel(LONG x, LONG y) const;
};

std::shared_ptr<Bitmap> LookupBitmap(HBITMAP handle);

struct Brush : Object {
  UINT style = BS_SOLID;  // BS_SOLID or BS_NULL
  COLORREF color = 0;
  bool dcBrush = false;  // DC_BRUSH: the colour is the device context's (SetDCBrushColor)
};

struct Pen : Object {
  UINT style = 0;  // PS_SOLID or PS_NULL
  COLORREF color = 0;
};

struct Font : Object {
  LOGFONTW logFont{};
};

// A memory device context: the colours, mode and selections it was given. Nothing is
// drawn into it; the desktop's pictures are drawn from the controls' state.
struct DeviceContext : Object {
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF backColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  int backMode = OPAQUE;
  bool textColorSet = false;  // SetTextColor was called
  HGDIOBJ brush = nullptr, pen = nullptr, font = nullptr, bitmap = nullptr;
  HWND window = nullptr;  // the window of GetDC, which ReleaseDC takes back
};

std::shared_ptr<DeviceContext> LookupDeviceContext(HDC handle);

// The colour a brush paints with in a device context (DC_BRUSH takes the context's);
// nullopt for a hollow brush or a handle that is no brush.
std::optional<COLORREF> BrushColor(HGDIOBJ brush, HDC dc);

// GetObjectW for a brush (LOGBRUSH), pen (LOGPEN) or font (LOGFONTW); -1 for other handles.
int DescribeObject(HGDIOBJ handle, int size, void* out);

// The packed DIB of a .bmp file's bytes: the file without its BITMAPFILEHEADER and without
// any gap between the colour table and the pixels. nullopt for a malformed file.
std::optional<std::vector<BYTE>> PackedDibOfFile(std::span<const BYTE> file);

// A bitmap from a packed DIB (BITMAPINFOHEADER and pixels; 24 or 32 bits, BI_RGB), as a
// 32-bit device-dependent bitmap or as a DIB section of the DIB's depth, stretched to
// width x height when they are not 0. Null with ERROR_INVALID_DATA for a malformed DIB.
HBITMAP CreateBitmapFromDib(std::span<const BYTE> dib, bool dibSection, int width, int height);

}  // namespace zel::gdi
