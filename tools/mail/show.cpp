// The description of a message that zel-mail show prints: the message summary's fields,
// then the email object's charset, media types, parts, code pages, Received lines and body.
#include "show.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "Rfc822Msg.h"
#include "ZelEmail.h"
#include "tool.h"
#include "zel/text.h"

namespace zel::mail {

namespace {

// Whether bytes have the shape of UTF-8 (lead bytes and their continuation bytes).
bool LooksLikeUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = bytes[i];
    size_t extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 4;
    // The second test makes sure all continuation bytes lie inside the text; for the two bytes C3
    // A9, extra is 1 and 1 byte remains after the lead, so it passes.
    if (extra == 4 || extra > bytes.size() - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Byte texts of the message shown as UTF-8: as they are when they are UTF-8 (what is still
// ill-formed becomes U+FFFD), else each byte as the character of the same number (ISO 8859-1).
std::string BytesToUtf8(std::string_view bytes) {
  if (LooksLikeUtf8(bytes)) return zel::ToUtf8(zel::ToUtf16(bytes));
  std::u16string wide;
  // Every byte becomes the UTF-16 code unit of the same value, so 0xE9 becomes U+00E9 and then the
  // two UTF-8 bytes C3 A9.
  for (unsigned char c : bytes) wide += static_cast<char16_t>(c);
  return zel::ToUtf8(wide);
}

// Wide results of the email object: owned, freed here.
std::optional<std::string> TakeWide(LPWSTR text) {
  // A null result becomes a missing value, shown as null in JSON and "(none)" in text.
  if (text == nullptr) return std::nullopt;
  std::string utf8 = zel::ToUtf8(text);
  free(text);
  return utf8;
}

// Unlike TakeWide, this does not free the text; it is used only for the summary's getters.
std::optional<std::string> Wide(LPCWSTR text) {
  if (text == nullptr) return std::nullopt;
  return zel::ToUtf8(text);
}

std::string Lower(const char* name) {
  std::string s = name;
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which the C library does not accept.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string MediaTypeName(int type, int subtype) {
  return Lower(DwMediaType::TypeEnumName(type)) + "/" + Lower(DwMediaType::SubtypeEnumName(subtype));
}

struct Part {
  int type, subtype;
  std::string charset;
};

// Everything Describe gathers, in the order AsJson and AsText print it.
struct Description {
  std::string identity;
  bool zelProcessed = false;
  std::optional<std::string> fromAddresses, fromDisplayName, subject;
  std::string charset;
  // These defaults, along with an empty charset and zero parts, are what is printed when the
  // message gives no email object.
  int type = 1, subtype = 1;
  // This is taken from the email object even for a message that is not multipart; parts then stays
  // empty.
  int partCount = 0;
  std::vector<Part> parts;
  std::vector<DWORD> codePages;
  std::vector<std::string> received;
  std::optional<std::string> bodyText;
};

Description Describe(std::string_view message) {
  Description d;
  // The custom deleter calls Release on every return path and when an exception leaves this
  // function.
  std::unique_ptr<CRfc822Msg, void (*)(CRfc822Msg*)> summary(CRfc822Msg::Create(),
                                                             [](CRfc822Msg* s) { s->Release(); });
  if (!summary) throw std::bad_alloc();
  summary->SetMessage(message.data(), static_cast<DWORD>(message.size()));
  d.identity = BytesToUtf8(summary->GetMessageIdentity());
  d.zelProcessed = summary->IsZelProcessed();
  d.fromAddresses = Wide(summary->GetFromAddresses());
  d.fromDisplayName = Wide(summary->GetFromDisplayName());
  d.subject = Wide(summary->GetSubject());
  // The email object is not released here; it is used only while summary is still alive.
  CZelEmail* email = summary->GetEmail();
  if (email == nullptr) return d;  // an empty message: nothing was loaded

  d.charset = BytesToUtf8(email->GetCharset());
  d.type = email->GetContentType();
  d.subtype = email->GetContentSubtype();
  d.partCount = email->GetPartCount();
  if (email->IsMultipart()) {
    for (int i = 0; i < d.partCount; ++i) {
      char charset[ZEL_CHARSET_CCH];
      // This is an in/out size given in bytes, set to the whole buffer before each call.
      DWORD size = sizeof charset;
      email->GetPartCharset(i, charset, &size);
      d.parts.push_back({email->GetPartContentType(i), email->GetPartContentSubtype(i), BytesToUtf8(charset)});
    }
  }
  // There is always at least one slot: a partCount of 0 or 1 gives one, and 3 gives three.
  d.codePages.resize(d.partCount > 1 ? d.partCount : 1);
  // The vector then shrinks or grows to the number GetCodePages returns.
  d.codePages.resize(email->GetCodePages(d.codePages.data(), static_cast<DWORD>(d.codePages.size())));
  DWORD count = 0;
  // The array holds count lines; each line is copied and then freed, and the array itself is freed
  // last.
  if (LPSTR* lines = email->GetReceivedLines(&count)) {
    for (DWORD i = 0; i < count; ++i) {
      d.received.push_back(BytesToUtf8(lines[i]));
      free(lines[i]);
    }
    free(lines);
  }
  d.bodyText = TakeWide(email->GetBodyText());
  return d;
}

std::string Json(std::string_view text) { return tool::JsonString(text); }

// A missing value becomes the bare literal null.
std::string JsonOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : "null"; }

// The JSON is built by hand with two-space indentation and a fixed key order.
std::string AsJson(const Description& d) {
  std::string out = "{\n";
  out += "  \"identity\": " + Json(d.identity) + ",\n";
  out += "  \"zelProcessed\": " + std::string(d.zelProcessed ? "true" : "false") + ",\n";
  out += "  \"fromAddresses\": " + JsonOrNull(d.fromAddresses) + ",\n";
  out += "  \"fromDisplayName\": " + JsonOrNull(d.fromDisplayName) + ",\n";
  out += "  \"subject\": " + JsonOrNull(d.subject) + ",\n";
  out += "  \"charset\": " + Json(d.charset) + ",\n";
  out += "  \"contentType\": {\"type\": " + std::to_string(d.type) + ", \"subtype\": " + std::to_string(d.subtype) +
         ", \"name\": " + Json(MediaTypeName(d.type, d.subtype)) + "},\n";
  out += "  \"partCount\": " + std::to_string(d.partCount) + ",\n";
  out += "  \"parts\": [";
  for (size_t i = 0; i < d.parts.size(); ++i) {
    const Part& p = d.parts[i];
    // The first element follows the opening bracket on a new line, and every later one is preceded
    // by a comma.
    out += std::string(i ? ",\n    " : "\n    ") + "{\"type\": " + std::to_string(p.type) +
           ", \"subtype\": " + std::to_string(p.subtype) + ", \"name\": " + Json(MediaTypeName(p.type, p.subtype)) +
           ", \"charset\": " + Json(p.charset) + "}";
  }
  // An empty array stays on one line as "[]"; otherwise the closing bracket gets its own line.
  out += d.parts.empty() ? "],\n" : "\n  ],\n";
  out += "  \"codePages\": [";
  for (size_t i = 0; i < d.codePages.size(); ++i) out += (i ? ", " : "") + std::to_string(d.codePages[i]);
  out += "],\n  \"received\": [";
  for (size_t i = 0; i < d.received.size(); ++i) out += (i ? ",\n    " : "\n    ") + Json(d.received[i]);
  out += d.received.empty() ? "],\n" : "\n  ],\n";
  // bodyText is the last key, so it has no trailing comma.
  out += "  \"bodyText\": " + JsonOrNull(d.bodyText) + "\n}\n";
  return out;
}

std::string Or(const std::optional<std::string>& text) { return text ? *text : "(none)"; }

std::string AsText(const Description& d) {
  std::string out;
  // %-17s pads each label to 17 columns, so "identity:" gets 8 spaces; a longer label is not cut,
  // and the 32-byte buffer holds up to 31 characters.
  auto line = [&out](const char* label, const std::string& value) {
    char head[32];
    std::snprintf(head, sizeof head, "%-17s", label);
    out += head + value + "\n";
  };
  line("identity:", d.identity);
  line("zel processed:", d.zelProcessed ? "yes" : "no");
  line("from addresses:", Or(d.fromAddresses));
  line("from name:", Or(d.fromDisplayName));
  line("subject:", Or(d.subject));
  line("charset:", d.charset);
  line("content type:", MediaTypeName(d.type, d.subtype) + " (" + std::to_string(d.type) + "/" +
                            std::to_string(d.subtype) + ")");
  line("parts:", std::to_string(d.partCount));
  for (size_t i = 0; i < d.parts.size(); ++i) {
    const Part& p = d.parts[i];
    // Parts are numbered from 0 as "  0:", and the charset is left off when it is empty.
    line(("  " + std::to_string(i) + ":").c_str(), MediaTypeName(p.type, p.subtype) + " (" + std::to_string(p.type) +
                                                      "/" + std::to_string(p.subtype) + ")" +
                                                      (p.charset.empty() ? "" : " charset " + p.charset));
  }
  std::string pages;
  for (DWORD page : d.codePages) {
    if (!pages.empty()) pages += ' ';
    pages += std::to_string(page);
  }
  line("code pages:", pages);
  line("received lines:", std::to_string(d.received.size()));
  for (const std::string& r : d.received) line("  received:", r);
  out += "body text:";
  // The body starts on its own line and gets a final newline unless it is empty or already ends
  // with one; a missing body prints " (none)" after the label.
  out += d.bodyText ? "\n" + *d.bodyText + (d.bodyText->empty() || d.bodyText->back() == '\n' ? "" : "\n") : " (none)\n";
  return out;
}

}  // namespace

std::string Show(std::string_view message, bool json) {
  Description d = Describe(message);
  return json ? AsJson(d) : AsText(d);
}

}  // namespace zel::mail
