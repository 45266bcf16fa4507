// Brushes, pens, fonts and stock objects; memory device contexts that keep the colours and
// selections a program gives them; the system colours.
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "gdi32/objects.h"

namespace zel::gdi {
namespace {

// Stock indexes run from 0 to DC_PEN; an index in that range with no case in MakeStock keeps a
// null slot.
constexpr int kStockCount = DC_PEN + 1;

// Copies at most LF_FACESIZE - 1 units and always terminates the name; face must not be null.
void SetFace(LOGFONTW& f, const char16_t* face) {
  size_t n = 0;
  for (; face[n] && n + 1 < LF_FACESIZE; ++n) f.lfFaceName[n] = face[n];
  f.lfFaceName[n] = 0;
}

// Builds the stock object for one index, or null for an index the switch does not list.
std::shared_ptr<Object> MakeStock(int index) {
  auto brush = [](UINT style, COLORREF color) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = color;
    return b;
  };
  auto pen = [](UINT style, COLORREF color) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = color;
    return p;
  };
  auto font = [](LONG height, LONG weight, BYTE pitch, const char16_t* face) {
    auto f = std::make_shared<Font>();
    f->logFont.lfHeight = height;
    f->logFont.lfWeight = weight;
    f->logFont.lfPitchAndFamily = pitch;
    SetFace(f->logFont, face);
    return f;
  };
  std::shared_ptr<Object> made;
  switch (index) {
    case WHITE_BRUSH: made = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: made = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: made = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: made = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: made = brush(BS_SOLID, RGB(0, 0, 0)); break;
    case NULL_BRUSH: made = brush(BS_NULL, 0); break;
    // DC_BRUSH keeps its own white only as a fallback; BrushColor reads the device context's
    // colour instead.
    case DC_BRUSH: {
      auto b = brush(BS_SOLID, RGB(255, 255, 255));
      b->dcBrush = true;
      made = b;
      break;
    }
    case WHITE_PEN: made = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: made = pen(PS_SOLID, RGB(0, 0, 0)); break;
    case NULL_PEN: made = pen(PS_NULL, 0); break;
    case DC_PEN: made = pen(PS_SOLID, RGB(0, 0, 0)); break;
    case OEM_FIXED_FONT: made = font(12, FW_NORMAL, 1, u"Terminal"); break;
    case ANSI_FIXED_FONT: made = font(12, FW_NORMAL, 1, u"Courier"); break;
    case ANSI_VAR_FONT: made = font(12, FW_NORMAL, 2, u"MS Sans Serif"); break;
    case SYSTEM_FONT: made = font(16, FW_BOLD, 2, u"System"); break;
    case DEVICE_DEFAULT_FONT: made = font(16, FW_BOLD, 2, u"System"); break;
    case SYSTEM_FIXED_FONT: made = font(15, FW_NORMAL, 1, u"Fixedsys"); break;
    case DEFAULT_GUI_FONT: made = font(-11, FW_NORMAL, 0, u"MS Shell Dlg"); break;
  }
  // The stock flag makes DeleteObject answer TRUE while leaving the object in the table.
  if (made) made->stock = true;
  return made;
}

// The stock objects, made once, in the object table for the process's life.
HGDIOBJ Stock(int index) {
  // Filled on the first call, with thread-safe static initialisation; the array is never freed, so
  // handles stay valid during exit.
  static std::array<HGDIOBJ, kStockCount>* handles = [] {
    auto* all = new std::array<HGDIOBJ, kStockCount>{};
    for (int i = 0; i < kStockCount; ++i)
      if (auto object = MakeStock(i)) (*all)[i] = InsertObject(std::move(object));
    return all;
  }();
  // Negative and too large indexes get null rather than reading past the array.
  return index >= 0 && index < kStockCount ? (*handles)[index] : nullptr;
}

// The default colour scheme.
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240),
};
// Derived from the table, so GetSysColor and GetSysColorBrush accept exactly the listed indexes.
constexpr int kSysColorCount = sizeof kSysColors / sizeof kSysColors[0];

// Runs `change` on the device context; `failed` with ERROR_INVALID_HANDLE when it is none.
template <class T, class F>
T WithDc(HDC hdc, T failed, F change) {
  // The shared pointer keeps the context alive while change runs, even if it is removed from the
  // table meanwhile.
  auto dc = LookupDeviceContext(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failed;
  }
  return change(*dc);
}

// A new context starts with the white brush, black pen and system font selected and no bitmap.
HDC NewDc(HWND window) {
  auto dc = std::make_shared<DeviceContext>();
  dc->brush = Stock(WHITE_BRUSH);
  dc->pen = Stock(BLACK_PEN);
  dc->font = Stock(SYSTEM_FONT);
  dc->window = window;
  return static_cast<HDC>(InsertObject(std::move(dc)));
}

}  // namespace

std::shared_ptr<DeviceContext> LookupDeviceContext(HDC handle) {
  return std::dynamic_pointer_cast<DeviceContext>(LookupObject(handle));
}

// For DC_BRUSH, a handle that is not a live device context falls back to the brush's own colour.
std::optional<COLORREF> BrushColor(HGDIOBJ handle, HDC hdc) {
  auto brush = std::dynamic_pointer_cast<Brush>(LookupObject(handle));
  if (!brush || brush->style == BS_NULL) return std::nullopt;
  if (brush->dcBrush) {
    auto dc = LookupDeviceContext(hdc);
    return dc ? dc->dcBrushColor : brush->color;
  }
  return brush->color;
}

// GetObjectW's answer for the objects of this file; -1 when the handle is none of them.
int DescribeObject(HGDIOBJ handle, int size, void* out) {
  // One lookup serves all three casts below; -1 tells GetObjectW to try the handle as a bitmap.
  auto object = LookupObject(handle);
  auto answer = [&](const auto& value) {
    // With no buffer the caller gets the size it needs; a short buffer gets 0 and
    // ERROR_INSUFFICIENT_BUFFER, and nothing is copied.
    if (!out) return static_cast<int>(sizeof value);
    if (size < static_cast<int>(sizeof value)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(out, &value, sizeof value);
    return static_cast<int>(sizeof value);
  };
  // A hollow brush reports colour 0 whatever colour it holds; the hatch is always 0.
  if (auto brush = std::dynamic_pointer_cast<Brush>(object))
    return answer(LOGBRUSH{brush->style, brush->style == BS_NULL ? 0 : brush->color, 0});
  // Pen width is reported as 0.
  if (auto pen = std::dynamic_pointer_cast<Pen>(object)) return answer(LOGPEN{pen->style, {0, 0}, pen->color});
  if (auto font = std::dynamic_pointer_cast<Font>(object)) return answer(font->logFont);
  return -1;
}

}  // namespace zel::gdi

using namespace zel::gdi;

// Any index Stock has no object for, in range or not, fails with ERROR_INVALID_PARAMETER.
HGDIOBJ WINAPI GetStockObject(int i) {
  HGDIOBJ stock = Stock(i);
  if (!stock) SetLastError(ERROR_INVALID_PARAMETER);
  return stock;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto brush = std::make_shared<Brush>();
  // The top byte is cleared, so 0x01FF0000 is stored as 0x00FF0000.
  brush->color = color & 0x00FFFFFF;
  return static_cast<HBRUSH>(InsertObject(std::move(brush)));
}

DWORD WINAPI GetSysColor(int nIndex) { return nIndex >= 0 && nIndex < kSysColorCount ? kSysColors[nIndex] : 0; }

// One brush per system colour, made on the first valid call and shared by every later one.
HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  // Checked before the static, so a bad index fails without creating the brushes.
  if (nIndex < 0 || nIndex >= kSysColorCount) return nullptr;
  static std::array<HBRUSH, kSysColorCount>* brushes = [] {
    auto* all = new std::array<HBRUSH, kSysColorCount>{};
    for (int i = 0; i < kSysColorCount; ++i) {
      auto brush = std::make_shared<Brush>();
      brush->color = kSysColors[i];
      // Marked stock so DeleteObject leaves these shared brushes in place.
      brush->stock = true;
      (*all)[i] = static_cast<HBRUSH>(InsertObject(std::move(brush)));
    }
    return all;
  }();
  return (*brushes)[nIndex];
}

// The context has no window, so ReleaseDC takes it back only with a null window.
HDC WINAPI CreateCompatibleDC(HDC hdc) { return NewDc(nullptr); }

BOOL WINAPI DeleteDC(HDC hdc) {
  // The type check keeps DeleteDC from removing a brush, pen or bitmap that happens to share the
  // handle space.
  if (!LookupDeviceContext(hdc) || !RemoveObject(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HDC WINAPI GetDC(HWND hWnd) {
  // A null window is accepted; a non-null one must still exist.
  if (hWnd && !IsWindow(hWnd)) return nullptr;
  return NewDc(hWnd);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  auto dc = LookupDeviceContext(hDC);
  // Answers 0 and keeps the context when the window differs from the one GetDC was given.
  if (!dc || dc->window != hWnd) return 0;
  return RemoveObject(hDC) ? 1 : 0;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) {
    // Remembered so later code can tell a chosen colour from the default black.
    dc.textColorSet = true;
    return std::exchange(dc.textColor, color);
  });
}

COLORREF WINAPI GetTextColor(HDC hdc) {
  return WithDc(hdc, CLR_INVALID, [](DeviceContext& dc) { return dc.textColor; });
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.backColor, color); });
}

COLORREF WINAPI GetBkColor(HDC hdc) {
  return WithDc(hdc, CLR_INVALID, [](DeviceContext& dc) { return dc.backColor; });
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  // The mode is checked first, so a bad mode fails with ERROR_INVALID_PARAMETER even on a bad
  // context.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WithDc(hdc, 0, [&](DeviceContext& dc) { return std::exchange(dc.backMode, mode); });
}

int WINAPI GetBkMode(HDC hdc) {
  return WithDc(hdc, 0, [](DeviceContext& dc) { return dc.backMode; });
}

COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  return WithDc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.dcBrushColor, color); });
}

COLORREF WINAPI GetDCBrushColor(HDC hdc) {
  return WithDc(hdc, CLR_INVALID, [](DeviceContext& dc) { return dc.dcBrushColor; });
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  // Looked up once; a stale or unknown handle gives a null object, which finds no slot and fails
  // below.
  auto object = LookupObject(h);
  return WithDc(hdc, static_cast<HGDIOBJ>(nullptr), [&](DeviceContext& dc) -> HGDIOBJ {
    HGDIOBJ* slot = nullptr;
    // The object's type picks which selection it replaces; a device context or other type is
    // refused.
    if (std::dynamic_pointer_cast<Brush>(object)) slot = &dc.brush;
    else if (std::dynamic_pointer_cast<Pen>(object)) slot = &dc.pen;
    else if (std::dynamic_pointer_cast<Font>(object)) slot = &dc.font;
    else if (std::dynamic_pointer_cast<Bitmap>(object)) slot = &dc.bitmap;
    if (!slot) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // Only the handle is stored, and the previous handle is answered.
    return std::exchange(*slot, h);
  });
}
