// The lstr* string functions. lstrcmpi compares without regard to case the way Windows maps
// case, code unit by code unit; the narrow form first converts from the ANSI code page, as
// Windows does, so both forms order the same text the same way.
#include <string>

#include "win/windows.h"
#include "zel/text.h"

namespace {

int CompareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    char16_t x = zel::UpperCase(*a), y = zel::UpperCase(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

std::u16string FromAnsi(LPCSTR text) {
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::u16string wide(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

}  // namespace

int WINAPI lstrlenW(LPCWSTR lpString) { return lpString ? static_cast<int>(zel::WideLength(lpString)) : 0; }

int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::char_traits<char>::length(lpString)) : 0; }

// A null string sorts before every other, and equals another null string.
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 ? 1 : (lpString2 ? -1 : 0);
  return CompareNoCase(lpString1, lpString2);
}

int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 ? 1 : (lpString2 ? -1 : 0);
  std::u16string a = FromAnsi(lpString1), b = FromAnsi(lpString2);
  return CompareNoCase(a.c_str(), b.c_str());
}
