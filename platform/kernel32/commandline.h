// A Windows command line split into its words as CommandLineToArgvW and the C runtime
// split it; CreateProcessW hands the words to the started program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The first word is the program's name: up to the closing quote when the line opens with
// one, else up to the first blank, backslashes taken as they are; a line that opens with a
// blank has an empty name. The words after it are separated by blanks (space, tab) outside
// quotes; quotes group and are dropped; 2n backslashes before a quote give n and the quote
// groups, 2n+1 give n and a literal quote, other backslashes are kept; inside quotes a
// doubled quote gives a literal quote and ends the quoted part. Blanks at the end give
// nothing. An empty line gives one empty word.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

}  // namespace zel
