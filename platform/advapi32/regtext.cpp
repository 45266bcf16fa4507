// The registry tree and its .reg text form. Writing picks, for every value, a form that
// reads back to exactly the same type and bytes: a quoted string only for a well-formed
// REG_SZ, dword: only for four bytes, hex(N): for everything else.
#include "advapi32/regtext.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "zel/text.h"

namespace zel::registry {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr size_t kLineWidth = 80;  // regedit wraps hex data at this width
// Windows' registry is at most 512 levels deep. A deeper section in a file is a bad line:
// a tree nested that deep would be copied and freed by recursion past the stack's end.
constexpr size_t kMaxDepth = 512;

// Windows orders subkeys by their upper-case form.
bool LessNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperCase(a[i]), y = UpperCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

template <class K>
auto FindSubkeyIn(K& key, std::u16string_view name) -> decltype(&key.subkeys[0]) {
  for (auto& k : key.subkeys)
    if (EqualsNoCase(k.name, name)) return &k;
  return nullptr;
}

template <class K>
auto FindValueIn(K& key, std::u16string_view name) -> decltype(&key.values[0]) {
  for (auto& v : key.values)
    if (EqualsNoCase(v.name, name)) return &v;
  return nullptr;
}

// ---- writing ----

void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  for (char c : ToUtf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// A REG_SZ that reads back unchanged from a quoted string: one terminator at the very
// end, no other zero, no line break, and text that survives UTF-8.
std::optional<std::u16string> PlainString(const Value& value) {
  const auto& d = value.data;
  if (value.type != REG_SZ || d.size() < 2 || d.size() % 2 != 0) return std::nullopt;
  std::u16string text(d.size() / 2 - 1, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(d[2 * i] | (d[2 * i + 1] << 8));
  if (d[d.size() - 2] != 0 || d[d.size() - 1] != 0) return std::nullopt;
  if (!StorableName(text)) return std::nullopt;
  return text;
}

void AppendHex(std::string& out, size_t lineStart, const Value& value) {
  char tag[16];
  if (value.type == REG_BINARY)
    std::snprintf(tag, sizeof tag, "hex:");
  else
    std::snprintf(tag, sizeof tag, "hex(%x):", static_cast<unsigned>(value.type));
  out += tag;
  size_t column = out.size() - lineStart;
  for (size_t i = 0; i < value.data.size(); ++i) {
    bool last = i + 1 == value.data.size();
    // Room for "xx," and the continuation backslash, or for the final "xx".
    if (column + (last ? 2 : 4) > kLineWidth) {
      out += "\\\n  ";
      column = 2;
    }
    char byte[4];
    std::snprintf(byte, sizeof byte, last ? "%02x" : "%02x,", value.data[i]);
    out += byte;
    column += last ? 2 : 3;
  }
}

void AppendValue(std::string& out, const Value& value) {
  size_t lineStart = out.size();
  if (value.name.empty())
    out += '@';
  else
    AppendQuoted(out, value.name);
  out += '=';
  if (auto text = PlainString(value)) {
    AppendQuoted(out, *text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    const auto& d = value.data;
    char number[20];
    std::snprintf(number, sizeof number, "dword:%08x",
                  static_cast<unsigned>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24)));
    out += number;
  } else {
    AppendHex(out, lineStart, value);
  }
  out += '\n';
}

void AppendKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
  if (!isRoot || !key.values.empty()) {
    out += '[' + path + "]\n";
    for (const auto& v : key.values) AppendValue(out, v);
    out += '\n';
  }
  for (const auto& sub : key.subkeys) AppendKey(out, sub, path + '\\' + ToUtf8(sub.name), false);
}

// ---- reading ----

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// A quoted string at the start of s, with the \\ and \" escapes; s is advanced past it.
// A backslash before any other character is kept as written.
std::optional<std::u16string> TakeQuoted(std::string_view& s) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string text;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return ToUtf16(text);
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
    text += c;
  }
  return std::nullopt;
}

std::optional<uint32_t> ParseHexNumber(std::string_view s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + digit;
  }
  return v;
}

// "01,02 , ff" (whitespace allowed around the commas; nothing at all is no bytes).
std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view s) {
  std::vector<BYTE> bytes;
  s = TrimRight(TrimLeft(s));
  if (s.empty()) return bytes;
  while (true) {
    size_t comma = s.find(',');
    auto item = TrimRight(TrimLeft(s.substr(0, comma)));
    auto byte = ParseHexNumber(item);
    if (!byte || item.size() > 2) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(*byte));
    if (comma == std::string_view::npos) return bytes;
    s.remove_prefix(comma + 1);
  }
}

std::vector<BYTE> StringBytes(std::u16string_view text) {
  std::vector<BYTE> bytes;
  bytes.reserve(text.size() * 2 + 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// The data after "name=": a quoted string, dword:, hex: or hex(N):.
bool ParseData(std::string_view s, Value& value) {
  s = TrimRight(s);
  if (!s.empty() && s[0] == '"') {
    auto text = TakeQuoted(s);
    if (!text || !TrimLeft(s).empty()) return false;
    value.type = REG_SZ;
    value.data = StringBytes(*text);
    return true;
  }
  if (s.starts_with("dword:")) {
    auto number = ParseHexNumber(s.substr(6));
    if (!number) return false;
    value.type = REG_DWORD;
    value.data = {static_cast<BYTE>(*number), static_cast<BYTE>(*number >> 8), static_cast<BYTE>(*number >> 16),
                  static_cast<BYTE>(*number >> 24)};
    return true;
  }
  DWORD type = REG_BINARY;
  if (s.starts_with("hex:")) {
    s.remove_prefix(4);
  } else if (s.starts_with("hex(")) {
    size_t close = s.find("):");
    if (close == std::string_view::npos) return false;
    auto number = ParseHexNumber(s.substr(4, close - 4));
    if (!number) return false;
    type = *number;
    s.remove_prefix(close + 2);
  } else {
    return false;
  }
  auto bytes = ParseHexBytes(s);
  if (!bytes) return false;
  value.type = type;
  value.data = std::move(*bytes);
  return true;
}

// "[ROOT\a\b]": the key it names, created with its parents when new; null when the
// section does not belong to this hive.
Key* ParseSection(std::string_view line, Key& root, std::u16string_view rootName) {
  if (line.size() < 2 || line.back() != ']') return nullptr;
  std::u16string path = ToUtf16(line.substr(1, line.size() - 2));
  if (static_cast<size_t>(std::count(path.begin(), path.end(), u'\\')) > kMaxDepth) return nullptr;
  Key* key = nullptr;
  size_t start = 0;
  while (true) {
    size_t end = path.find(u'\\', start);
    std::u16string_view part = std::u16string_view(path).substr(start, end == std::u16string::npos ? end : end - start);
    if (part.empty()) return nullptr;
    if (!key) {
      if (!EqualsNoCase(part, rootName)) return nullptr;
      key = &root;
    } else {
      key = &key->SubkeyOrNew(part);
    }
    if (end == std::u16string::npos) return key;
    start = end + 1;
  }
}

}  // namespace

Key* Key::FindSubkey(std::u16string_view subkeyName) { return FindSubkeyIn(*this, subkeyName); }
const Key* Key::FindSubkey(std::u16string_view subkeyName) const { return FindSubkeyIn(*this, subkeyName); }

Key& Key::SubkeyOrNew(std::u16string_view subkeyName, bool* created) {
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subkeyName,
                             [](const Key& k, std::u16string_view n) { return LessNoCase(k.name, n); });
  bool isNew = it == subkeys.end() || !EqualsNoCase(it->name, subkeyName);
  if (isNew) {
    it = subkeys.insert(it, Key{});
    it->name = std::u16string(subkeyName);
  }
  if (created) *created = isNew;
  return *it;
}

bool Key::RemoveSubkey(std::u16string_view subkeyName) {
  auto it = std::find_if(subkeys.begin(), subkeys.end(), [&](const Key& k) { return EqualsNoCase(k.name, subkeyName); });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

Value* Key::FindValue(std::u16string_view valueName) { return FindValueIn(*this, valueName); }
const Value* Key::FindValue(std::u16string_view valueName) const { return FindValueIn(*this, valueName); }

bool Key::RemoveValue(std::u16string_view valueName) {
  auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return EqualsNoCase(v.name, valueName); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool StorableName(std::u16string_view name) {
  if (name.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) return false;
  return ToUtf16(ToUtf8(name)) == name;  // an unpaired surrogate would not come back
}

std::string FormatRegText(const Key& root, std::u16string_view rootName) {
  std::string out(kHeader);
  out += "\n\n";
  AppendKey(out, root, ToUtf8(rootName), true);
  return out;
}

ParsedHive ParseRegText(std::string_view text, std::u16string_view rootName) {
  ParsedHive result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool headerSeen = false;
  Key* current = nullptr;
  size_t lineNumber = 0;
  auto fail = [&](size_t line) {
    if (result.badLine == 0) result.badLine = line;
  };
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimRight(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t thisLine = ++lineNumber;
    line = TrimLeft(line);
    if (line.empty() || line[0] == ';') continue;
    if (!headerSeen) {
      if (line != kHeader) {
        fail(thisLine);
        return result;  // not a registry file at all
      }
      headerSeen = true;
      continue;
    }
    if (line[0] == '[') {
      current = ParseSection(line, result.root, rootName);
      if (!current) fail(thisLine);
      continue;
    }
    Value value;
    if (line[0] == '@') {
      line.remove_prefix(1);
    } else {
      auto name = TakeQuoted(line);
      if (!name) {
        fail(thisLine);
        continue;
      }
      value.name = std::move(*name);
    }
    line = TrimLeft(line);
    if (line.empty() || line[0] != '=') {
      fail(thisLine);
      continue;
    }
    std::string data(TrimLeft(line.substr(1)));
    // Hex data continues on the next line after a trailing backslash.
    if (data.starts_with("hex")) {
      while (!data.empty() && data.back() == '\\' && !text.empty()) {
        data.pop_back();
        size_t next = text.find('\n');
        data += TrimLeft(TrimRight(text.substr(0, next)));
        text.remove_prefix(next == std::string_view::npos ? text.size() : next + 1);
        ++lineNumber;
      }
    }
    if (!current || !ParseData(data, value)) {
      fail(thisLine);
      continue;
    }
    if (Value* existing = current->FindValue(value.name))
      *existing = std::move(value);
    else
      current->values.push_back(std::move(value));
  }
  return result;
}

}  // namespace zel::registry
