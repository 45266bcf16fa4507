// Resource strings and bitmaps of a module: LoadStringW, LoadImageW, LoadBitmapW. Both
// work on modules loaded as libraries and as data files; a null module means the
// executable for strings, and Windows' built-in (OEM) images for bitmaps, which this
// platform does not have. The system's cursors (LoadCursorW) are handles without a
// picture yet.
#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gdi32/objects.h"
#include "kernel32/modules.h"
#include "kernel32/paths.h"
#include "user32/resources.h"
#include "win/windows.h"

namespace {

// The string `id` of a module: a view into the module's resource (valid while it is
// loaded), or nullopt with the last error set.
std::optional<std::u16string_view> FindString(HINSTANCE module, UINT id) {
  auto block = zel::ModuleResource(module, 6 /* RT_STRING */, (id >> 4) + 1);
  if (!block) return std::nullopt;
  auto text = zel::StringOfBlock(*block, id & 15);
  if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return text;
}

// The number a resource name stands for: MAKEINTRESOURCE, or "#123".
std::optional<DWORD> NameNumber(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] != u'#' || !name[1]) return std::nullopt;
  DWORD value = 0;
  for (const char16_t* p = name + 1; *p; ++p) {
    if (*p < u'0' || *p > u'9' || value > 6553) return std::nullopt;
    value = value * 10 + (*p - u'0');
  }
  return value <= 0xFFFF ? std::optional<DWORD>(value) : std::nullopt;
}

// A .bmp file's bytes, or nullopt with the last error set.
std::optional<std::vector<BYTE>> ReadBmpFile(LPCWSTR path) {
  auto resolved = zel::ResolvePath(path);
  if (!resolved) return std::nullopt;
  FILE* f = std::fopen(resolved->host.c_str(), "rb");
  if (!f) {
    SetLastError(zel::ErrorFromErrno(errno, resolved->host));
    return std::nullopt;
  }
  std::vector<BYTE> bytes;
  BYTE buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

}  // namespace

std::optional<std::u16string_view> zel::StringOfBlock(std::span<const BYTE> block, UINT index) {
  // Sixteen counted strings; skip to ours, checking every length against the block.
  size_t at = 0;
  for (UINT i = 0; i <= index; ++i) {
    WORD length;
    if (block.size() - at < sizeof length) return std::nullopt;
    std::memcpy(&length, block.data() + at, sizeof length);
    at += sizeof length;
    if (block.size() - at < length * sizeof(WCHAR)) return std::nullopt;
    if (i == index) {
      if (length == 0) return std::nullopt;
      return std::u16string_view(reinterpret_cast<const char16_t*>(block.data() + at), length);
    }
    at += length * sizeof(WCHAR);
  }
  return std::nullopt;
}

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard guard(zel::ModuleLock());
  auto text = FindString(hInstance, uID);
  if (cchBufferMax == 0) {  // the caller wants the string itself, read-only
    if (!text) return 0;
    *reinterpret_cast<LPCWSTR*>(lpBuffer) = text->data();
    return static_cast<int>(text->size());
  }
  size_t length = text ? std::min(text->size(), static_cast<size_t>(cchBufferMax - 1)) : 0;
  if (length) std::memcpy(lpBuffer, text->data(), length * sizeof(WCHAR));
  lpBuffer[length] = 0;
  return static_cast<int>(length);
}

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (!name || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type != IMAGE_BITMAP) {  // icons and cursors arrive with the desktop
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  bool dibSection = fuLoad & LR_CREATEDIBSECTION;
  if (fuLoad & LR_LOADFROMFILE) {
    auto file = ReadBmpFile(name);
    if (!file) return nullptr;
    auto dib = zel::gdi::PackedDibOfFile(*file);
    if (!dib) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    return zel::gdi::CreateBitmapFromDib(*dib, dibSection, cx, cy);
  }
  if (!hInst) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // no OEM images here
    return nullptr;
  }
  auto id = NameNumber(name);
  if (!id) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard guard(zel::ModuleLock());
  auto dib = zel::ModuleResource(hInst, 2 /* RT_BITMAP */, *id);
  if (!dib) return nullptr;
  return zel::gdi::CreateBitmapFromDib(*dib, dibSection, cx, cy);
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  static const WORD kSystemCursors[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                        32644, 32645, 32646, 32648, 32649, 32650, 32651};
  static char handles[std::size(kSystemCursors)];  // a distinct address for each
  if (!lpCursorName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!hInstance && IS_INTRESOURCE(lpCursorName)) {
    WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpCursorName));
    for (size_t i = 0; i < std::size(kSystemCursors); ++i)
      if (kSystemCursors[i] == id) return reinterpret_cast<HCURSOR>(&handles[i]);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}
