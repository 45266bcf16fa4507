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
