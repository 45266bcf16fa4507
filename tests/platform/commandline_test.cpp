// A command line split into words as Windows splits one: the program's name by its own
// rule, the arguments by the backslash and quote rules.
#include <string>
#include <vector>

#include "kernel32/commandline.h"
#include "testing.h"
#include "zel/text.h"

namespace {

std::string Joined(const std::vector<std::u16string>& words) {
  std::string text;
  for (const std::u16string& w : words) text += "[" + zel::ToUtf8(w) + "]";
  return text;
}

TEST(CommandLineTest, WordsFollowTheDocumentedRules) {
  const struct {
    std::u16string_view line;
    const char* words;
  } cases[] = {
      // The program's name: quoted up to the next quote, backslashes as they are.
      {uR"("C:\Program Files\a.exe" x)", R"([C:\Program Files\a.exe][x])"},
      {uR"(C:\dir\a.exe x)", R"([C:\dir\a.exe][x])"},
      {uR"("C:\dir\"x y)", R"([C:\dir\][x][y])"},
      {uR"(a\"b c)", R"([a\"b][c])"},
      {u" a b", "[][a][b]"},  // a line that opens with a blank has an empty name
      {u"", "[]"},
      {u"p  a\t b   ", "[p][a][b]"},
      // The arguments, the C runtime's table.
      {uR"(p "a b c" d e)", "[p][a b c][d][e]"},
      {uR"(p "ab\"c" "\\" d)", R"([p][ab"c][\][d])"},
      {uR"(p a\\\b d"e f"g h)", R"([p][a\\\b][de fg][h])"},
      {uR"(p a\\\"b c d)", R"([p][a\"b][c][d])"},
      {uR"(p a\\\\"b c" d e)", R"([p][a\\b c][d][e])"},
      {uR"(p a"b"" c d)", R"([p][ab"][c][d])"},  // a doubled quote inside quotes ends them
      {uR"(p "say ""hi""")", R"([p][say "hi"])"},
      {uR"(p "" "open)", "[p][][open]"},
      {uR"(p trailing\)", R"([p][trailing\])"},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(zel::SplitCommandLine(c.line)), c.words) << zel::ToUtf8(c.line);
}

}  // namespace
