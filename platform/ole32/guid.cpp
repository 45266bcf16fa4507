// GUIDs as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", and class ids from program ids
// (HKCR\<ProgID>\CLSID).
#include <cstdio>
#include <cstring>
#include <string>

#include "ole32/ole32.h"
#include "win/objbase.h"
#include "win/windows.h"

namespace {

// 38 characters: two braces, four dashes and 32 hex digits.
constexpr int kGuidChars = 38;  // without the terminator

// The -1 for a non-hex character is what makes ParseGuid reject the text.
int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Parses exactly the braced form; false for anything else.
bool ParseGuid(LPCOLESTR text, GUID* guid) {
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  BYTE bytes[16];
  int nibbles = 0;
  // Each 'X' in the shape takes one hex digit, high nibble first, so the 32 digits fill the 16
  // bytes in text order; any other position must match the shape's character exactly. A short
  // string fails at its terminator, which matches neither, so nothing past it is read.
  for (int i = 0; i < kGuidChars; ++i) {
    WCHAR c = text[i];
    if (kShape[i] != 'X') {
      if (c != static_cast<WCHAR>(kShape[i])) return false;
      continue;
    }
    int d = HexDigit(c);
    if (d < 0) return false;
    if (nibbles % 2 == 0)
      bytes[nibbles / 2] = static_cast<BYTE>(d << 4);
    else
      bytes[nibbles / 2] |= static_cast<BYTE>(d);
    ++nibbles;
  }
  // Text that goes on after the closing brace is rejected.
  if (text[kGuidChars] != 0) return false;
  // The first three fields are built most significant byte first from the text, so
  // "{01234567-89AB-CDEF-..." gives Data1 0x01234567, Data2 0x89AB and Data3 0xCDEF; Data4 keeps
  // text order.
  guid->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
  guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid->Data4, bytes + 8, 8);
  return true;
}

// The class id a program id names in the registry.
bool ClassOfProgId(LPCOLESTR progId, CLSID* clsid) {
  // The stored class id must itself be in the braced form.
  auto value = zel::ole32::ClassesRootText(std::u16string(progId) + u"\\CLSID");
  return value && ParseGuid(value->c_str(), clsid);
}

}  // namespace

namespace zel::ole32 {

std::optional<std::u16string> ClassesRootText(const std::u16string& key) {
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return std::nullopt;
  // The size passed leaves out one zeroed WCHAR, so the value stays terminated even when the
  // registry data has no terminator of its own.
  WCHAR value[MAX_PATH + 1] = {};
  DWORD type = 0, size = sizeof value - sizeof(WCHAR);
  LSTATUS rc = RegQueryValueExW(hkey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(hkey);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || !value[0]) return std::nullopt;
  return std::u16string(value);
}

}  // namespace zel::ole32

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  // A null or empty string is GUID_NULL and succeeds.
  if (!lpsz || !*lpsz) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  // A leading brace commits to parsing: a malformed "{..." is never looked up as a program id.
  if (lpsz[0] == u'{' ? ParseGuid(lpsz, pclsid) : ClassOfProgId(lpsz, pclsid)) return S_OK;
  *pclsid = GUID_NULL;
  return CO_E_CLASSSTRING;
}

HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  // Only null gives GUID_NULL; an empty string fails ParseGuid and returns E_INVALIDARG.
  if (!lpsz) {
    *lpiid = GUID_NULL;
    return S_OK;
  }
  if (ParseGuid(lpsz, lpiid)) return S_OK;
  *lpiid = GUID_NULL;
  return E_INVALIDARG;
}

int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // Writes 39 characters, the terminator included, and returns that count; a smaller buffer gets
  // nothing and 0.
  if (!lpsz || cchMax < kGuidChars + 1) return 0;
  char text[kGuidChars + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1, rguid.Data2,
                rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3], rguid.Data4[4],
                rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i <= kGuidChars; ++i) lpsz[i] = static_cast<WCHAR>(text[i]);
  return kGuidChars + 1;
}

HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*lplpsz) return E_OUTOFMEMORY;
  StringFromGUID2(rclsid, *lplpsz, kGuidChars + 1);
  return S_OK;
}
