// The charset names of the code-page table, for fuzz targets that pick one by an input byte.
#pragma once

inline const char* const kFuzzCharsets[] = {
    "us-ascii",     "iso-8859-1",   "iso-8859-2",   "iso-8859-3",   "iso-8859-4",     "iso-8859-5",
    "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-15",    "iso-2022-jp",
    "big5",         "euc-kr",       "gb2312",       "gb18030",      "hz-gb-2312",     "koi8-r",
    "koi8-u",       "ks_c_5601-1987", "shift-jis",  "utf-7",        "utf-8",          "windows-874",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",   "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "euc-jp",       "Other",
};
inline constexpr unsigned kFuzzCharsetCount = sizeof(kFuzzCharsets) / sizeof(kFuzzCharsets[0]);
