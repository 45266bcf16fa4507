// What the command-line tools share: argument parsing with one-line errors, and output
// of wide text as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::tool {

// Thrown for a bad command line; Main prints "zel-NAME: message" and exits with 2.
struct UsageError {
  std::string message;
};

// The arguments after the program name: positionals and "--name value" / "--flag" options.
class Args {
 public:
  Args(int argc, char** argv, std::vector<std::string> flagsWithValue, std::vector<std::string> plainFlags);
  const std::vector<std::string>& positional() const { return positional_; }
  std::optional<std::string> value(std::string_view name) const;
  bool flag(std::string_view name) const;
  // The positional at index i, or a UsageError naming what is missing.
  const std::string& need(size_t i, std::string_view what) const;

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> flags_;
};

// Runs body, turning UsageError and other failures into one line on standard error.
int Main(const char* name, int (*body)(int argc, char** argv), int argc, char** argv);
// The same, answering --help anywhere on the line with the usage on standard output.
int Main(const char* name, std::string_view usage, int (*body)(int argc, char** argv), int argc, char** argv);

// Parses a whole decimal (or 0x hexadecimal) 32-bit number, else UsageError.
unsigned long ParseNumber(std::string_view text, std::string_view what);

// Parses bytes written as hexadecimal digits, two a byte, optionally separated by commas,
// spaces or colons ("01,ff", "01 FF", "01ff"), else UsageError.
std::vector<uint8_t> ParseHexBytes(std::string_view text);

// UTF-8 text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);

}  // namespace zel::tool
