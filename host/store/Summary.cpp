// Header reading for the store's listings: unfolded fields, the date, the flags.
#include "Summary.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "win/msoeapi.h"

namespace zel::store {
namespace {

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // Each byte is cast to unsigned char before tolower, since a negative char value would be
  // undefined there.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The header's lines without their line ends, up to the first empty line.
std::vector<std::string_view> HeaderLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Lines may end in CRLF or bare LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The blank line ends the header; text without one yields all its lines.
    if (line.empty()) break;
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return lines;
}

// The unfolded body of the first field of that name, if any.
std::optional<std::string> Field(const std::vector<std::string_view>& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The size check keeps line[name.size()] in range, and the colon must follow the name
    // directly, so "To" matches "to: x" but not "Top: y" or "To : x".
    if (line.size() <= name.size() || line[name.size()] != ':' || !StartsNoCase(line, name)) continue;
    std::string body(Trim(line.substr(name.size() + 1)));
    // Header lines are never empty, so [0] is in range; each continuation joins with one space, so
    // "Subject: a" then "  b" gives "a b".
    for (size_t j = i + 1; j < lines.size() && (lines[j][0] == ' ' || lines[j][0] == '\t'); ++j) {
      std::string_view more = Trim(lines[j]);
      if (!more.empty()) body += (body.empty() ? "" : " ") + std::string(more);
    }
    return body;
  }
  return std::nullopt;
}

bool HasAttachment(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Every line of the whole text is scanned, body included; 20 is the length of
    // "content-disposition:", and "inline" does not match.
    if (StartsNoCase(line, "content-disposition:") && StartsNoCase(Trim(line.substr(20)), "attachment")) return true;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

int MonthOf(std::string_view name) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (name.size() >= 3 && StartsNoCase(name, kMonths[i])) return i + 1;
  return 0;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before;
  // DaysFromCivil(1970,1,1) gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080
  // - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ',')) ++i;
    size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ',') ++i;
    if (i > b) words.push_back(s.substr(b, i - b));
  }
  return words;
}

bool Number(std::string_view s, int* value) {
  // At most nine digits, so the value stays below 2^31; on failure *value may hold a partial
  // number.
  if (s.empty() || s.size() > 9) return false;
  *value = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

// Minutes east of UTC of a zone word ("+0200", "GMT", "EST").
int ZoneMinutes(std::string_view zone) {
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
    int hhmm = 0;
    if (!Number(zone.substr(1), &hhmm)) return 0;
    // "+0530" gives 5 * 60 + 30 = 330, and "-0800" gives -480.
    int minutes = hhmm / 100 * 60 + hhmm % 100;
    return zone[0] == '-' ? -minutes : minutes;
  }
  static const std::pair<const char*, int> kNames[] = {{"EDT", -240}, {"EST", -300}, {"CDT", -300}, {"CST", -360},
                                                       {"MDT", -360}, {"MST", -420}, {"PDT", -420}, {"PST", -480}};
  for (const auto& [name, minutes] : kNames)
    if (zone.size() == 3 && StartsNoCase(zone, name)) return minutes;
  // Unknown names, GMT and UT among them, count as UTC.
  return 0;
}

}  // namespace

ULONGLONG ParseDate(std::string_view date) {
  std::vector<std::string_view> w = Words(date);
  size_t i = 0;
  if (i < w.size() && !w[i].empty() && std::isalpha(static_cast<unsigned char>(w[i][0]))) ++i;  // the weekday
  // A day, month, year and time must follow the weekday; with fewer words the date is 0.
  if (i + 3 >= w.size()) return 0;
  int day = 0, year = 0, month = MonthOf(w[i + 1]);
  if (!Number(w[i], &day) || !month || !Number(w[i + 2], &year) || day < 1 || day > 31) return 0;
  // A two-digit year 00 to 49 becomes 20xx and 50 to 99 becomes 19xx, so "99" is 1999 and "07" is
  // 2007.
  if (w[i + 2].size() <= 2) year += year < 50 ? 2000 : 1900;
  int hms[3] = {0, 0, 0};
  std::string_view time = w[i + 3];
  // Missing parts stay 0, so "10:30" has 0 seconds; an empty or non-digit part, as in "10::",
  // makes the date 0.
  for (int part = 0; part < 3 && !time.empty(); ++part) {
    size_t colon = time.find(':');
    if (!Number(time.substr(0, colon), &hms[part])) return 0;
    time = colon == std::string_view::npos ? std::string_view() : time.substr(colon + 1);
  }
  // Second 60 is allowed for a leap second.
  if (hms[0] > 23 || hms[1] > 59 || hms[2] > 60 || year < 1601 || year > 9999) return 0;
  int zone = i + 4 < w.size() ? ZoneMinutes(w[i + 4]) : 0;
  int64_t seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                    hms[0] * 3600 + hms[1] * 60 + hms[2] - zone * 60;
  constexpr int64_t kEpochDifference = 11644473600;  // 1601-01-01 to 1970-01-01, in seconds
  // Seconds since 1601 times 10^7 give the 100 ns ticks; a date before 1601 after the zone shift
  // gives 0.
  return seconds + kEpochDifference < 0 ? 0 : static_cast<ULONGLONG>(seconds + kEpochDifference) * 10000000ull;
}

std::string NormalSubject(std::string_view subject) {
  // The pass repeats until nothing is stripped, so "Re: Fwd: RE: x" gives "x"; "fw:" never matches
  // "fwd:" because 'd' is not ':'.
  for (bool stripped = true; stripped;) {
    subject = Trim(subject);
    stripped = false;
    for (std::string_view prefix : {"re:", "fw:", "fwd:"})
      if (StartsNoCase(subject, prefix)) {
        subject.remove_prefix(prefix.size());
        stripped = true;
      }
  }
  return std::string(subject);
}

Summary Summarize(std::string_view text) {
  Summary s;
  std::vector<std::string_view> lines = HeaderLines(text);
  s.subject = Field(lines, "Subject").value_or("");
  s.from = Field(lines, "From").value_or("");
  s.to = Field(lines, "To").value_or("");
  // A missing Date field parses as empty text and gives 0.
  s.sent = ParseDate(Field(lines, "Date").value_or(""));
  if (StartsNoCase(Field(lines, "Content-Type").value_or(""), "multipart/")) s.flags |= IMF_MULTIPART;
  if (HasAttachment(text)) s.flags |= IMF_ATTACHMENTS;
  int priority = 0;
  // Only the first character is read, so "1 (Highest)" is high and "5" is low; 3 or a non-digit
  // keeps the default of 3.
  if (auto x = Field(lines, "X-Priority"); x && !x->empty() && Number(x->substr(0, 1), &priority)) {
    if (priority <= 2) s.priority = IMSG_PRI_HIGH;
    if (priority >= 4) s.priority = IMSG_PRI_LOW;
  }
  return s;
}

}  // namespace zel::store
