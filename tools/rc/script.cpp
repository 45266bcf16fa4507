// The resource script's lexer and parser (the syntax is described in script.h).
#include "script.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zel/text.h"

namespace zel::rc {
namespace {

namespace fs = std::filesystem;

using Defines = std::map<std::string, uint32_t>;

// Names every script can use without a #define. The Parser copies this map into its own, so a
// script's #define of the same name replaces the value for that script only.
const Defines kPredefined = {
    {"VS_VERSION_INFO", 1},         {"VS_FFI_FILEFLAGSMASK", 0x3F}, {"VS_FF_DEBUG", 0x1},
    {"VS_FF_PRERELEASE", 0x2},      {"VS_FF_PATCHED", 0x4},         {"VS_FF_PRIVATEBUILD", 0x8},
    {"VS_FF_INFOINFERRED", 0x10},   {"VS_FF_SPECIALBUILD", 0x20},   {"VOS_UNKNOWN", 0},
    {"VOS_NT", 0x40000},            {"VOS__WINDOWS32", 0x4},        {"VOS_NT_WINDOWS32", 0x40004},
    {"VFT_UNKNOWN", 0},             {"VFT_APP", 1},                 {"VFT_DLL", 2},
    {"VFT2_UNKNOWN", 0},
};

// Memory options that old scripts put after a resource type; they mean nothing here.
bool IsMemoryOption(const std::string& word) {
  // Matching is exact and case-sensitive. A lower-case "discardable" is not skipped; it reaches
  // the parser as an ordinary word.
  for (const char* option : {"DISCARDABLE", "PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "PURE", "IMPURE"})
    if (word == option) return true;
  return false;
}

// Reads the whole file as raw bytes. A leading UTF-8 byte order mark is removed so that it is not
// lexed as the first token.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptError{path + ": cannot be read"};
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

// A number as scripts and headers write it: decimal or 0x hexadecimal, with an optional
// L or U suffix, possibly in parentheses.
std::optional<uint32_t> ParseNumber(std::string text) {
  // Only one pair of parentheses is removed. "(0x10)" becomes "0x10", while "((1))" keeps its
  // inner pair and then fails on '('.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
  // Suffix letters are stripped in any number and order, so "10UL" and "10lu" both give 10. A text
  // made only of suffix letters becomes empty and is rejected.
  while (!text.empty() && (text.back() == 'L' || text.back() == 'l' || text.back() == 'U' || text.back() == 'u'))
    text.pop_back();
  if (text.empty()) return std::nullopt;
  // "0x" alone is not taken as hex, because the size must exceed 2. It then fails as a decimal
  // number on the 'x'.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return std::nullopt;
  // The value is kept in 64 bits and checked after every digit, so it cannot wrap: "4294967295" is
  // accepted and "4294967296" returns nullopt.
  uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && std::isxdigit(static_cast<unsigned char>(c)))
      d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    else
      return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Line records where the token started; every parse error is reported at that line.
struct Token {
  enum Kind { Number, String, Word, Punct, End } kind = End;
  std::string text;  // a word, or the punctuation character
  std::string bytes;  // a string's UTF-8 value
  uint32_t number = 0;
  int line = 0;
};

// The lexer shares the defines map and the input list with its Parser. Directives are run while
// whitespace is skipped, so with one token of lookahead a #define takes effect when the token
// after it is peeked.
class Lexer {
 public:
  // Initialising text_ from path_ depends on path_ being declared before text_, because the
  // parameter has already been moved from. ReadText throws ScriptError if the file cannot be read.
  Lexer(std::string path, Defines& defines, std::vector<std::string>& inputs)
      : path_(std::move(path)), text_(ReadText(path_)), defines_(defines), inputs_(inputs) {
    // The script is recorded before any header or bitmap file, which puts it first in the inputs
    // list.
    inputs_.push_back(path_);
  }

  const std::string& path() const { return path_; }

  [[noreturn]] void Fail(int line, const std::string& message) const {
    throw ScriptError{path_ + ":" + std::to_string(line) + ": " + message};
  }

  // The token is read once and cached until Next consumes it, so repeated Peek calls do not
  // advance the position.
  const Token& Peek() {
    if (!peeked_) {
      next_ = Read();
      peeked_ = true;
    }
    return next_;
  }

  // next_ still holds the returned token, but clearing peeked_ makes the next Peek read a new one.
  Token Next() {
    Peek();
    peeked_ = false;
    return next_;
  }

 private:
  // Any position past the end reads as '\0'. This lets lookahead such as At(pos_ + 1) skip bounds
  // checks, and Read treats it as the end of input.
  char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  // A '#' counts as a directive only while lineStart_ holds. Newlines set lineStart_ and Read
  // clears it, so a '#' after a token on the same line is an error.
  void SkipSpaceAndComments() {
    for (;;) {
      char c = At(pos_);
      if (c == '\n') {
        ++line_;
        ++pos_;
        lineStart_ = true;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && At(pos_ + 1) == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && At(pos_ + 1) == '*') {
        size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string::npos) Fail(line_, "unterminated comment");
        for (size_t i = pos_; i < end; ++i)
          if (text_[i] == '\n') ++line_;
        pos_ = end + 2;
      } else if (c == '#' && lineStart_) {
        Directive();
      } else {
        return;
      }
    }
  }

  // Takes the rest of the line and leaves pos_ on its newline, so the skip loop counts that line
  // and sets lineStart_ again. Only the first three words are read: "#define A 1 | 2" defines A as
  // 1.
  void Directive() {
    size_t end = text_.find('\n', pos_);
    std::string line = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
    pos_ = end == std::string::npos ? text_.size() : end;
    std::istringstream words(line);
    std::string directive, name, value;
    words >> directive >> name >> value;
    if (directive == "#define") {
      if (name.empty() || value.empty()) Fail(line_, "#define needs a name and a number");
      auto number = ParseNumber(value);
      if (!number) Fail(line_, "#define " + name + ": not a number: " + value);
      defines_[name] = *number;
    } else if (directive == "#include") {
      // Angle-bracket includes are dropped without opening any file.
      if (name.size() >= 2 && name.front() == '<') return;  // system headers: nothing of ours
      if (name.size() < 2 || name.front() != '"' || name.back() != '"') Fail(line_, "#include needs \"file\"");
      // The header is resolved against the script's directory. Because >> stops at a space, a
      // quoted name containing a space fails the check above.
      std::string header = (fs::path(path_).parent_path() / name.substr(1, name.size() - 2)).string();
      IncludeDefines(header);
    } else {
      Fail(line_, "unsupported directive " + directive);
    }
  }

  // Only the #define lines of a header count; C declarations beside them are skipped.
  void IncludeDefines(const std::string& header) {
    // A missing header throws with the header's own path. The header is recorded as an input only
    // once it has been read.
    std::istringstream lines(ReadText(header));
    inputs_.push_back(header);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string directive, name, value;
      words >> directive >> name >> value;
      if (directive != "#define" || name.empty() || value.empty()) continue;
      // A header value that is not a number is skipped silently, and #include lines inside headers
      // are not followed.
      if (auto number = ParseNumber(value)) defines_[name] = *number;
    }
  }

  Token Read() {
    SkipSpaceAndComments();
    lineStart_ = false;
    Token token;
    token.line = line_;
    char c = At(pos_);
    // The '\0' from At at the end gives a Token whose default kind is End.
    if (c == '\0') return token;
    // An L directly before a quote is dropped, so L"x" lexes like "x". An L standing alone is an
    // ordinary word.
    if (c == 'L' && At(pos_ + 1) == '"') c = At(++pos_);
    if (c == '"') return ReadString(token);
    if (c == ',' || c == '{' || c == '}' || c == '|') {
      token.kind = Token::Punct;
      token.text = std::string(1, c);
      ++pos_;
      return token;
    }
    // Numbers and words share one scan. A run starting with a digit must parse as a whole number,
    // so "12abc" fails instead of splitting into two tokens.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (std::isalnum(static_cast<unsigned char>(At(pos_))) || At(pos_) == '_') ++pos_;
      token.text = text_.substr(start, pos_ - start);
      if (std::isdigit(static_cast<unsigned char>(c))) {
        auto number = ParseNumber(token.text);
        if (!number) Fail(line_, "not a number: " + token.text);
        token.kind = Token::Number;
        token.number = *number;
      } else if (token.text == "BEGIN" || token.text == "END") {
        // BEGIN and END become the same punctuation as braces, so the parser only ever checks for
        // '{' and '}'.
        token.kind = Token::Punct;
        token.text = token.text == "BEGIN" ? "{" : "}";
      } else {
        token.kind = Token::Word;
      }
      return token;
    }
    // Any other character, such as '(' or '-', fails here. Parenthesised numbers work only as
    // #define values.
    Fail(line_, std::string("unexpected character '") + c + "'");
  }

  // Bytes are copied unchanged, so UTF-8 text passes through as it is. A string may not span
  // lines, and "\0" adds a real NUL byte to the value.
  Token ReadString(Token& token) {
    token.kind = Token::String;
    ++pos_;
    for (;;) {
      char c = At(pos_++);
      if (c == '\0' || c == '\n') Fail(token.line, "unterminated string");
      if (c == '"') {
        if (At(pos_) != '"') break;
        ++pos_;  // "" is a quote
      } else if (c == '\\') {
        char e = At(pos_++);
        switch (e) {
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case '0': c = '\0'; break;
          case '\\': c = '\\'; break;
          case '"': c = '"'; break;
          default: Fail(token.line, std::string("unknown escape \\") + e);
        }
      }
      token.bytes += c;
    }
    return token;
  }

  std::string path_;
  std::string text_;
  Defines& defines_;
  std::vector<std::string>& inputs_;
  size_t pos_ = 0;
  int line_ = 1;
  // True at the start of the file and after each newline, until a token is read on that line.
  bool lineStart_ = true;
  bool peeked_ = false;
  Token next_;
};

class Parser {
 public:
  // defines_ and script_ are declared before lexer_, so they exist before the Lexer stores
  // references to them and adds the script path to script_.inputs.
  explicit Parser(const std::string& path) : defines_(kPredefined), lexer_(path, defines_, script_.inputs) {}

  Script Parse() {
    while (lexer_.Peek().kind != Token::End) Statement();
    // The script is moved out, so a Parser yields its result only once.
    return std::move(script_);
  }

 private:
  [[noreturn]] void Fail(const Token& at, const std::string& message) { lexer_.Fail(at.line, message); }

  bool IsPunct(const Token& t, char c) const { return t.kind == Token::Punct && t.text[0] == c; }
  bool IsWord(const Token& t, const char* word) const { return t.kind == Token::Word && t.text == word; }

  void Expect(char c) {
    Token t = lexer_.Next();
    if (!IsPunct(t, c)) Fail(t, std::string("expected '") + c + "'");
  }

  std::string String(const char* what) {
    Token t = lexer_.Next();
    if (t.kind != Token::String) Fail(t, std::string("expected ") + what + " (a string)");
    return t.bytes;
  }

  // A name is looked up when it is used. It must therefore be defined earlier in the script, or in
  // a header included earlier.
  uint32_t Term() {
    Token t = lexer_.Next();
    if (t.kind == Token::Number) return t.number;
    if (t.kind == Token::Word) {
      auto found = defines_.find(t.text);
      if (found == defines_.end()) Fail(t, "unknown name " + t.text);
      return found->second;
    }
    Fail(t, "expected a number");
  }

  // Terms are ORed from left to right: "VS_FF_DEBUG | 0x4" gives 0x1 | 0x4 = 0x5.
  uint32_t Expr() {
    uint32_t value = Term();
    while (IsPunct(lexer_.Peek(), '|')) {
      lexer_.Next();
      value |= Term();
    }
    return value;
  }

  uint16_t Word16(const char* what) {
    // The first token is kept so that an error points at the start of the expression. The check
    // applies to the combined value: "0xFF00 | 0xFF" gives 0xFFFF, while "0x10000" fails.
    const Token at = lexer_.Peek();
    uint32_t value = Expr();
    if (value > 0xFFFF) Fail(at, std::string(what) + " does not fit in 16 bits");
    return static_cast<uint16_t>(value);
  }

  void SkipMemoryOptions() {
    while (lexer_.Peek().kind == Token::Word && IsMemoryOption(lexer_.Peek().text)) lexer_.Next();
  }

  void Statement() {
    const Token first = lexer_.Peek();
    if (IsWord(first, "STRINGTABLE")) {
      lexer_.Next();
      return StringTable();
    }
    // Every resource other than a string table starts with an id. The id is limited to 16 bits
    // here, although Bitmap and Version store it in 32 bits.
    uint32_t id = Word16("a resource id");
    Token type = lexer_.Next();
    if (IsWord(type, "BITMAP")) return BitmapResource(id, type);
    if (IsWord(type, "VERSIONINFO")) return VersionResource(id, type);
    Fail(type, "expected STRINGTABLE, BITMAP or VERSIONINFO");
  }

  void StringTable() {
    SkipMemoryOptions();
    Expect('{');
    // All STRINGTABLE blocks fill the same map, so an id may appear only once across the whole
    // script.
    while (!IsPunct(lexer_.Peek(), '}')) {
      const Token at = lexer_.Peek();
      uint16_t id = Word16("a string id");
      if (IsPunct(lexer_.Peek(), ',')) lexer_.Next();
      std::u16string text = ToUtf16(String("the string's text"));
      // The length limit counts UTF-16 units after conversion, not UTF-8 bytes.
      if (text.size() > 0xFFFF) Fail(at, "string " + std::to_string(id) + " is too long");
      if (!script_.strings.emplace(id, std::move(text)).second) Fail(at, "string " + std::to_string(id) + " twice");
    }
    Expect('}');
  }

  // A bitmap file path is taken relative to the script's directory and recorded as an input. A
  // text bitmap needs a COLOR for each character before a row uses it, equal row widths, and at
  // least one row.
  void BitmapResource(uint32_t id, const Token& at) {
    for (const Bitmap& b : script_.bitmaps)
      if (b.id == id) Fail(at, "bitmap " + std::to_string(id) + " twice");
    SkipMemoryOptions();
    Bitmap bitmap;
    bitmap.id = id;
    bitmap.location = lexer_.path() + ":" + std::to_string(at.line);
    if (lexer_.Peek().kind == Token::String) {
      bitmap.file = (fs::path(lexer_.path()).parent_path() / String("a file name")).string();
      script_.inputs.push_back(bitmap.file);
    } else {
      Expect('{');
      while (!IsPunct(lexer_.Peek(), '}')) {
        Token t = lexer_.Next();
        if (IsWord(t, "COLOR")) {
          std::string key = String("a colour's character");
          if (key.size() != 1) Fail(t, "a colour is named by one character");
          // A later COLOR for the same character replaces the value in the map, and that value
          // then applies to every row, including rows read earlier.
          bitmap.text.colors[key[0]] = Expr();
        } else if (t.kind == Token::String) {
          for (char c : t.bytes)
            if (!bitmap.text.colors.count(c)) Fail(t, std::string("no COLOR for '") + c + "'");
          if (!bitmap.text.rows.empty() && t.bytes.size() != bitmap.text.rows[0].size())
            Fail(t, "rows of different widths");
          if (t.bytes.empty()) Fail(t, "an empty row");
          bitmap.text.rows.push_back(t.bytes);
        } else {
          Fail(t, "expected COLOR or a row of pixels");
        }
      }
      Expect('}');
      if (bitmap.text.rows.empty()) Fail(at, "a bitmap without rows");
    }
    script_.bitmaps.push_back(std::move(bitmap));
  }

  // Stops at the first part not followed by a comma, leaving the remaining parts at zero: "5,0"
  // gives {5,0,0,0}. A fifth part leaves its comma unread, and VersionResource then rejects that
  // comma.
  void FourParts(uint16_t (&parts)[4]) {
    for (int i = 0; i < 4; ++i) {
      if (i > 0) {
        if (!IsPunct(lexer_.Peek(), ',')) break;  // missing parts are 0
        lexer_.Next();
      }
      parts[i] = Word16("a version part");
    }
  }

  void VersionResource(uint32_t id, const Token& at) {
    // Only one VERSIONINFO is allowed per script.
    if (script_.version) Fail(at, "a second VERSIONINFO");
    Version v;
    v.id = id;
    // The header statements may come in any order and may repeat; a later one replaces an earlier
    // one. Fields that are never set keep the defaults from Version's initialisers.
    while (!IsPunct(lexer_.Peek(), '{')) {
      Token t = lexer_.Next();
      if (IsWord(t, "FILEVERSION"))
        FourParts(v.fileVersion);
      else if (IsWord(t, "PRODUCTVERSION"))
        FourParts(v.productVersion);
      else if (IsWord(t, "FILEFLAGSMASK"))
        v.fileFlagsMask = Expr();
      else if (IsWord(t, "FILEFLAGS"))
        v.fileFlags = Expr();
      else if (IsWord(t, "FILEOS"))
        v.fileOS = Expr();
      else if (IsWord(t, "FILETYPE"))
        v.fileType = Expr();
      else if (IsWord(t, "FILESUBTYPE"))
        v.fileSubtype = Expr();
      else
        Fail(t, "expected a VERSIONINFO statement or '{'");
    }
    v.blocks = Children();
    script_.version = std::move(v);
  }

  // BLOCK nests by recursion. VALUE takes zero or more comma-led items, either one string or any
  // number of 16-bit numbers: VALUE "Translation", 0x409, 1200 gives words {0x409, 1200}.
  std::vector<VersionNode> Children() {
    Expect('{');
    std::vector<VersionNode> nodes;
    while (!IsPunct(lexer_.Peek(), '}')) {
      Token t = lexer_.Next();
      VersionNode node;
      if (IsWord(t, "BLOCK")) {
        node.isBlock = true;
        node.key = ToUtf16(String("the block's name"));
        node.children = Children();
      } else if (IsWord(t, "VALUE")) {
        node.key = ToUtf16(String("the value's name"));
        while (IsPunct(lexer_.Peek(), ',')) {
          lexer_.Next();
          if (lexer_.Peek().kind == Token::String) {
            // Mixing items is reported at the VALUE keyword's line, not at the offending item.
            if (node.text || !node.words.empty()) Fail(t, "a value is one string or a list of numbers");
            node.text = ToUtf16(String("text"));
          } else {
            if (node.text) Fail(t, "a value is one string or a list of numbers");
            node.words.push_back(Word16("a value"));
          }
        }
      } else {
        Fail(t, "expected BLOCK or VALUE");
      }
      nodes.push_back(std::move(node));
    }
    Expect('}');
    return nodes;
  }

  Defines defines_;
  Script script_;
  Lexer lexer_;
};

}  // namespace

// A fresh Parser is built for each call, so defines from one script never reach another.
Script ParseScript(const std::string& path) { return Parser(path).Parse(); }

}  // namespace zel::rc
