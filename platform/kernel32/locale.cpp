// kernel32: the machine's locale and its code pages. The prefix's machine configuration
// names the ANSI and OEM code pages and the LCID; the locale table gives the default code
// pages of the common locales for GetLocaleInfo.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "kernel32/nls.h"
#include "win/windows.h"
#include "zel/prefix.h"

namespace {

struct LocaleCodePages {
  LCID lcid;
  UINT ansi, oem, mac;
};

// Sorted by LCID. Locales with Unicode-only scripts have ANSI 0 and OEM 1, as on Windows.
constexpr LocaleCodePages kLocales[] = {
    {0x007F, 1252, 437, 10000},   // invariant
    {1025, 1256, 720, 10004},     // ar-SA
    {1026, 1251, 866, 10007},     // bg-BG
    {1027, 1252, 850, 10000},     // ca-ES
    {1028, 950, 950, 10002},      // zh-TW
    {1029, 1250, 852, 10029},     // cs-CZ
    {1030, 1252, 850, 10000},     // da-DK
    {1031, 1252, 850, 10000},     // de-DE
    {1032, 1253, 737, 10006},     // el-GR
    {1033, 1252, 437, 10000},     // en-US
    {1034, 1252, 850, 10000},     // es-ES (traditional sort)
    {1035, 1252, 850, 10000},     // fi-FI
    {1036, 1252, 850, 10000},     // fr-FR
    {1037, 1255, 862, 10005},     // he-IL
    {1038, 1250, 852, 10029},     // hu-HU
    {1039, 1252, 850, 10079},     // is-IS
    {1040, 1252, 850, 10000},     // it-IT
    {1041, 932, 932, 10001},      // ja-JP
    {1042, 949, 949, 10003},      // ko-KR
    {1043, 1252, 850, 10000},     // nl-NL
    {1044, 1252, 850, 10000},     // nb-NO
    {1045, 1250, 852, 10029},     // pl-PL
    {1046, 1252, 850, 10000},     // pt-BR
    {1048, 1250, 852, 10029},     // ro-RO
    {1049, 1251, 866, 10007},     // ru-RU
    {1050, 1250, 852, 10082},     // hr-HR
    {1051, 1250, 852, 10029},     // sk-SK
    {1052, 1250, 852, 10029},     // sq-AL
    {1053, 1252, 850, 10000},     // sv-SE
    {1054, 874, 874, 10021},      // th-TH
    {1055, 1254, 857, 10081},     // tr-TR
    {1056, 1256, 720, 10004},     // ur-PK
    {1057, 1252, 850, 10000},     // id-ID
    {1058, 1251, 866, 10017},     // uk-UA
    {1059, 1251, 866, 10007},     // be-BY
    {1060, 1250, 852, 10029},     // sl-SI
    {1061, 1257, 775, 10029},     // et-EE
    {1062, 1257, 775, 10029},     // lv-LV
    {1063, 1257, 775, 10029},     // lt-LT
    {1065, 1256, 720, 10004},     // fa-IR
    {1066, 1258, 1258, 10000},    // vi-VN
    {1068, 1254, 857, 10081},     // az-Latn-AZ
    {1069, 1252, 850, 10000},     // eu-ES
    {1071, 1251, 866, 10007},     // mk-MK
    {1081, 0, 1, 2},              // hi-IN
    {1086, 1252, 850, 10000},     // ms-MY
    {1087, 1251, 866, 10007},     // kk-KZ
    {1089, 1252, 437, 10000},     // sw-KE
    {1091, 1254, 857, 10029},     // uz-Latn-UZ
    {1092, 1251, 866, 10007},     // tt-RU
    {2052, 936, 936, 10008},      // zh-CN
    {2055, 1252, 850, 10000},     // de-CH
    {2057, 1252, 850, 10000},     // en-GB
    {2058, 1252, 850, 10000},     // es-MX
    {2060, 1252, 850, 10000},     // fr-BE
    {2067, 1252, 850, 10000},     // nl-BE
    {2070, 1252, 850, 10000},     // pt-PT
    {2074, 1250, 852, 10082},     // sr-Latn-CS
    {3076, 950, 950, 10002},      // zh-HK
    {3081, 1252, 850, 10000},     // en-AU
    {3082, 1252, 850, 10000},     // es-ES
    {3084, 1252, 850, 10000},     // fr-CA
    {3098, 1251, 855, 10007},     // sr-Cyrl-CS
    {4100, 936, 936, 10008},      // zh-SG
    {4105, 1252, 850, 10000},     // en-CA
};

UINT ParseNumber(const std::string& text, UINT fallback) {
  std::string_view s = text;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  UINT value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? value : fallback;
}

// The code pages Windows can run with as its ANSI code page. All of them agree with ASCII,
// which lets conversions of ASCII text skip asking which one is configured.
bool IsAnsiCodePage(UINT page) {
  return page == 874 || page == 932 || page == 936 || page == 949 || page == 950 || (page >= 1250 && page <= 1258);
}

// The machine's settings, cached per thread: conversions ask for the ANSI code page on
// every call. The cache holds while the prefix and its machine.ini stay the same.
struct MachineSettings {
  std::string root;
  struct timespec modified {};
  ino_t inode = 0;
  bool loaded = false;
  UINT acp = 1252, oemcp = 437;
  LCID lcid = 1033;
};

const MachineSettings& Machine() {
  thread_local MachineSettings cached;
  std::string root = zel::prefix::Root();
  struct stat st {};
  if (stat((root + "/machine.ini").c_str(), &st) != 0) st = {};
  if (!cached.loaded || root != cached.root || st.st_ino != cached.inode ||
      st.st_mtim.tv_sec != cached.modified.tv_sec || st.st_mtim.tv_nsec != cached.modified.tv_nsec) {
    cached.root = std::move(root);
    cached.inode = st.st_ino;
    cached.modified = st.st_mtim;
    cached.acp = ParseNumber(zel::prefix::MachineValue("ACP", "1252"), 1252);
    if (!IsAnsiCodePage(cached.acp)) cached.acp = 1252;
    cached.oemcp = ParseNumber(zel::prefix::MachineValue("OEMCP", "437"), 437);
    cached.lcid = ParseNumber(zel::prefix::MachineValue("LCID", "1033"), 1033);
    cached.loaded = true;
  }
  return cached;
}

// The table entry of a locale: the exact LCID, else the first locale of the same primary
// language (a neutral sublanguage or an unlisted country).
const LocaleCodePages* FindLocale(LCID lcid) {
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == 0) lcid = zel::nls::MachineLcid();
  lcid &= 0xFFFF;  // the sort id does not change the code pages
  auto it = std::lower_bound(std::begin(kLocales), std::end(kLocales), lcid,
                             [](const LocaleCodePages& l, LCID id) { return l.lcid < id; });
  if (it != std::end(kLocales) && it->lcid == lcid) return &*it;
  for (const auto& l : kLocales)
    if ((l.lcid & 0x3FF) == (lcid & 0x3FF) && l.lcid != 0x7F) return &l;
  return nullptr;
}

constexpr DWORD LOCALE_NOUSEROVERRIDE_ = 0x80000000;
constexpr DWORD LOCALE_USE_CP_ACP_ = 0x40000000;

// The value of a supported locale item; 0 with the last error set otherwise.
bool LocaleNumber(LCID locale, DWORD type, UINT& value) {
  const LocaleCodePages* entry = FindLocale(locale);
  if (!entry) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  switch (type & ~(LOCALE_NOUSEROVERRIDE_ | LOCALE_USE_CP_ACP_ | LOCALE_RETURN_NUMBER)) {
    case LOCALE_IDEFAULTANSICODEPAGE: value = entry->ansi; return true;
    case LOCALE_IDEFAULTCODEPAGE: value = entry->oem; return true;
    default: SetLastError(ERROR_INVALID_FLAGS); return false;
  }
}

// Writes a locale number as text or, with LOCALE_RETURN_NUMBER, as a DWORD in the buffer;
// the sizes count the buffer's own units (bytes for the ANSI form).
template <class Ch>
int WriteLocaleValue(UINT value, DWORD type, Ch* data, int cch) {
  if (cch < 0 || (cch > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (type & LOCALE_RETURN_NUMBER) {
    constexpr int need = sizeof(DWORD) / sizeof(Ch);
    if (cch == 0) return need;
    if (cch < need) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD number = value;
    std::memcpy(data, &number, sizeof number);
    return need;
  }
  std::string text = std::to_string(value);
  int need = static_cast<int>(text.size()) + 1;
  if (cch == 0) return need;
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < text.size(); ++i) data[i] = static_cast<Ch>(text[i]);
  data[text.size()] = Ch(0);
  return need;
}

}  // namespace

namespace zel::nls {
LCID MachineLcid() { return Machine().lcid; }
UINT MacCodePage() {
  const LocaleCodePages* entry = FindLocale(MachineLcid());
  return entry && entry->mac >= 10000 ? entry->mac : 10000;
}
}  // namespace zel::nls

UINT WINAPI GetACP() { return Machine().acp; }
UINT WINAPI GetOEMCP() { return Machine().oemcp; }
LCID WINAPI GetThreadLocale() { return zel::nls::MachineLcid(); }
LCID WINAPI GetUserDefaultLCID() { return zel::nls::MachineLcid(); }
LCID WINAPI GetSystemDefaultLCID() { return zel::nls::MachineLcid(); }

int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
  UINT value = 0;
  if (!LocaleNumber(Locale, LCType, value)) return 0;
  return WriteLocaleValue(value, LCType, lpLCData, cchData);
}

int WINAPI GetLocaleInfoA(LCID Locale, DWORD LCType, LPSTR lpLCData, int cchData) {
  UINT value = 0;
  if (!LocaleNumber(Locale, LCType, value)) return 0;
  return WriteLocaleValue(value, LCType, lpLCData, cchData);
}
