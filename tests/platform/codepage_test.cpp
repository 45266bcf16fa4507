// Code-page conversions: Windows' tables per page family, UTF-8 and UTF-7, the size and
// error rules of MultiByteToWideChar/WideCharToMultiByte, best fit, and the machine's
// code pages and locale.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing.h"
#include "win/windows.h"

namespace {

using zel::testing::WriteFile;

// Converts with a counting call first, as callers do; the two calls must agree.
std::u16string Wide(UINT cp, std::string_view bytes, DWORD flags = 0) {
  // A null buffer with size 0 only counts the UTF-16 units needed. n is 0 when the call fails, and
  // then out stays empty.
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  // A second call with size 0 would only count again, so it runs only when there is something to
  // write. Its result must equal n, which checks that the counting and converting calls agree.
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

// Mirrors Wide in the other direction. defaultChar and usedDefault go to both calls, so
// usedDefault ends with the value the writing call left when n is above 0.
std::string Bytes(UINT cp, std::u16string_view text, DWORD flags = 0, BOOL* usedDefault = nullptr,
                  const char* defaultChar = nullptr) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                              usedDefault);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                                  usedDefault),
              n);
  }
  return out;
}

// One code page with a byte string and the UTF-16 text it must give. std::string keeps every byte
// as written, including high bytes and NULs.
struct Case {
  UINT cp;
  std::string bytes;
  std::u16string text;
};

// Only one-to-one mappings belong here, because every case is checked both ways and must come back
// exactly.
TEST(CodePage, TablesOfEachFamilyConvertBothWays) {
  const Case cases[] = {
      // Windows' single-byte pages, including the bytes 1252 maps to C1 controls.
      {1252, "\x80\x81\x8D\x8F\x90\x9D\xE9\xFF", u"\u20AC\u0081\u008D\u008F\u0090\u009D\u00E9\u00FF"},
      {1250, "\x8A\xB9\xF8", u"\u0160\u0105\u0159"},
      {1251, "\xC0\xFF\x88", u"\u0410\u044F\u20AC"},
      {1253, "\xC1\xE1", u"\u0391\u03B1"},
      {1254, "\xD0\xFD", u"\u011E\u0131"},
      {1255, "\xE0\xFA", u"\u05D0\u05EA"},
      {1256, "\xC7\x81", u"\u0627\u067E"},
      {1257, "\xC0\xE6", u"\u0104\u0119"},
      {1258, "\xCC\xDE", u"\u0300\u0303"},
      {874, "\xA1\xDB", u"\u0E01\uF8C1"},
      // OEM pages.
      {437, "\x82\xB0\xE1", u"\u00E9\u2591\u00DF"},
      {850, "\x9B\xD5", u"\u00F8\u0131"},
      {852, "\xA5\xAA", u"\u0105\u00AC"},
      {866, "\x80\xEF", u"\u0410\u044F"},
      {737, "\x80", u"\u0391"},
      // ISO 8859, KOI8, Macintosh.
      {28591, "\x80\xE9", u"\u0080\u00E9"},
      {28592, "\xB1", u"\u0105"},
      {28595, "\xB0", u"\u0410"},
      {28597, "\xE1", u"\u03B1"},
      {28605, "\xA4", u"\u20AC"},
      {20866, "\xC1\xE1", u"\u0430\u0410"},
      {21866, "\xA4", u"\u0454"},
      {10000, "\x8E\xA5", u"\u00E9\u2022"},
      // Double-byte pages, with single bytes Windows adds to them.
      {932, "\x82\xA0\x93\xFA\x96\x7B\xB1\x5C", u"\u3042\u65E5\u672C\uFF71\\"},
      {932, "\x87\x40\xFA\x40\x80\xA0\xFD", u"\u2460\u2170\u0080\uF8F0\uF8F1"},
      {936, "\xC4\xE3\xBA\xC3\x80", u"\u4F60\u597D\u20AC"},
      {949, "\xC7\xD1\x81\x41", u"\uD55C\uAC02"},
      {950, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
      // Multibyte and stateful pages.
      {54936, "\x81\x30\x81\x30\x90\x30\x81\x30", u"\u0080\U00010000"},
      {50220, "a\x1B$B$\"\x1B(Bb", u"a\u3042b"},
      {51932, "\xA4\xA2", u"\u3042"},
      {51949, "\xC7\xD1", u"\uD55C"},
      {52936, "~{VP~}", u"\u4E2D"},
      // Symbol: bytes from 0x20 up are in the private use area.
      {42, "\x1F\x41", u"\u001F\uF041"},
      // UTF-8 with a four-byte sequence.
      {CP_UTF8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
  };
  // The message names the page, since some pages, such as 932, appear in more than one case.
  for (const Case& c : cases) {
    EXPECT_EQ(Wide(c.cp, c.bytes), c.text) << "code page " << c.cp;
    EXPECT_EQ(Bytes(c.cp, c.text), c.bytes) << "code page " << c.cp;
  }
}

// These cases are only read: writing the text back would not give the same bytes.
TEST(CodePage, MappingsThatAreOneWay) {
  // 20127 drops the high bit of bytes it lacks.
  EXPECT_EQ(Wide(20127, "\xE9\x41"), u"iA");
  // 932's invalid lead byte and an unassigned pair become Windows' default U+30FB.
  EXPECT_EQ(Wide(932, "a\x81"), u"a\u30FB");
  // 0x85 0x40 is a lead and trail pair, and the pair gives a single U+30FB, not one for each byte.
  EXPECT_EQ(Wide(932, "\x85\x40"), u"\u30FB");
}

TEST(CodePage, Utf8MalformedInput) {
  // The count of U+FFFD differs by case. A truncated sequence gives one, but C0 AF gives two
  // because C0 never starts a valid sequence, and each byte of the encoded surrogate is replaced.
  const Case cases[] = {
      {CP_UTF8, "a\x80" "b", u"a\uFFFDb"},
      {CP_UTF8, "\xE2\x82", u"\uFFFD"},                     // truncated: one replacement
      {CP_UTF8, "\xE2\x28\xA1", u"\uFFFD(\uFFFD"},          // bad continuation
      {CP_UTF8, "\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong
      {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // surrogate
      {CP_UTF8, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {CP_UTF8, "\xF0\x9F\x98", u"\uFFFD"},
  };
  // On failure the message shows the raw input bytes.
  for (const Case& c : cases) EXPECT_EQ(Wide(c.cp, c.bytes), c.text) << c.bytes;

  SetLastError(0);
  // With MB_ERR_INVALID_CHARS, the counting call itself fails, so bad input is found before any
  // buffer is sized.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // A valid four-byte sequence counts as 2 units: one surrogate pair.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xF0\x9F\x98\x80", 4, nullptr, 0), 2);

  // An unpaired surrogate: U+FFFD, or a failure with WC_ERR_INVALID_CHARS.
  EXPECT_EQ(Bytes(CP_UTF8, u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
  // The length 1 is passed explicitly, so the terminator of the array is not converted.
  const char16_t lone[] = u"\xDC00";
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, Utf7) {
  // Each case round-trips. "1 +- 1" shows that a literal '+' is written as "+-".
  const Case both[] = {
      {CP_UTF7, "A+ImIDkQ.", u"A\u2262\u0391."},
      {CP_UTF7, "Hi Mom -+Jjo--", u"Hi Mom -\u263A-"},
      {CP_UTF7, "+ZeVnLIqe-a", u"\u65E5\u672C\u8A9Ea"},
      {CP_UTF7, "1 +- 1", u"1 + 1"},
  };
  for (const Case& c : both) {
    EXPECT_EQ(Wide(c.cp, c.bytes), c.text) << c.bytes;
    EXPECT_EQ(Bytes(c.cp, c.text), c.bytes) << c.bytes;
  }
  // Reading: the '-' after a run is absorbed, left-over bits dropped, a lone '+' vanishes.
  EXPECT_EQ(Wide(CP_UTF7, "+AGEAYgBj-x"), u"abcx");
  // In "AGE", A=0, G=6 and E=4 give 18 bits. The first 16 bits, 0x0061, make 'a' and the 2 left
  // over are dropped. '.' ends the run and is kept, because only '-' is absorbed.
  EXPECT_EQ(Wide(CP_UTF7, "+AGE."), u"a.");
  // '+' followed by a character outside base64 opens an empty run that leaves nothing, and '!' is
  // kept.
  EXPECT_EQ(Wide(CP_UTF7, "a+!"), u"a!");
  // Writing: characters outside RFC 2152's direct set go in base64 and come back.
  std::u16string mixed = u"x!y@\U0001F600~\\z";
  // Only decode(encode) is compared, because the exact bytes written for the mixed text are not
  // fixed by the test.
  EXPECT_EQ(Wide(CP_UTF7, Bytes(CP_UTF7, mixed)), mixed);
}

TEST(CodePage, BestFitAndDefaultCharacter) {
  // used starts TRUE, so the FALSE that follows proves the call cleared it.
  BOOL used = TRUE;
  // Best fit is on by default: letters with marks lose them, full-width forms narrow.
  EXPECT_EQ(Bytes(1252, u"\u0100\u0107\uFF21\u212B", 0, &used), "AcA\xC5");
  EXPECT_FALSE(used);
  // With best fit off, the first three have no exact byte and become '?'. U+00E9 still has its own
  // byte 0xE9.
  EXPECT_EQ(Bytes(1252, u"\u0100\u0107\uFF21\u00E9", WC_NO_BEST_FIT_CHARS, &used), "???\xE9");
  EXPECT_TRUE(used);
  EXPECT_EQ(Bytes(20127, u"caf\u00E9"), "cafe");
  // One default character per UTF-16 unit, the caller's if given.
  EXPECT_EQ(Bytes(1252, u"a\U0001F600\u0416", 0, &used, "*"), "a***");
  EXPECT_TRUE(used);
  EXPECT_EQ(Bytes(1251, u"\u4E2D", 0, &used), "?");
  // 932 has U+0416 as 0x84 0x47 and U+4E2D as 0x92 0x86. The surrogate pair gives two '?'.
  EXPECT_EQ(Bytes(932, u"\u0416\u4E2D\U0001F600", 0, &used), "\x84\x47\x92\x86??");
  EXPECT_TRUE(used);
  EXPECT_EQ(Bytes(932, u"\u00A2", WC_NO_BEST_FIT_CHARS, &used), "?");
  // Page 37's default character is the byte 0x6F, not ASCII 0x3F.
  EXPECT_EQ(Bytes(37, u"\u4E2D"), "\x6F");  // EBCDIC's question mark
}

TEST(CodePage, CompositeFlags) {
  // MB_COMPOSITE splits 0xE9 into 'e' plus the combining acute U+0301. MB_PRECOMPOSED keeps one
  // unit.
  EXPECT_EQ(Wide(1252, "\xE9", MB_COMPOSITE), u"e\u0301");
  EXPECT_EQ(Wide(1252, "\xE9", MB_PRECOMPOSED), u"\u00E9");
  // MB_USEGLYPHCHARS maps control bytes to glyph characters. Without it, 0x01 stays U+0001, as the
  // next line checks.
  EXPECT_EQ(Wide(437, "\x01\x41\x7F", MB_USEGLYPHCHARS), u"\u263AA\u2302");
  EXPECT_EQ(Wide(437, "\x01"), u"\u0001");
  // WC_COMPOSITECHECK first joins e and U+0301 into U+00E9, which 1252 has as 0xE9.
  EXPECT_EQ(Bytes(1252, u"e\u0301", WC_COMPOSITECHECK), "\xE9");
  // q with an acute has no precomposed form. WC_DISCARDNS drops the mark, while WC_DEFAULTCHAR on
  // the next line replaces the pair with one '?'.
  EXPECT_EQ(Bytes(1252, u"q\u0301x", WC_COMPOSITECHECK | WC_DISCARDNS), "qx");
  EXPECT_EQ(Bytes(1252, u"q\u0301x", WC_COMPOSITECHECK | WC_DEFAULTCHAR), "?x");
}

TEST(CodePage, SizesAndTerminators) {
  char16_t wide[8];
  // -1: zero-terminated, the terminator converted and counted.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab\xE9", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab\xE9", -1, wide, 8), 4);
  // The terminator was written, so the u16string stops at it.
  EXPECT_EQ(std::u16string(wide), u"ab\u00E9");
  // An explicit length converts exactly that many bytes, without a terminator.
  wide[2] = u'#';
  // Length 2 converts only "ab" and writes no terminator, so wide[2] keeps its '#'.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, wide, 8), 2);
  EXPECT_EQ(wide[2], u'#');
  // Too small: 0 and ERROR_INSUFFICIENT_BUFFER.
  SetLastError(0);
  // Four units are needed with the terminator, and only 3 fit.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char bytes[8];
  // The euro sign is 3 UTF-8 bytes, plus the terminator, 4.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, bytes, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(bytes, "\xE2\x82\xAC");
  SetLastError(0);
  // Room for 3 bytes, but 4 are needed.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, bytes, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Each hiragana is a double-byte pair in 932, giving 2 × 2 = 4 with no terminator, because the
  // length is explicit.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u3042\u3044", 2, nullptr, 0, nullptr, nullptr), 4);
}

TEST(CodePage, ArgumentErrors) {
  char16_t wide[8];
  char bytes[8];
  BOOL used = FALSE;
  // std::function holds lambdas that capture the buffers and used by reference.
  struct {
    const char* what;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"null input", [&] { return MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"empty input", [&] { return MultiByteToWideChar(1252, 0, "abc", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"null output", [&] { return MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 8); }, ERROR_INVALID_PARAMETER},
      {"same buffer", [&] { return MultiByteToWideChar(1252, 0, reinterpret_cast<char*>(wide), 3, wide, 8); },
       ERROR_INVALID_PARAMETER},
      {"unknown page", [&] { return MultiByteToWideChar(12345, 0, "abc", 3, wide, 8); }, ERROR_INVALID_PARAMETER},
      {"utf-8 precomposed", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"utf-7 invalid chars", [&] { return MultiByteToWideChar(CP_UTF7, MB_ERR_INVALID_CHARS, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"iso-2022 flags", [&] { return MultiByteToWideChar(50220, MB_ERR_INVALID_CHARS, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"hz flags", [&] { return MultiByteToWideChar(52936, MB_PRECOMPOSED, "abc", 3, wide, 8); }, ERROR_INVALID_FLAGS},
      {"symbol flags", [&] { return MultiByteToWideChar(CP_SYMBOL, MB_PRECOMPOSED, "abc", 3, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"both compositions", [&] { return MultiByteToWideChar(1252, MB_PRECOMPOSED | MB_COMPOSITE, "a", 1, wide, 8); },
       ERROR_INVALID_FLAGS},
      {"unknown flag", [&] { return MultiByteToWideChar(1252, 0x100, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {"dbcs invalid", [&] { return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x81", 2, wide, 8); },
       ERROR_NO_UNICODE_TRANSLATION},
      {"wide null input", [&] { return WideCharToMultiByte(1252, 0, nullptr, 3, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"wide empty input", [&] { return WideCharToMultiByte(1252, 0, u"a", 0, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"wide unknown page", [&] { return WideCharToMultiByte(4, 0, u"a", 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 8, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"utf-7 used default", [&] { return WideCharToMultiByte(CP_UTF7, 0, u"a", 1, bytes, 8, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"utf-8 best fit",
       [&] { return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"a", 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {"ansi invalid chars",
       [&] { return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, bytes, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  // Clearing the error first means a stale value from an earlier case cannot pass the check.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The pages that take MB_ERR_INVALID_CHARS alone.
  EXPECT_EQ(MultiByteToWideChar(54936, MB_ERR_INVALID_CHARS, "abc", 3, wide, 8), 3);
  EXPECT_EQ(WideCharToMultiByte(54936, WC_ERR_INVALID_CHARS, u"abc", 3, bytes, 8, nullptr, nullptr), 3);
}

// Four threads run 300 rounds each, and (t + i) parity alternates 932 and 1255, so both pages are
// in use at once.
TEST(CodePage, ThreadsConvertAtTheSameTime) {
  // Each thread converts with its own ICU converters; the shared tables are built once.
  std::vector<std::thread> threads;
  // Atomic because every thread adds to it.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        UINT cp = (t + i) % 2 ? 932 : 1255;
        std::string bytes = cp == 932 ? "\x93\xFA\x96\x7B" : "\xE0\xFA";
        std::u16string text = cp == 932 ? u"\u65E5\u672C" : u"\u05D0\u05EA";
        // Each bool adds 1 for a round in which either direction came out wrong.
        wrong += Wide(cp, bytes) != text || Bytes(cp, text) != bytes;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(CodePage, ValidPages) {
  for (UINT cp : {437u, 850u, 874u, 932u, 936u, 949u, 950u, 1250u, 1252u, 1258u, 10000u, 20127u, 20866u, 21866u,
                  28591u, 28599u, 28603u, 28605u, 50220u, 51932u, 51949u, 52936u, 54936u, 65000u, 65001u})
    EXPECT_TRUE(IsValidCodePage(cp)) << cp;
  // 1259 lies just past 1258, and 65002 just past 65001.
  for (UINT cp : {0u, 1u, 3u, 1259u, 12345u, 65002u}) EXPECT_FALSE(IsValidCodePage(cp)) << cp;
}

// PrefixTest supplies hostPath, where machine.ini is written.
class MachineCodePages : public zel::testing::PrefixTest {};

TEST_F(MachineCodePages, FollowTheMachineConfiguration) {
  // These are the values before this test writes machine.ini.
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(GetUserDefaultLCID(), 1033u);
  EXPECT_EQ(Wide(CP_ACP, "\xC0"), u"\u00C0");

  // The calls that follow read the new file at once, without a restart.
  WriteFile(hostPath("machine.ini"), "[Machine]\r\nACP=1251\r\nOEMCP=866\r\nLCID=1049\r\n");
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(GetOEMCP(), 866u);
  EXPECT_EQ(GetThreadLocale(), 1049u);
  EXPECT_EQ(GetSystemDefaultLCID(), 1049u);
  // 0xC0 is U+0410 in 1251, where 1252 gave U+00C0 above.
  EXPECT_EQ(Wide(CP_ACP, "\xC0"), u"\u0410");
  EXPECT_EQ(Wide(CP_THREAD_ACP, "\xC0"), u"\u0410");
  // CP_OEMCP now follows OEMCP=866, in which 0x80 is U+0410.
  EXPECT_EQ(Wide(CP_OEMCP, "\x80"), u"\u0410");
  // U+044F is 0xFF in 1251.
  EXPECT_EQ(Bytes(CP_ACP, u"\u044F"), "\xFF");

  WCHAR text[8];
  // "1251" is 4 characters plus the terminator, 5.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, 8), 5);
  EXPECT_EQ(std::u16string(text), u"1251");

  // Only a page that Windows runs with as its ANSI code page is taken; others give 1252.
  for (const char* acp : {"437", "65001", "1200", "junk"}) {
    // Each value rewrites the file with an ACP line only.
    WriteFile(hostPath("machine.ini"), std::string("[Machine]\r\nACP=") + acp + "\r\n");
    // 437, 65001, 1200 and a non-number all fall back to 1252.
    EXPECT_EQ(GetACP(), 1252u) << acp;
  }
}

TEST(Locale, DefaultCodePagesOfLocales) {
  struct {
    LCID lcid;
    const char* ansi;
    const char* oem;
  } cases[] = {
      {1033, "1252", "437"}, {1049, "1251", "866"}, {1041, "932", "932"},   {2052, "936", "936"},
      {1042, "949", "949"},  {1028, "950", "950"},  {1029, "1250", "852"},  {1032, "1253", "737"},
      {1055, "1254", "857"}, {1037, "1255", "862"}, {1025, "1256", "720"},  {1054, "874", "874"},
      {1066, "1258", "1258"}, {1031, "1252", "850"}, {0x0009, "1252", "437"},  // English, neutral sublanguage
  };
  for (const auto& c : cases) {
    char text[8];
    // The count includes the terminator, so it is the string's length plus 1.
    EXPECT_EQ(GetLocaleInfoA(c.lcid, LOCALE_IDEFAULTANSICODEPAGE, text, 8), static_cast<int>(strlen(c.ansi)) + 1);
    EXPECT_STREQ(text, c.ansi) << c.lcid;
    EXPECT_EQ(GetLocaleInfoA(c.lcid, LOCALE_IDEFAULTCODEPAGE, text, 8), static_cast<int>(strlen(c.oem)) + 1);
    EXPECT_STREQ(text, c.oem) << c.lcid;
  }

  // As a number: a DWORD in the buffer, the size in the buffer's units.
  DWORD number = 0;
  // With LOCALE_RETURN_NUMBER, the W call measures the buffer in WCHARs: 4 bytes / 2 = 2, and it
  // returns 2.
  EXPECT_EQ(GetLocaleInfoW(1041, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&number), sizeof number / sizeof(WCHAR)),
            2);
  EXPECT_EQ(number, 932u);
  // The A call counts bytes, so the same DWORD is 4.
  EXPECT_EQ(GetLocaleInfoA(1049, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&number),
                           sizeof number),
            4);
  EXPECT_EQ(number, 866u);

  // Sizes and errors.
  WCHAR small[2];
  // A null buffer of size 0 returns the size needed, 5 with the terminator.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_IDEFAULTANSICODEPAGE, nullptr, 0), 5);
  SetLastError(0);
  // Two WCHARs cannot hold the 5 needed.
  EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_IDEFAULTANSICODEPAGE, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // 0x1234 is not a known locale, so this is a parameter error.
  EXPECT_EQ(GetLocaleInfoW(0x1234, LOCALE_IDEFAULTANSICODEPAGE, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // An unknown information type is a flags error, not a parameter error.
  EXPECT_EQ(GetLocaleInfoW(1033, 0x7777, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

}  // namespace
