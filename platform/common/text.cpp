// UTF-8 <-> UTF-16 for the platform's own use, and Windows-style case folding.
#include "zel/text.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <cstdint>
#include <type_traits>

namespace zel {

// Appends the UTF-8 form of UTF-16 text to out, which keeps its earlier contents. When given,
// hadUnpaired is cleared first and set only if some surrogate half had no partner.
void AppendUtf8(std::string& out, std::u16string_view text, bool* hadUnpaired) {
  if (hadUnpaired) *hadUnpaired = false;
  size_t i = 0;
  // ASCII runs, the usual content of names and paths, are copied without the decoder.
  while (i < text.size() && text[i] < 0x80) ++i;
  // The ASCII prefix is copied in one append, so later non-ASCII units still go through the loop
  // below.
  out.append(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i));
  for (; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one makes one code point; for example D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone or reversed surrogate becomes U+FFFD, written as three bytes (EF BF BD), so the
      // output stays valid UTF-8.
      c = 0xFFFD;
      if (hadUnpaired) *hadUnpaired = true;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Only a joined pair reaches this branch; 0x1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string ToUtf8(std::u16string_view text, bool* hadUnpaired) {
  std::string out;
  // Reserving one byte per unit is exact for ASCII text; longer output just grows the string.
  out.reserve(text.size());
  AppendUtf8(out, text, hadUnpaired);
  return out;
}

// Decodes UTF-8 to UTF-16. Every malformed sequence becomes one U+FFFD and decoding goes on after
// it, so the result is never shorter than the count of valid code points.
std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = utf8[i];
    uint32_t c;
    int extra;
    uint32_t min;
    if (b < 0x80) { c = b; extra = 0; min = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; min = 0x10000; }
    else { out += u'\uFFFD'; ++i; continue; }
    // On success the loop leaves j at extra + 1, the whole sequence length; on a missing or bad
    // continuation byte it stops early with j <= extra.
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= utf8.size() || (static_cast<unsigned char>(utf8[i + j]) & 0xC0) != 0x80) break;
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    }
    // Refused here: truncated sequences, overlong forms (C0 80 decodes to 0, below min 0x80),
    // values past U+10FFFF and encoded surrogates. Skipping j bytes drops the lead and the
    // continuation bytes already read; a stray byte that stopped the loop is decoded again on its
    // own.
    if (j <= static_cast<size_t>(extra) || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      i += j;
      continue;
    }
    i += j;
    // Code points above the BMP are split again into a surrogate pair.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// A null pointer counts as empty; otherwise the scan has no limit other than the terminator.
size_t WideLength(const char16_t* text) { return text ? WideLength(text, static_cast<size_t>(-1)) : 0; }

// Stops at max even if no terminator was found, so max bounds the read of a buffer that may lack
// one.
size_t WideLength(const char16_t* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n]) ++n;
  return n;
}

namespace {
// The unsigned cast keeps char bytes at or above 0x80 from reading as negative and passing the
// test.
template <class Ch>
bool AllAscii(std::basic_string_view<Ch> text) {
  for (Ch c : text)
    if (static_cast<std::make_unsigned_t<Ch>>(c) >= 0x80) return false;
  return true;
}
}  // namespace

bool IsAscii(std::string_view text) { return AllAscii(text); }
bool IsAscii(std::u16string_view text) { return AllAscii(text); }

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Upper-cases one UTF-16 unit with simple one-to-one mapping; ASCII is done inline without ICU.
char16_t UpperCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // A surrogate half has no case of its own, so it is returned as is.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 upper = u_toupper(c);
  // A mapping that lands outside the BMP cannot fit one unit, so the character is left unchanged.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Equal units are accepted without folding; strings of different length in UTF-16 units never
  // match, even if one folds to the other.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

// Standard base64 with '=' padding; the output length is always a multiple of four.
std::string Base64(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for every started group of three bytes, e.g. 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 0x3F];
  }
  // A tail of one byte gives two digits and "==", a tail of two gives three digits and "="; a tail
  // of zero writes nothing.
  if (size_t rest = bytes.size() - i) {
    uint32_t v = uint32_t{bytes[i]} << 16 | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kDigits[(v >> 18) & 0x3F];
    out += kDigits[(v >> 12) & 0x3F];
    out += rest == 2 ? kDigits[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

}  // namespace zel
