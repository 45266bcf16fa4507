/*
 * Parses JSON text into a tree of Value with a recursive-descent Reader that moves one cursor
 * through a string_view and gives up on the first error. Parse succeeds only when Document reads
 * one value and finds nothing but whitespace after it. Objects keep their members in text order,
 * duplicate names included. The const lookups return a shared default Value for a missing name or
 * index instead of failing.
 */
#include "zel/json.h"

#include <cmath>
#include <cstdlib>

namespace zel::json {
namespace {

const Value kNullValue;
// Read fails once depth passes this, which bounds the recursion; the top value is depth 0, so 65
// levels of nesting are accepted.
constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Document(Value& out) {
    if (!Read(out, 0)) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Read(Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    Space();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') {
      ++at_;
      out.kind = Value::kObject;
      if (Take('}')) return true;
      do {
        std::string name;
        // String does not skip whitespace itself, unlike Take, so it is skipped here before the
        // member name.
        Space();
        if (!String(name) || !Take(':')) return false;
        // The member is appended before its value is read, so the value is parsed in place; after
        // a failure Parse discards the partly filled tree.
        out.members.push_back(Member{std::move(name), Value{}});
        if (!Read(out.members.back().value, depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (c == '[') {
      ++at_;
      out.kind = Value::kArray;
      if (Take(']')) return true;
      do {
        out.items.emplace_back();
        if (!Read(out.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '"') {
      out.kind = Value::kString;
      return String(out.text);
    }
    if (Word("true") || Word("false")) {
      out.kind = Value::kBool;
      // c is the first character of the matched word, so 't' means "true".
      out.boolean = c == 't';
      return true;
    }
    if (Word("null")) return true;
    return Number(out);
  }

  bool Number(Value& out) {
    size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    auto digits = [&] {
      size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (!digits()) return false;
    // The comma expression consumes the '.' and then requires at least one digit, so "1." fails.
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    out.kind = Value::kNumber;
    // strtod gets a copy of only the lexed span, so it cannot read past it; "-1.5e3" gives -1500.
    out.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  // Reads exactly four hex digits, most significant first: "00e9" gives 0xE9. It fails when fewer
  // than four characters remain.
  bool Hex4(uint32_t& unit) {
    if (at_ + 4 > text_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      char h = text_[at_++];
      unit <<= 4;
      if (h >= '0' && h <= '9') unit |= h - '0';
      else if (h >= 'a' && h <= 'f') unit |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') unit |= h - 'A' + 10;
      else return false;
    }
    return true;
  }

  // Encodes a code point as UTF-8: 0xE9 becomes 0xC3 0xA9.
  static void Append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      // Raw control characters must be escaped inside a string.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t unit;
          if (!Hex4(unit)) return false;
          if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            size_t back = at_;
            at_ += 2;
            uint32_t low;
            if (Hex4(low) && low >= 0xDC00 && low < 0xE000) {
              Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
              break;
            }
            at_ = back;
          }
          // Unpaired surrogates become U+FFFD.
          Append(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Linear scan; with duplicate names, the first member wins.
const Value& Value::operator[](std::string_view name) const {
  for (const auto& [key, value] : members)
    if (key == name) return value;
  return kNullValue;
}

const Value& Value::operator[](size_t index) const { return index < items.size() ? items[index] : kNullValue; }

int64_t Value::Int(int64_t fallback) const {
  // Limiting the magnitude to 9.2e18, just below the int64 maximum, keeps the cast in range. The
  // cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2.
  if (kind != kNumber || !std::isfinite(number) || std::fabs(number) > 9.2e18) return fallback;
  return static_cast<int64_t>(number);
}

std::optional<Value> Parse(std::string_view text) {
  Value value;
  if (!Reader(text).Document(value)) return std::nullopt;
  return value;
}

}  // namespace zel::json
