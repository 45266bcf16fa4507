// What the add-in does to a message and hands on, reproduced through its own email object and
// message summary: the store's tagging and untagging edits, the bytes of a spam or not-spam
// report, and a message parsed and assembled back. Results are the whole message texts, NUL
// bytes included, as the add-in writes and sends them.
#pragma once

#include <string>
#include <string_view>

namespace zel::mail {

// The spam tag of a fresh installation.
inline constexpr char kDefaultTag[] = "[SPAM]";

std::string Roundtrip(std::string_view message);

// The identity text that the message summary keeps (at most 255 bytes; empty for none).
std::string Identity(std::string_view message);

// Marking as spam: the tag before the subject, then the "X-ZELTag" and "X-ZEL" fields (line
// breaks in the tag written as blanks); CZelEmail::TagAsSpam.
std::string Tag(std::string_view message, std::string_view tag);

// Taking the mark off: the subject from behind the tag (trimmed), and the header block's own
// "X-ZELTag" field cut out; "X-ZEL" stays; CZelEmail::UntagSpam. A message without an
// "X-ZELTag" field comes back as it was given.
std::string Untag(std::string_view message);

enum class ReportKind { kSpam, kNotSpam };

// What a report of that kind passes to the report library: the whole message for spam,
// the header block and "\r\n\r\n" for not spam, both as the message summary holds them.
std::string ReportBytes(std::string_view message, ReportKind kind);

}  // namespace zel::mail
