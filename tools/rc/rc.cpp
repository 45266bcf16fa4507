// zel-rc: the resource compiler. Reads a resource script (script.h) and writes the
// resource section that the build adds to a module file with objcopy (zel/resources.h).
//   zel-rc SCRIPT --output SECTION [--depfile FILE]
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "encode.h"
#include "script.h"
#include "tool.h"

namespace {

// Make's syntax: spaces in names are escaped.
std::string DepfileName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error(path + ": cannot be written");
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error(path + ": cannot be written");
}

constexpr const char* kUsage = "usage: zel-rc SCRIPT --output SECTION [--depfile FILE]";

int Body(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {"output", "depfile"}, {});
  const std::string& script = args.need(0, "SCRIPT; " + std::string(kUsage));
  auto output = args.value("output");
  if (!output) throw zel::tool::UsageError{"missing --output SECTION"};
  zel::rc::Script parsed;
  std::vector<uint8_t> section;
  try {
    parsed = zel::rc::ParseScript(script);
    section = zel::rc::EncodeSection(parsed);
  } catch (const zel::rc::ScriptError& e) {
    throw std::runtime_error(e.message);
  }
  WriteFile(*output, std::string(section.begin(), section.end()));
  if (auto depfile = args.value("depfile")) {
    std::string text = DepfileName(*output) + ":";
    for (const std::string& input : parsed.inputs) text += " " + DepfileName(input);
    WriteFile(*depfile, text + "\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-rc", kUsage, Body, argc, argv); }
