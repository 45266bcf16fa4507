// Splitting a command line into words.
#include "kernel32/commandline.h"

namespace zel {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// One word after the program's name, from `i` (not a blank) to the blank that ends it.
std::u16string NextWord(std::u16string_view line, size_t& i) {
  std::u16string word;
  bool quoted = false;
  // The word ends at a blank only outside quotes, so an unclosed quote runs the word to the end of
  // the line.
  while (i < line.size() && (quoted || !IsBlank(line[i]))) {
    char16_t c = line[i];
    if (c == u'\\') {
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      bool beforeQuote = i < line.size() && line[i] == u'"';
      // Backslashes are halved only when a quote follows: three backslashes then a quote give one
      // backslash here, and the odd one makes that quote literal below.
      word.append(beforeQuote ? slashes / 2 : slashes, u'\\');
      // With an even count the quote is left in place, so the next pass treats it as grouping.
      if (beforeQuote && slashes % 2) {
        word += u'"';
        ++i;
      }
    } else if (c == u'"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
        word += u'"';
        quoted = false;
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else {
      word += c;
      ++i;
    }
  }
  return word;
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  // The name slot exists up front, so an empty line still yields one empty word.
  std::vector<std::u16string> words(1);
  size_t i = 0;
  if (!line.empty() && line[0] == u'"') {
    size_t end = line.find(u'"', 1);
    if (end == std::u16string_view::npos) end = line.size();
    words[0] = line.substr(1, end - 1);
    // Skips the closing quote; with no closing quote, i is already at the end.
    i = end < line.size() ? end + 1 : end;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words[0] = line.substr(0, i);
  }
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    words.push_back(NextWord(line, i));
  }
  return words;
}

}  // namespace zel
