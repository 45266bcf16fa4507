// Both tokenizers: token types and texts, delimited tokens and their errors, and the token
// helpers (stripping delimiters, text between tokens).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "CharClass.h"
#include "DwTokenizer.h"

namespace {

// Copies by data() and length() instead of reading a C string, so the result keeps embedded NUL
// bytes and never depends on a terminator.
std::string Str(const DwString& s) { return std::string(s.data(), s.length()); }

// "type:text" for each token, space-separated.
template <class Tokenizer>
std::string Tokens(const char* text) {
  // The tokenizer already stands on its first token after construction, so the loop reads Type()
  // before any Next() and stops at eTkNull.
  Tokenizer tkzr{DwString(text)};
  std::string out;
  for (; tkzr.Type() != eTkNull; tkzr.Next()) {
    if (!out.empty()) out += ' ';
    // The type is printed as its integer value, so every expected string below depends on the
    // numbers of the token type enumeration; renumbering it changes all cases.
    out += std::to_string(tkzr.Type()) + ":" + Str(tkzr.Token());
  }
  return out;
}

TEST(CharClass, Table) {
  EXPECT_EQ(CharClass[0x00], DW_CC_CONTROL);
  EXPECT_EQ(CharClass['\t'], DW_CC_CONTROL | DW_CC_SPACE);
  EXPECT_EQ(CharClass['\r'], DW_CC_CONTROL | DW_CC_SPACE);
  EXPECT_EQ(CharClass[' '], DW_CC_SPACE);
  EXPECT_EQ(CharClass[0x7F], DW_CC_CONTROL);
  EXPECT_EQ(CharClass['.'], DW_CC_SPECIAL);
  EXPECT_EQ(CharClass['/'], DW_CC_TSPECIAL);
  EXPECT_EQ(CharClass['?'], DW_CC_TSPECIAL);
  EXPECT_EQ(CharClass['='], DW_CC_TSPECIAL);
  EXPECT_EQ(CharClass['@'], DW_CC_SPECIAL | DW_CC_TSPECIAL);
  EXPECT_EQ(CharClass['"'], DW_CC_SPECIAL | DW_CC_TSPECIAL);
  // Beyond the spot checks, the whole table is held to 13 special and 15 tspecial bytes, and every
  // byte from 0x80 up and every letter or digit must carry no class bit, which is why 8-bit text
  // stays inside atoms.
  int cSpecial = 0, cTspecial = 0;
  for (int i = 0; i < 256; ++i) {
    cSpecial += (CharClass[i] & DW_CC_SPECIAL) != 0;
    cTspecial += (CharClass[i] & DW_CC_TSPECIAL) != 0;
    if (i >= 0x80 || std::isalnum(i)) {
      EXPECT_EQ(CharClass[i], 0) << i;
    }
  }
  EXPECT_EQ(cSpecial, 13);
  EXPECT_EQ(cTspecial, 15);
}

// An unterminated quoted string, comment or domain literal gives one token of type -1 with empty
// text, and the loop ends right after it, so nothing past the error is tokenized.
TEST(Tokenizer, Rfc822) {
  struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"John.Doe@example.com", "2:John 1:. 2:Doe 1:@ 2:example 1:. 2:com"},
      {"\"Doe, John\" <jd@x>", "4:\"Doe, John\" 1:< 2:jd 1:@ 2:x 1:>"},
      {"a (nested (comment) \\) here) b", "2:a 3:(nested (comment) \\) here) 2:b"},
      {"\"esc\\\"aped\" [1.2.3.4]", "4:\"esc\\\"aped\" 5:[1.2.3.4]"},
      {"  \t\r\n x\x01y", "2:x 2:y"},  // control bytes separate atoms
      {"caf\xC3\xA9=x/y", "2:caf\xC3\xA9=x/y"},  // 8-bit bytes, '=' and '/' are text here
      {"a \"unterminated", "2:a -1:"},
      {"a (open (comment)", "2:a -1:"},
      {"[1.2.3", "-1:"},
      {"", ""},
  };
  for (auto c : cases) EXPECT_EQ(Tokens<DwRfc822Tokenizer>(c.text), c.tokens) << c.text;
}

// Unlike the RFC 822 cases, '.' stays inside a token here ("_Part.1") while '/', ';', '=' and '?'
// each become a one-byte token; comments are still recognized.
TEST(Tokenizer, Rfc1521) {
  struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"text/plain; charset=\"us-ascii\"", "7:text 6:/ 7:plain 6:; 7:charset 6:= 4:\"us-ascii\""},
      {"multipart/mixed;boundary=----=_Part.1", "7:multipart 6:/ 7:mixed 6:; 7:boundary 6:= 7:---- 6:= 7:_Part.1"},
      {"a(c)b", "7:a 3:(c) 7:b"},
      {"x?y", "7:x 6:? 7:y"},
  };
  for (auto c : cases) EXPECT_EQ(Tokens<DwRfc1521Tokenizer>(c.text), c.tokens) << c.text;
}

// StrippedToken drops the outer quotes, parentheses or brackets; DwTokenString then spans the
// source from the start of the token given to SetFirst to the end of the one given to SetLast.
TEST(Tokenizer, StripsDelimitersAndCollectsTokenText) {
  DwString text("\"quoted\" (comment) [literal] atom");
  DwRfc822Tokenizer tkzr(text);
  const char* stripped[] = {"quoted", "comment", "literal", "atom"};
  DwTokenString tokens(text);
  for (const char* want : stripped) {
    EXPECT_EQ(Str(tkzr.StrippedToken()), want);
    // SetFirst comes on the comment and SetLast on the later literal, so the span runs forward and
    // takes in the blank between them.
    if (tkzr.Type() == eTkComment) tokens.SetFirst(tkzr);
    if (tkzr.Type() == eTkDomainLiteral) tokens.SetLast(tkzr);
    tkzr.Next();
  }
  EXPECT_EQ(Str(tokens.Tokens()), "(comment) [literal]");
}

// In "a.b  c d" the bytes sit at a=0, '.'=1, b=2, two blanks at 3 and 4, c=5, blank=6, d=7.
TEST(TextCollector, SharesWhileAdjacentAndCopiesOtherwise) {
  DwString src("a.b  c d");
  DwTextCollector adjacent(src);
  adjacent.Add(0, 1);
  adjacent.Add(1, 1);
  adjacent.Add(2, 1);
  EXPECT_EQ(Str(adjacent.Result()), "a.b");
  EXPECT_TRUE(adjacent.Result().SharesBufferWith(src));

  DwTextCollector spaced(src);
  // AddSpaced puts one blank between pieces; for pieces at 5 and 7 that blank is the source byte
  // at 6, so the result is still the contiguous source range 5 to 8.
  spaced.AddSpaced(5, 1);
  spaced.AddSpaced(7, 1);
  EXPECT_EQ(Str(spaced.Result()), "c d");
  EXPECT_TRUE(spaced.Result().SharesBufferWith(src));
  spaced.AddSpaced(0, 3);  // not adjacent: copied
  EXPECT_EQ(Str(spaced.Result()), "c d a.b");
  EXPECT_FALSE(spaced.Result().SharesBufferWith(src));

  DwTextCollector twoSpaces(src);
  // The source has two blanks between these pieces but the result has one, so the result holds one
  // blank where the source has two.
  twoSpaces.AddSpaced(0, 3);
  twoSpaces.AddSpaced(5, 1);
  EXPECT_EQ(Str(twoSpaces.Result()), "a.b c");
}

}  // namespace
