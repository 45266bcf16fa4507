// Shared command-line support for the tools.
#include "tool.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "zel/text.h"

namespace zel::tool {

// Scans every argument after argv[0]. "--name=value" splits at the first '='. A value option
// without '=' takes the next argument and throws if there is none, so "--count 5" and "--count=5"
// both give ("count", "5"). A plain flag written with "=value" counts as unknown.
Args::Args(int argc, char** argv, std::vector<std::string> flagsWithValue, std::vector<std::string> plainFlags) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Needs more than two characters, so a bare "--" and single-dash words like "-x" stay
    // positional.
    if (a.size() > 2 && a.rfind("--", 0) == 0) {
      std::string name = a.substr(2);
      std::string inlineValue;
      bool hasInline = false;
      if (auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name = name.substr(0, eq);
        hasInline = true;
      }
      if (std::find(flagsWithValue.begin(), flagsWithValue.end(), name) != flagsWithValue.end()) {
        if (!hasInline) {
          if (i + 1 >= argc) throw UsageError{"option --" + name + " needs a value"};
          inlineValue = argv[++i];
        }
        values_.emplace_back(name, inlineValue);
      } else if (std::find(plainFlags.begin(), plainFlags.end(), name) != plainFlags.end() && !hasInline) {
        flags_.push_back(name);
      } else {
        throw UsageError{"unknown option --" + name};
      }
    } else {
      positional_.push_back(a);
    }
  }
}

// Searches from the end, so a repeated option answers with its last value: "--t 1 --t 2" gives
// "2".
std::optional<std::string> Args::value(std::string_view name) const {
  for (auto it = values_.rbegin(); it != values_.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

bool Args::flag(std::string_view name) const {
  return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
}

const std::string& Args::need(size_t i, std::string_view what) const {
  if (i >= positional_.size()) throw UsageError{"missing " + std::string(what)};
  return positional_[i];
}

// Usage errors exit with 2 and other std::exception failures with 1. Anything else thrown is not
// caught here.
int Main(const char* name, int (*body)(int, char**), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.message.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

// "--help" is looked for before parsing, anywhere on the line, even where it would be an option's
// value.
int Main(const char* name, std::string_view usage, int (*body)(int, char**), int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::printf("%.*s\n", static_cast<int>(usage.size()), usage.data());
      return 0;
    }
  }
  return Main(name, body, argc, argv);
}

unsigned long ParseNumber(std::string_view text, std::string_view what) {
  std::string s(text);
  if (s.empty()) throw UsageError{std::string(what) + ": empty number"};
  char* end = nullptr;
  bool negative = s[0] == '-';
  errno = 0;
  // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. errno is cleared first, so a
  // leftover value cannot be taken for ERANGE.
  unsigned long long v = std::strtoull(negative ? s.c_str() + 1 : s.c_str(), &end, 0);
  // Rejects trailing characters, values above 32 bits, and negatives beyond -0x80000000.
  if (*end != 0 || errno != 0 || v > 0xFFFFFFFFull || (negative && v > 0x80000000ull))
    throw UsageError{std::string(what) + ": not a 32-bit number: " + s};
  // A negative is returned as its 32-bit two's complement, so "-1" gives 0xFFFFFFFF.
  return negative ? static_cast<unsigned long>(static_cast<uint32_t>(-static_cast<int64_t>(v))) : static_cast<unsigned long>(v);
}

std::vector<uint8_t> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> data;
  std::string digits;
  for (char c : text) {
    // Separators are dropped wherever they fall before digits are paired, so "0 1,ff" gives 01 ff.
    if (c == ',' || c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw UsageError{"binary value: not a hex digit: '" + std::string(1, c) + "'"};
    digits += c;
  }
  if (digits.size() % 2) throw UsageError{"binary value: odd number of hex digits"};
  for (size_t i = 0; i < digits.size(); i += 2) data.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return data;
}

std::string JsonString(std::string_view utf8) { return zel::JsonString(utf8); }

}  // namespace zel::tool
