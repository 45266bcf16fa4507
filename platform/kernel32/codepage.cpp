// kernel32: conversions between code pages and UTF-16 (MultiByteToWideChar,
// WideCharToMultiByte, IsValidCodePage). Single-byte pages run from tables built once from
// ICU's Windows converters; multibyte and stateful pages run through ICU converters kept per
// thread (ICU converters are not thread-safe); UTF-8, UTF-7 and the symbol page are ours.
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel32/nls.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

// ---------------------------------------------------------------------------------------
// The code pages.

enum class Engine : uint8_t { Icu, Symbol, Utf7, Utf8 };

// Which flags a code page accepts besides the defaults.
enum class Accepts : uint8_t { All, None, ErrorsOnly };

struct Extra {
  BYTE byte;
  char16_t ch;
};

struct CodePage {
  UINT id;
  const char* icu;
  Engine engine = Engine::Icu;
  Accepts accepts = Accepts::All;
  bool oem = false;                // MB_USEGLYPHCHARS shows the control bytes as glyphs
  char16_t unicodeDefault = 0xFFFD;  // what an invalid byte sequence becomes
};

constexpr char16_t kDbcsDefault = 0x30FB;  // KATAKANA MIDDLE DOT, Windows' default for the DBCS pages

// Sorted by id.
constexpr CodePage kPages[] = {
    {37, "ibm-37"},
    {42, nullptr, Engine::Symbol, Accepts::None},
    {437, "ibm-437", Engine::Icu, Accepts::All, true},
    {500, "ibm-500"},
    {720, "ibm-720", Engine::Icu, Accepts::All, true},
    {737, "ibm-737", Engine::Icu, Accepts::All, true},
    {775, "ibm-775", Engine::Icu, Accepts::All, true},
    {850, "ibm-850", Engine::Icu, Accepts::All, true},
    {852, "ibm-852", Engine::Icu, Accepts::All, true},
    {855, "ibm-855", Engine::Icu, Accepts::All, true},
    {857, "ibm-857", Engine::Icu, Accepts::All, true},
    {858, "ibm-858", Engine::Icu, Accepts::All, true},
    {860, "ibm-860", Engine::Icu, Accepts::All, true},
    {861, "ibm-861", Engine::Icu, Accepts::All, true},
    {862, "ibm-862", Engine::Icu, Accepts::All, true},
    {863, "ibm-863", Engine::Icu, Accepts::All, true},
    {864, "ibm-864", Engine::Icu, Accepts::All, true},
    {865, "ibm-865", Engine::Icu, Accepts::All, true},
    {866, "ibm-866", Engine::Icu, Accepts::All, true},
    {869, "ibm-869", Engine::Icu, Accepts::All, true},
    {870, "ibm-870"},
    {874, "windows-874-2000"},
    {875, "ibm-875"},
    {932, "ibm-943_P15A-2003", Engine::Icu, Accepts::All, false, kDbcsDefault},
    {936, "windows-936-2000", Engine::Icu, Accepts::All, false, kDbcsDefault},
    {949, "windows-949-2000", Engine::Icu, Accepts::All, false, kDbcsDefault},
    {950, "windows-950-2000", Engine::Icu, Accepts::All, false, kDbcsDefault},
    {1026, "ibm-1026"},
    {1047, "ibm-1047"},
    {1140, "ibm-1140"},
    {1141, "ibm-1141"},
    {1142, "ibm-1142"},
    {1143, "ibm-1143"},
    {1144, "ibm-1144"},
    {1145, "ibm-1145"},
    {1146, "ibm-1146"},
    {1147, "ibm-1147"},
    {1148, "ibm-1148"},
    {1149, "ibm-1149"},
    {1250, "ibm-5346_P100-1998"},
    {1251, "ibm-5347_P100-1998"},
    {1252, "ibm-5348_P100-1997"},
    {1253, "ibm-5349_P100-1998"},
    {1254, "ibm-5350_P100-1998"},
    {1255, "ibm-9447_P100-2002"},
    {1256, "ibm-9448_X100-2005"},
    {1257, "ibm-9449_P100-2002"},
    {1258, "ibm-5354_P100-1998"},
    {10000, "macintosh"},
    {10006, "x-mac-greek"},
    {10007, "x-mac-cyrillic"},
    {10029, "x-mac-centraleurroman"},
    {10081, "x-mac-turkish"},
    {20127, "US-ASCII"},
    {20273, "ibm-273"},
    {20277, "ibm-277"},
    {20278, "ibm-278"},
    {20280, "ibm-280"},
    {20284, "ibm-284"},
    {20285, "ibm-285"},
    {20290, "ibm-290"},
    {20297, "ibm-297"},
    {20420, "ibm-420"},
    {20424, "ibm-424"},
    {20838, "ibm-838"},
    {20866, "KOI8-R"},
    {20871, "ibm-871"},
    {20932, "EUC-JP"},
    {21025, "ibm-1025"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO_2022,locale=ja,version=0", Engine::Icu, Accepts::None},
    {50221, "ISO_2022,locale=ja,version=0", Engine::Icu, Accepts::None},
    {50222, "ISO_2022,locale=ja,version=0", Engine::Icu, Accepts::None},
    {50225, "ISO_2022,locale=ko,version=0", Engine::Icu, Accepts::None},
    {50227, "ISO_2022,locale=zh,version=0", Engine::Icu, Accepts::None},
    {50229, "ISO_2022,locale=zh,version=1", Engine::Icu, Accepts::None},
    {51932, "EUC-JP"},
    {51936, "windows-936-2000"},
    {51949, "EUC-KR"},
    {52936, "HZ", Engine::Icu, Accepts::None},
    {54936, "gb18030", Engine::Icu, Accepts::ErrorsOnly},
    {57002, "ISCII,version=0", Engine::Icu, Accepts::None},  // Devanagari
    {57003, "ISCII,version=1", Engine::Icu, Accepts::None},  // Bengali
    {57004, "ISCII,version=5", Engine::Icu, Accepts::None},  // Tamil
    {57005, "ISCII,version=6", Engine::Icu, Accepts::None},  // Telugu
    {57006, "ISCII,version=1", Engine::Icu, Accepts::None},  // Assamese
    {57007, "ISCII,version=4", Engine::Icu, Accepts::None},  // Oriya
    {57008, "ISCII,version=7", Engine::Icu, Accepts::None},  // Kannada
    {57009, "ISCII,version=8", Engine::Icu, Accepts::None},  // Malayalam
    {57010, "ISCII,version=3", Engine::Icu, Accepts::None},  // Gujarati
    {57011, "ISCII,version=2", Engine::Icu, Accepts::None},  // Punjabi
    {65000, nullptr, Engine::Utf7, Accepts::None},
    {65001, nullptr, Engine::Utf8, Accepts::ErrorsOnly},
};
constexpr size_t kPageCount = std::size(kPages);

// Bytes that Windows maps and ICU's table leaves unassigned (or maps otherwise); they
// convert both ways.
constexpr Extra kExtras852[] = {{0xAA, 0x00AC}};
constexpr Extra kExtras932[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
constexpr Extra kExtras1253[] = {{0xAA, 0xF8F9}, {0xD2, 0xF8FA}, {0xFF, 0xF8FB}};
constexpr Extra kExtras1255[] = {{0xCA, 0x05BA}, {0xD9, 0xF88D}, {0xDA, 0xF88E}, {0xDB, 0xF88F},
                                 {0xDC, 0xF890}, {0xDD, 0xF891}, {0xDE, 0xF892}, {0xDF, 0xF893},
                                 {0xFB, 0xF894}, {0xFC, 0xF895}, {0xFF, 0xF896}};
constexpr Extra kExtras1257[] = {{0xA1, 0xF8FC}, {0xA5, 0xF8FD}};

std::span<const Extra> ExtrasOf(UINT id) {
  switch (id) {
    case 852: return kExtras852;
    case 932: return kExtras932;
    case 1253: return kExtras1253;
    case 1255: return kExtras1255;
    case 1257: return kExtras1257;
    default: return {};
  }
}

const CodePage* FindPage(UINT id) {
  auto it = std::lower_bound(std::begin(kPages), std::end(kPages), id,
                             [](const CodePage& p, UINT v) { return p.id < v; });
  return it != std::end(kPages) && it->id == id ? &*it : nullptr;
}

// ---------------------------------------------------------------------------------------
// Single-byte pages: two 64K tables from UTF-16 (exact round trips, and those plus the
// best-fit mappings) and one from bytes.

constexpr uint16_t kNone = 0xFFFF;

struct SbcsTable {
  std::array<char16_t, 256> toUnicode{};
  std::array<bool, 256> defined{};  // false: Windows' byte is not known, the byte is kept as its code point
  std::vector<uint16_t> exact = std::vector<uint16_t>(0x10000, kNone);
  std::vector<uint16_t> bestFit;
  BYTE defaultChar = '?';
};

struct UConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, UConverterCloser>;

ConverterPtr OpenConverter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name, &err));
  if (U_FAILURE(err)) conv.reset();
  return conv;
}

// One character of ICU's conversion from UTF-16, or kNone.
uint16_t IcuFromUnicode(UConverter* conv, char16_t ch, bool fallback) {
  UErrorCode err = U_ZERO_ERROR;
  ucnv_reset(conv);
  ucnv_setFallback(conv, fallback);
  char out[4];
  int32_t n = ucnv_fromUChars(conv, out, sizeof out, &ch, 1, &err);
  return U_SUCCESS(err) && n == 1 ? static_cast<BYTE>(out[0]) : kNone;
}

// Windows maps a few characters to a close one ("best fit") where the page lacks them.
// ICU's fallback mappings give the full-width forms and the like; a letter with
// diacritics that the page lacks becomes its base letter, as Windows' tables do.
void AddBestFit(SbcsTable& table, UConverter* conv) {
  table.bestFit = table.exact;
  if (conv) {
    UErrorCode err = U_ZERO_ERROR;
    USet* set = uset_openEmpty();
    ucnv_getUnicodeSet(conv, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
    if (U_SUCCESS(err)) {
      for (int32_t r = 0, ranges = uset_getItemCount(set); r < ranges; ++r) {
        UChar32 start, end;
        err = U_ZERO_ERROR;
        if (uset_getItem(set, r, &start, &end, nullptr, 0, &err) != 0) continue;
        for (UChar32 c = start; c <= end && c <= 0xFFFF; ++c)
          if (table.bestFit[c] == kNone && !U_IS_SURROGATE(c)) table.bestFit[c] = IcuFromUnicode(conv, c, true);
      }
    }
    uset_close(set);
  }
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  if (U_FAILURE(err)) return;
  for (UChar32 c = 0x80; c <= 0xFFFF; ++c) {
    if (table.bestFit[c] != kNone || U_IS_SURROGATE(c) || (c >= 0xAC00 && c <= 0xD7A3)) continue;
    UChar parts[8];
    err = U_ZERO_ERROR;
    // A canonical singleton (ANGSTROM SIGN) is the character it stands for.
    if (unorm2_getRawDecomposition(nfd, c, parts, 8, &err) == 1 && U_SUCCESS(err) && table.exact[parts[0]] != kNone) {
      table.bestFit[c] = table.exact[parts[0]];
      continue;
    }
    err = U_ZERO_ERROR;
    int32_t n = unorm2_getDecomposition(nfd, c, parts, 8, &err);
    if (U_FAILURE(err) || n < 2 || table.exact[parts[0]] == kNone) continue;
    bool marksOnly = true;
    for (int32_t i = 1; i < n; ++i) marksOnly = marksOnly && u_charType(parts[i]) == U_NON_SPACING_MARK;
    if (marksOnly) table.bestFit[c] = table.exact[parts[0]];
  }
}

std::unique_ptr<SbcsTable> BuildSbcsTable(const CodePage& page, UConverter* conv) {
  auto table = std::make_unique<SbcsTable>();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    UChar out[4];
    err = U_ZERO_ERROR;
    ucnv_reset(conv);
    int32_t n = ucnv_toUChars(conv, out, 4, &in, 1, &err);
    if (U_SUCCESS(err) && n == 1 && out[0] != 0xFFFD && out[0] != 0x1A) {
      table->toUnicode[b] = out[0];
      table->defined[b] = true;
      if (IcuFromUnicode(conv, out[0], false) == b) table->exact[out[0]] = static_cast<uint16_t>(b);
    } else if (b == 0x1A) {
      table->toUnicode[b] = 0x1A;
      table->defined[b] = true;
    } else {
      // US-ASCII (20127) drops the high bit of the bytes it lacks; other pages keep them
      // as the code point of the same value.
      table->toUnicode[b] = page.id == 20127 ? static_cast<char16_t>(b & 0x7F) : static_cast<char16_t>(b);
    }
  }
  for (const Extra& e : ExtrasOf(page.id)) {
    if (table->exact[table->toUnicode[e.byte]] == e.byte) table->exact[table->toUnicode[e.byte]] = kNone;
    table->toUnicode[e.byte] = e.ch;
    table->defined[e.byte] = true;
    table->exact[e.ch] = e.byte;
  }
  if (page.id != 20127)
    for (int b = 0; b < 256; ++b)
      if (!table->defined[b] && table->exact[table->toUnicode[b]] == kNone)
        table->exact[table->toUnicode[b]] = static_cast<uint16_t>(b);
  if (table->exact[u'\0'] == kNone) table->exact[u'\0'] = 0;
  if (table->exact[u'?'] != kNone) table->defaultChar = static_cast<BYTE>(table->exact[u'?']);
  AddBestFit(*table, conv);
  return table;
}

// Code page 42: the symbol font's bytes from 0x20 up live at U+F020-U+F0FF.
std::unique_ptr<SbcsTable> BuildSymbolTable() {
  auto table = std::make_unique<SbcsTable>();
  for (int b = 0; b < 256; ++b) {
    char16_t ch = b < 0x20 ? static_cast<char16_t>(b) : static_cast<char16_t>(0xF000 + b);
    table->toUnicode[b] = ch;
    table->defined[b] = true;
    table->exact[ch] = static_cast<uint16_t>(b);
  }
  table->bestFit = table->exact;
  return table;
}

// What each page turned out to be, decided once per process: a table, or ICU per thread.
// A table is never freed, like Windows' code-page tables: a thread that converts while
// the process exits must not find it gone.
struct PageState {
  std::once_flag once;
  bool valid = false;
  const SbcsTable* table = nullptr;
};
PageState gStates[kPageCount];

PageState& StateOf(const CodePage& page) {
  PageState& state = gStates[&page - kPages];
  std::call_once(state.once, [&] {
    switch (page.engine) {
      case Engine::Utf7:
      case Engine::Utf8: state.valid = true; break;
      case Engine::Symbol:
        state.table = BuildSymbolTable().release();
        state.valid = true;
        break;
      case Engine::Icu:
        if (ConverterPtr conv = OpenConverter(page.icu)) {
          state.valid = true;
          if (ucnv_getMaxCharSize(conv.get()) == 1 && ucnv_getType(conv.get()) != UCNV_ISO_2022)
            state.table = BuildSbcsTable(page, conv.get()).release();
        }
        break;
    }
  });
  return state;
}

// The page behind a code page number, CP_ACP and the like resolved; null when unknown.
const CodePage* ResolvePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: codePage = GetACP(); break;
    case CP_OEMCP: codePage = GetOEMCP(); break;
    case CP_MACCP: {
      // The Macintosh pages of some locales are not in ICU; their Roman page stands in.
      const CodePage* mac = FindPage(zel::nls::MacCodePage());
      codePage = mac && StateOf(*mac).valid ? mac->id : 10000;
      break;
    }
    default: break;
  }
  const CodePage* page = FindPage(codePage);
  return page && StateOf(*page).valid ? page : nullptr;
}

// ---------------------------------------------------------------------------------------
// ICU converters, one per page and thread.

UConverter* ThreadConverter(const CodePage& page) {
  thread_local std::unordered_map<UINT, ConverterPtr> cache;
  auto it = cache.find(page.id);
  if (it == cache.end()) it = cache.emplace(page.id, OpenConverter(page.icu)).first;
  return it->second.get();
}

struct ToUnicodeContext {
  const CodePage* page;
  bool stopOnInvalid;
  bool invalid = false;
};

void ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                       UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  auto* ctx = static_cast<ToUnicodeContext*>(const_cast<void*>(context));
  UChar ch = ctx->page->unicodeDefault;
  bool extra = false;
  if (length == 1)
    for (const Extra& e : ExtrasOf(ctx->page->id))
      if (e.byte == static_cast<BYTE>(units[0])) {
        ch = e.ch;
        extra = true;
      }
  if (!extra) {
    ctx->invalid = true;
    if (ctx->stopOnInvalid) return;  // leave the error: the conversion stops here
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &ch, 1, 0, err);
}

struct FromUnicodeContext {
  const CodePage* page;
  bool stopOnInvalid;
  bool usedDefault = false;
  bool invalid = false;
};

void FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                         UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  auto* ctx = static_cast<FromUnicodeContext*>(const_cast<void*>(context));
  for (const Extra& e : ExtrasOf(ctx->page->id))
    if (e.ch == codePoint) {
      *err = U_ZERO_ERROR;
      char byte = static_cast<char>(e.byte);
      ucnv_cbFromUWriteBytes(args, &byte, 1, 0, err);
      return;
    }
  if (reason != UCNV_UNASSIGNED) {
    ctx->invalid = true;
    if (ctx->stopOnInvalid) return;
  }
  // One default character per UTF-16 unit, as Windows' per-unit tables give.
  ctx->usedDefault = true;
  *err = U_ZERO_ERROR;
  for (int32_t i = 0; i < length && U_SUCCESS(*err); ++i) ucnv_cbFromUWriteSub(args, 0, err);
}

// Returns false when the conversion stopped at an invalid sequence.
bool IcuToUnicode(const CodePage& page, std::string_view in, bool stopOnInvalid, std::u16string& out, bool& invalid) {
  UConverter* conv = ThreadConverter(page);
  if (!conv) return false;
  ucnv_reset(conv);
  ucnv_setFallback(conv, false);
  ToUnicodeContext ctx{&page, stopOnInvalid};
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, ToUnicodeCallback, &ctx, nullptr, nullptr, &err);
  out.resize(in.size() + 16);
  const char* src = in.data();
  UChar* target = out.data();
  for (;;) {
    err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &target, out.data() + out.size(), &src, in.data() + in.size(), nullptr, true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    size_t used = static_cast<size_t>(target - out.data());
    out.resize(out.size() * 2);
    target = out.data() + used;
  }
  out.resize(static_cast<size_t>(target - out.data()));
  invalid = ctx.invalid;
  return U_SUCCESS(err);
}

// ICU leaves HZ text in GB mode at its end; Windows, like the HZ rules, closes it.
bool HzEndsInGbMode(std::string_view text) {
  bool gb = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '~' && i + 1 < text.size()) {
      if (text[i + 1] == '{') gb = true;
      if (text[i + 1] == '}') gb = false;
      i += 2;
    } else {
      i += gb ? 2 : 1;
    }
  }
  return gb;
}

bool IcuFromUnicodeText(const CodePage& page, std::u16string_view in, bool bestFit, bool stopOnInvalid,
                        std::string_view defaultChar, std::string& out, bool& usedDefault) {
  UConverter* conv = ThreadConverter(page);
  if (!conv) return false;
  ucnv_reset(conv);
  ucnv_setFallback(conv, bestFit);
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setSubstChars(conv, defaultChar.data(), static_cast<int8_t>(defaultChar.size()), &err);
  if (U_FAILURE(err)) {
    err = U_ZERO_ERROR;
    ucnv_setSubstChars(conv, "?", 1, &err);
  }
  FromUnicodeContext ctx{&page, stopOnInvalid};
  err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, FromUnicodeCallback, &ctx, nullptr, nullptr, &err);
  out.resize(in.size() * 2 + 16);
  const UChar* src = in.data();
  char* target = out.data();
  for (;;) {
    err = U_ZERO_ERROR;
    ucnv_fromUnicode(conv, &target, out.data() + out.size(), &src, in.data() + in.size(), nullptr, true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    size_t used = static_cast<size_t>(target - out.data());
    out.resize(out.size() * 2);
    target = out.data() + used;
  }
  out.resize(static_cast<size_t>(target - out.data()));
  if (page.id == 52936 && HzEndsInGbMode(out)) out += "~}";
  usedDefault = ctx.usedDefault;
  return U_SUCCESS(err) && !(stopOnInvalid && ctx.invalid);
}

// ---------------------------------------------------------------------------------------
// UTF-8: ill-formed sequences become U+FFFD, one per maximal ill-formed part.

void Utf8ToUnicode(std::string_view in, std::u16string& out, bool& invalid) {
  out.clear();
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int need;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += u'\xFFFD';
      invalid = true;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char c = j < n ? s[j] : 0;
      unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
      if (j >= n || c < min || c > max) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out += u'\xFFFD';
      invalid = true;
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i = j;
  }
}

// An unpaired surrogate becomes U+FFFD.
void UnicodeToUtf8(std::u16string_view in, std::string& out, bool& invalid) { out = zel::ToUtf8(in, &invalid); }

// ---------------------------------------------------------------------------------------
// UTF-7 (RFC 2152) as Windows writes and reads it.

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A '+' opens a run of base64 characters whose bits give big-endian UTF-16 units; left-over
// bits are dropped, a '-' right after the run is absorbed, "+-" is a '+'. Other bytes are
// taken as they are.
void Utf7ToUnicode(std::string_view in, std::u16string& out) {
  out.clear();
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i++]);
    if (b != '+') {
      out += static_cast<char16_t>(b);
      continue;
    }
    if (i < in.size() && in[i] == '-') {
      out += u'+';
      ++i;
      continue;
    }
    uint32_t bits = 0;
    int count = 0;
    int v;
    while (i < in.size() && (v = Base64Value(static_cast<unsigned char>(in[i]))) >= 0) {
      bits = (bits << 6) | static_cast<uint32_t>(v);
      count += 6;
      if (count >= 16) {
        count -= 16;
        out += static_cast<char16_t>((bits >> count) & 0xFFFF);
      }
      ++i;
    }
    if (i < in.size() && in[i] == '-') ++i;
  }
}

// Characters written as themselves: RFC 2152's set D, space, tab, CR, LF and NUL.
bool Utf7Direct(char16_t c) {
  if (c >= 0x80) return false;
  if (c == 0 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("'(),-./:? \t\r\n", static_cast<char>(c)) != nullptr;
}

void UnicodeToUtf7(std::u16string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size() * 2);
  size_t i = 0;
  while (i < in.size()) {
    char16_t c = in[i];
    if (c == u'+') {
      out += "+-";
      ++i;
      continue;
    }
    if (Utf7Direct(c)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '+';
    uint32_t bits = 0;
    int count = 0;
    while (i < in.size() && !Utf7Direct(in[i]) && in[i] != u'+') {
      bits = (bits << 16) | in[i++];
      count += 16;
      while (count >= 6) {
        count -= 6;
        out += kBase64[(bits >> count) & 0x3F];
      }
    }
    if (count > 0) out += kBase64[(bits << (6 - count)) & 0x3F];
    // The run ends by itself unless the next character could be read as part of it.
    if (i < in.size() && (Base64Value(static_cast<unsigned char>(in[i])) >= 0 || in[i] == u'-') && in[i] < 0x80)
      out += '-';
  }
}

// ---------------------------------------------------------------------------------------
// Composition flags.

const UNormalizer2* Nfc() {
  UErrorCode err = U_ZERO_ERROR;
  return unorm2_getNFCInstance(&err);
}

const UNormalizer2* Nfd() {
  UErrorCode err = U_ZERO_ERROR;
  return unorm2_getNFDInstance(&err);
}

bool IsNonSpacing(char16_t c) { return u_charType(c) == U_NON_SPACING_MARK; }

// MB_COMPOSITE: precomposed characters as base character and non-spacing marks.
std::u16string Decompose(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  const UNormalizer2* nfd = Nfd();
  for (char16_t c : in) {
    UChar parts[8];
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = (U_IS_SURROGATE(c) || (c >= 0xAC00 && c <= 0xD7A3) || !nfd)
                    ? -1
                    : unorm2_getDecomposition(nfd, c, parts, 8, &err);
    if (U_SUCCESS(err) && n > 1)
      out.append(parts, static_cast<size_t>(n));
    else
      out += c;
  }
  return out;
}

// The character that WC_DEFAULTCHAR puts in place of a sequence that does not compose;
// no page maps it, so it becomes the default character.
constexpr char16_t kNoComposite = 0xFFFF;

// WC_COMPOSITECHECK: a base character and its non-spacing marks become the precomposed
// character; marks that do not compose are kept (WC_SEPCHARS), dropped (WC_DISCARDNS) or
// replaced with the base by the default character (WC_DEFAULTCHAR).
std::u16string Precompose(std::u16string_view in, DWORD flags) {
  std::u16string out;
  out.reserve(in.size());
  const UNormalizer2* nfc = Nfc();
  for (size_t i = 0; i < in.size(); ++i) {
    UChar32 base = in[i];
    while (nfc && i + 1 < in.size() && IsNonSpacing(in[i + 1])) {
      UChar32 composed = unorm2_composePair(nfc, base, in[i + 1]);
      if (composed < 0 || composed > 0xFFFF) break;
      base = composed;
      ++i;
    }
    if (i + 1 < in.size() && IsNonSpacing(in[i + 1]) && (flags & (WC_DISCARDNS | WC_DEFAULTCHAR))) {
      if (flags & WC_DEFAULTCHAR) base = kNoComposite;
      while (i + 1 < in.size() && IsNonSpacing(in[i + 1])) ++i;
    }
    out += static_cast<char16_t>(base);
  }
  return out;
}

// MB_USEGLYPHCHARS on the OEM pages: the control bytes as the glyphs the console shows.
constexpr char16_t kGlyphs[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                  0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                  0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// ---------------------------------------------------------------------------------------
// Arguments and results.

bool MultiByteFlagsValid(const CodePage& page, DWORD flags) {
  constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if (flags & ~known) return false;
  if ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE)) return false;
  switch (page.accepts) {
    case Accepts::None: return flags == 0;
    case Accepts::ErrorsOnly: return (flags & ~MB_ERR_INVALID_CHARS) == 0;
    case Accepts::All: return true;
  }
  return true;
}

bool WideFlagsValid(const CodePage& page, DWORD flags) {
  constexpr DWORD known =
      WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS;
  if (flags & ~known) return false;
  switch (page.accepts) {
    case Accepts::None: return flags == 0;
    case Accepts::ErrorsOnly: return (flags & ~WC_ERR_INVALID_CHARS) == 0;
    case Accepts::All: return (flags & WC_ERR_INVALID_CHARS) == 0;
  }
  return true;
}

// Hands a result to the caller: the size alone for an output size of 0, else the text;
// a buffer that is too small gets what fits and the call fails.
template <class Ch>
int Deliver(const std::basic_string<Ch>& text, Ch* out, int outSize) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  int size = static_cast<int>(text.size());
  if (outSize == 0) return size;
  std::copy_n(text.data(), std::min(size, outSize), out);
  if (size > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return size;
}

// Deliver for ASCII text, copied unit by unit into the other width without a string between.
template <class From, class To>
int DeliverAscii(std::basic_string_view<From> text, To* out, int outSize) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) {
    SetLastError(ERROR_ARITHMETIC_OVERFLOW);
    return 0;
  }
  int size = static_cast<int>(text.size());
  if (outSize == 0) return size;
  int n = std::min(size, outSize);
  for (int i = 0; i < n; ++i) out[i] = static_cast<To>(text[static_cast<size_t>(i)]);
  if (size > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return size;
}

}  // namespace

// ---------------------------------------------------------------------------------------

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // ASCII text reads the same in UTF-8 and in the ANSI code page, whichever page that is.
  const bool ansi = CodePage == CP_ACP || CodePage == CP_THREAD_ACP;
  if ((ansi && (dwFlags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) == 0) ||
      (CodePage == CP_UTF8 && (dwFlags & ~MB_ERR_INVALID_CHARS) == 0)) {
    std::string_view in(lpMultiByteStr,
                        cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte));
    if (zel::IsAscii(in)) return DeliverAscii(in, lpWideCharStr, cchWideChar);
  }
  const ::CodePage* page = ResolvePage(CodePage);
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!MultiByteFlagsValid(*page, dwFlags)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // -1: the text is zero-terminated and the terminator is converted too.
  std::string_view in(lpMultiByteStr,
                      cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte));
  const bool strict = dwFlags & MB_ERR_INVALID_CHARS;
  std::u16string out;
  bool invalid = false;
  switch (page->engine) {
    case Engine::Utf8: Utf8ToUnicode(in, out, invalid); break;
    case Engine::Utf7: Utf7ToUnicode(in, out); break;
    case Engine::Symbol:
    case Engine::Icu:
      if (const SbcsTable* table = StateOf(*page).table) {
        out.resize(in.size());
        const bool glyphs = page->oem && (dwFlags & MB_USEGLYPHCHARS);
        for (size_t i = 0; i < in.size(); ++i) {
          BYTE b = static_cast<BYTE>(in[i]);
          invalid |= !table->defined[b];
          out[i] = glyphs && b > 0 && b < 0x20 ? kGlyphs[b] : glyphs && b == 0x7F ? u'\x2302' : table->toUnicode[b];
        }
      } else if (!IcuToUnicode(*page, in, strict, out, invalid) && !invalid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      break;
  }
  if (invalid && strict) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (dwFlags & MB_COMPOSITE) out = Decompose(out);
  return Deliver(out, lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // ASCII text goes into UTF-8 and every ANSI code page unchanged, without a default character.
  const bool ansi = CodePage == CP_ACP || CodePage == CP_THREAD_ACP;
  if ((ansi && (dwFlags & ~WC_NO_BEST_FIT_CHARS) == 0) ||
      (CodePage == CP_UTF8 && (dwFlags & ~WC_ERR_INVALID_CHARS) == 0 && !lpDefaultChar && !lpUsedDefaultChar)) {
    std::u16string_view in(lpWideCharStr, cchWideChar < 0 ? zel::WideLength(lpWideCharStr) + 1
                                                           : static_cast<size_t>(cchWideChar));
    if (zel::IsAscii(in)) {
      if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
      return DeliverAscii(in, lpMultiByteStr, cbMultiByte);
    }
  }
  const ::CodePage* page = ResolvePage(CodePage);
  if (!page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!WideFlagsValid(*page, dwFlags)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const bool unicodePage = page->engine == Engine::Utf7 || page->engine == Engine::Utf8;
  if (unicodePage && (lpDefaultChar || lpUsedDefaultChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  std::u16string_view in(lpWideCharStr, cchWideChar < 0 ? zel::WideLength(lpWideCharStr) + 1
                                                         : static_cast<size_t>(cchWideChar));
  std::u16string composed;
  if (dwFlags & WC_COMPOSITECHECK) {
    composed = Precompose(in, dwFlags);
    in = composed;
  }
  const bool strict = dwFlags & WC_ERR_INVALID_CHARS;
  const bool bestFit = !(dwFlags & WC_NO_BEST_FIT_CHARS);
  std::string out;
  bool invalid = false, usedDefault = false;
  switch (page->engine) {
    case Engine::Utf8: UnicodeToUtf8(in, out, invalid); break;
    case Engine::Utf7: UnicodeToUtf7(in, out); break;
    case Engine::Symbol:
    case Engine::Icu:
      if (const SbcsTable* table = StateOf(*page).table) {
        const std::vector<uint16_t>& map = bestFit ? table->bestFit : table->exact;
        BYTE fallback = lpDefaultChar ? static_cast<BYTE>(*lpDefaultChar) : table->defaultChar;
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
          uint16_t b = map[in[i]];
          if (b == kNone) {
            usedDefault = true;
            b = fallback;
          }
          out[i] = static_cast<char>(b);
        }
      } else {
        // A default character of a DBCS page may be a lead and a trail byte.
        std::string_view fallback = "?";
        if (lpDefaultChar) {
          bool lead = static_cast<BYTE>(lpDefaultChar[0]) >= 0x80 && lpDefaultChar[1] != 0;
          fallback = std::string_view(lpDefaultChar, lead ? 2 : 1);
        }
        if (!IcuFromUnicodeText(*page, in, bestFit, strict, fallback, out, usedDefault)) {
          SetLastError(strict ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
          return 0;
        }
      }
      break;
  }
  if (invalid && strict) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault;
  return Deliver(out, lpMultiByteStr, cbMultiByte);
}

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  const ::CodePage* page = FindPage(CodePage);
  return page && StateOf(*page).valid;
}
