// Conversions between the host's UTF-8 and the platform's UTF-16, and small helpers for
// wide text. Ill-formed input is replaced with U+FFFD rather than dropped.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zel {

// Unpaired surrogates become U+FFFD; *hadUnpaired (when given) tells whether any did.
std::string ToUtf8(std::u16string_view text, bool* hadUnpaired = nullptr);
// The same, appended to `out`.
void AppendUtf8(std::string& out, std::u16string_view text, bool* hadUnpaired = nullptr);
std::u16string ToUtf16(std::string_view utf8);

// Length of a zero-terminated wide string (a null pointer has length 0).
size_t WideLength(const char16_t* text);
// The same, looking at no more than `max` units (`max` when no terminator comes before).
size_t WideLength(const char16_t* text, size_t max);

// Windows-style case-insensitive comparison of wide text (upper-case mapping per code unit).
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
char16_t UpperCase(char16_t c);
// Whether every unit of the text is ASCII (below 0x80).
bool IsAscii(std::string_view text);
bool IsAscii(std::u16string_view text);

// UTF-8 text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);
// Standard base64 (RFC 4648, with '=' padding) of the bytes.
std::string Base64(std::span<const unsigned char> bytes);

}  // namespace zel
