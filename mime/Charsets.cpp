// The table from MIME charset names to Windows code pages. The ISO Latin sets map to the
// Windows code pages that extend them, which is what mail labelled ISO usually holds.
#include "Encodings.h"

namespace {

struct CharsetRow {
  LPCSTR pszName;
  UINT uCodePage;
};

// Searched in this order; the first equal name wins.
const CharsetRow kCharsets[] = {
    {"us-ascii", CP_ZEL_ASCII},   {"iso-8859-1", 1252},      {"iso-8859-2", 1250},
    {"iso-8859-3", 1254},         {"iso-8859-4", 1257},      {"iso-8859-5", 1251},
    {"iso-8859-6", 1256},         {"iso-8859-7", 1253},      {"iso-8859-8", 1255},
    {"iso-8859-9", 1254},         {"iso-8859-15", 28605},    {"iso-2022-jp", 50220},
    {"big5", 950},                {"euc-kr", 949},           {"gb2312", 936},
    {"gb18030", 54936},           {"hz-gb-2312", 936},       {"koi8-r", 20866},
    {"koi8-u", 21866},            {"ks_c_5601-1987", 949},   {"shift-jis", 932},
    {"utf-7", CP_UTF7},           {"utf-8", CP_UTF8},        {"windows-874", 874},
    {"windows-1250", 1250},       {"windows-1251", 1251},    {"windows-1252", 1252},
    {"windows-1253", 1253},       {"windows-1254", 1254},    {"windows-1255", 1255},
    {"windows-1256", 1256},       {"windows-1257", 1257},    {"windows-1258", 1258},
    {"euc-jp", 51932},            {"Other", CP_ZEL_ASCII},

    // Other names of the same charsets: the registered aliases (IANA) and the spellings
    // that mail programs write.
    {"ascii", CP_ZEL_ASCII},
    {"us", CP_ZEL_ASCII},
    {"iso646-us", CP_ZEL_ASCII},
    {"ansi_x3.4-1968", CP_ZEL_ASCII},
    {"csascii", CP_ZEL_ASCII},
    {"latin1", 1252},             {"l1", 1252},              {"iso_8859-1", 1252},
    {"iso_8859-1:1987", 1252},    {"iso-ir-100", 1252},      {"ibm819", 1252},
    {"cp819", 1252},              {"csisolatin1", 1252},     {"iso8859-1", 1252},
    {"latin2", 1250},             {"l2", 1250},              {"iso_8859-2", 1250},
    {"iso_8859-2:1987", 1250},    {"iso-ir-101", 1250},      {"csisolatin2", 1250},
    {"latin3", 1254},             {"l3", 1254},              {"iso_8859-3", 1254},
    {"iso_8859-3:1988", 1254},    {"iso-ir-109", 1254},      {"csisolatin3", 1254},
    {"latin4", 1257},             {"l4", 1257},              {"iso_8859-4", 1257},
    {"iso_8859-4:1988", 1257},    {"iso-ir-110", 1257},      {"csisolatin4", 1257},
    {"cyrillic", 1251},           {"iso_8859-5", 1251},      {"iso_8859-5:1988", 1251},
    {"iso-ir-144", 1251},         {"csisolatincyrillic", 1251},
    {"arabic", 1256},             {"iso_8859-6", 1256},      {"iso_8859-6:1987", 1256},
    {"iso-ir-127", 1256},         {"ecma-114", 1256},        {"asmo-708", 1256},
    {"csisolatinarabic", 1256},
    {"greek", 1253},              {"greek8", 1253},          {"iso_8859-7", 1253},
    {"iso_8859-7:1987", 1253},    {"iso-ir-126", 1253},      {"elot_928", 1253},
    {"ecma-118", 1253},           {"csisolatingreek", 1253},
    {"hebrew", 1255},             {"iso_8859-8", 1255},      {"iso_8859-8:1988", 1255},
    {"iso-ir-138", 1255},         {"csisolatinhebrew", 1255},
    {"latin5", 1254},             {"l5", 1254},              {"iso_8859-9", 1254},
    {"iso_8859-9:1989", 1254},    {"iso-ir-148", 1254},      {"csisolatin5", 1254},
    {"latin-9", 28605},           {"latin9", 28605},         {"iso_8859-15", 28605},
    {"csiso885915", 28605},
    {"csiso2022jp", 50220},
    {"csbig5", 950},               {"cp950", 950},
    {"cseuckr", 949},             {"cp949", 949},            {"ks_c_5601-1989", 949},
    {"ksc_5601", 949},            {"iso-ir-149", 949},       {"korean", 949},
    {"csksc56011987", 949},
    {"csgb2312", 936},            {"gbk", 936},              {"cp936", 936},
    {"ms936", 936},               {"windows-936", 936},      {"csgbk", 936},
    {"x-gbk", 936},
    {"csgb18030", 54936},
    {"cskoi8r", 20866},           {"cskoi8u", 21866},
    {"shift_jis", 932},           {"ms_kanji", 932},         {"csshiftjis", 932},
    {"sjis", 932},                {"x-sjis", 932},           {"cp932", 932},
    {"windows-31j", 932},
    {"csutf7", CP_UTF7},          {"unicode-1-1-utf-7", CP_UTF7},
    {"utf8", CP_UTF8},            {"csutf8", CP_UTF8},
    {"cswindows874", 874},        {"tis-620", 874},          {"cp874", 874},
    {"cswindows1250", 1250},      {"cp1250", 1250},          {"x-cp1250", 1250},
    {"cswindows1251", 1251},      {"cp1251", 1251},          {"x-cp1251", 1251},
    {"cswindows1252", 1252},      {"cp1252", 1252},          {"x-cp1252", 1252},
    {"cswindows1253", 1253},      {"cp1253", 1253},
    {"cswindows1254", 1254},      {"cp1254", 1254},
    {"cswindows1255", 1255},      {"cp1255", 1255},
    {"cswindows1256", 1256},      {"cp1256", 1256},
    {"cswindows1257", 1257},      {"cp1257", 1257},
    {"cswindows1258", 1258},      {"cp1258", 1258},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"cseucpkdfmtjapanese", 51932},
    {"x-euc-jp", 51932},
};

// Charset names are ASCII: only A to Z fold, whatever the locale.
CHAR FoldAscii(CHAR c) { return (c >= 'A' && c <= 'Z') ? static_cast<CHAR>(c - 'A' + 'a') : c; }

BOOL EqualsNoCaseAscii(LPCSTR a, LPCSTR b) {
  for (; *a && *b; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return FALSE;
  }
  return *a == *b;
}

}  // namespace

UINT CharsetToCodePage(LPCSTR pszCharset) {
  if (pszCharset == nullptr) return CP_ZEL_ASCII;
  for (const CharsetRow& row : kCharsets) {
    if (EqualsNoCaseAscii(row.pszName, pszCharset)) return row.uCodePage;
  }
  return CP_ZEL_ASCII;
}
