// zel-reg: reads and changes the prefix's registry from the command line, through the
// same registry functions the system calls, so that what it shows is what the system sees.
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "advapi32/hive.h"
#include "tool.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

using zel::tool::UsageError;

constexpr const char* kUsage =
    "usage: zel-reg query KEY [NAME] | set KEY NAME VALUE [--type sz|expand_sz|dword|binary] | delete KEY [NAME]"
    " | import FILE.reg";

struct RootKey {
  const char* shortName;
  const char* longName;
  HKEY handle;
};

// A root may be written in short or long form, in any letter case.
const RootKey kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", HKEY_USERS},
};

// "HKLM\SOFTWARE\Corvane\ZEL" split into its root and the path below it.
struct KeyName {
  HKEY root;
  std::string rootName;  // the long form, for output
  std::u16string path;   // below the root, may be empty

  // Joins the long root name and the path with a backslash. With an empty path, only the root name
  // is shown.
  std::string Display() const { return path.empty() ? rootName : rootName + "\\" + zel::ToUtf8(path); }
};

// Compares byte by byte with ASCII case folding. Texts of different lengths never match.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The root is everything before the first backslash, and trailing backslashes are removed from the
// rest. "hkcu\Software\" gives HKEY_CURRENT_USER with the path "Software", and "HKLM\" gives an
// empty path.
KeyName ParseKey(const std::string& text) {
  size_t slash = text.find('\\');
  std::string root = text.substr(0, slash);
  for (const auto& r : kRoots) {
    if (EqualsAsciiNoCase(root, r.shortName) || EqualsAsciiNoCase(root, r.longName)) {
      std::string rest = slash == std::string::npos ? "" : text.substr(slash + 1);
      while (!rest.empty() && rest.back() == '\\') rest.pop_back();
      return {r.handle, r.longName, zel::ToUtf16(rest)};
    }
  }
  throw UsageError{"unknown root key '" + root + "' (HKLM, HKCU, HKCR or HKU)"};
}

// Codes without a message of their own are shown by their number.
std::string ErrorText(LONG rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_REGISTRY_CORRUPT: return "the registry file cannot be parsed; fix it by hand first";
    case ERROR_CANTWRITE: return "the registry file cannot be written";
    case ERROR_CANTREAD: return "the registry file cannot be read";
    case ERROR_INVALID_PARAMETER: return "invalid name";
    default: return "error " + std::to_string(rc);
  }
}

[[noreturn]] void Fail(const std::string& what, LONG rc) { throw std::runtime_error(what + ": " + ErrorText(rc)); }

class OpenKey {
 public:
  // The constructor throws when the open or create fails. A constructed OpenKey therefore always
  // holds a key, which its destructor closes.
  OpenKey(const KeyName& name, REGSAM access, bool create) {
    LONG rc = create ? RegCreateKeyExW(name.root, name.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                       nullptr, &key_, nullptr)
                     : RegOpenKeyExW(name.root, name.path.c_str(), 0, access, &key_);
    if (rc != ERROR_SUCCESS) Fail(name.Display(), rc);
  }
  ~OpenKey() { RegCloseKey(key_); }
  // Copying is disabled so that the key is closed exactly once.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Decodes little-endian UTF-16 two bytes at a time, dropping an odd trailing byte:
// {0x41,0x00,0x42} gives u"A".
std::u16string FromBytes(const std::vector<BYTE>& data) {
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return text;
}

// Encodes to little-endian UTF-16 and appends a two-byte terminator: u"A" gives {0x41,0,0,0}.
std::vector<BYTE> ToBytes(std::u16string_view text) {
  std::vector<BYTE> data;
  for (char16_t c : text) {
    data.push_back(static_cast<BYTE>(c));
    data.push_back(static_cast<BYTE>(c >> 8));
  }
  data.insert(data.end(), {0, 0});
  return data;
}

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return "REG_LINK";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_TYPE_" + std::to_string(type);
  }
}

// Data as reg.exe shows it: text up to its terminator, the strings of a multi-string
// joined by "\0", numbers in hexadecimal, anything else as hex digits.
std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
  char number[32];
  // A value is shown as a number only when its size matches its type exactly. A 3-byte REG_DWORD
  // falls through to hex digits.
  if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
    unsigned long long v = 0;
    // Reads the bytes from last to first, treating them as little-endian: {0x78,0x56,0x34,0x12}
    // gives 0x12345678.
    for (size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
    std::snprintf(number, sizeof number, "0x%llx", v);
    return number;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    std::u16string text = FromBytes(data);
    while (!text.empty() && text.back() == 0) text.pop_back();
    // Trailing NULs were removed above, and a single string is also cut at its first inner NUL.
    if (type != REG_MULTI_SZ) return zel::ToUtf8(text.substr(0, text.find(u'\0')));
    std::string out;
    size_t start = 0;
    // Each NUL separates two strings, shown as a literal "\0": "a", NUL, "b" prints as a\0b. Empty
    // data prints as an empty text.
    while (start <= text.size()) {
      size_t end = text.find(u'\0', start);
      if (end == std::u16string::npos) end = text.size();
      if (start) out += "\\0";
      out += zel::ToUtf8(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  std::string out;
  // Any other type is printed as uppercase hex without separators: {0x0A,0xFF} gives "0AFF".
  for (BYTE b : data) {
    std::snprintf(number, sizeof number, "%02X", b);
    out += number;
  }
  return out;
}

void PrintValue(const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
  // The unnamed value is shown as "(Default)", and the fields are separated by four spaces.
  std::string shown = name.empty() ? "(Default)" : zel::ToUtf8(name);
  std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(type).c_str(), FormatData(type, data).c_str());
}

int Query(const KeyName& name, const std::vector<std::string>& rest) {
  OpenKey key(name, KEY_READ, false);
  if (!rest.empty()) {
    std::u16string valueName = zel::ToUtf16(rest[0]);
    DWORD type = 0, size = 0;
    // The first call passes no buffer and learns only the type and size. A zero-size value then
    // skips the second call.
    LONG rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS && size) rc = RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) Fail(name.Display() + " value '" + rest[0] + "'", rc);
    // The buffer is trimmed to the size reported by the second call.
    data.resize(size);
    std::printf("%s\n", name.Display().c_str());
    PrintValue(valueName, type, data);
    return 0;
  }
  std::printf("%s\n", name.Display().c_str());
  for (DWORD i = 0;; ++i) {
    // A fresh 16384-unit buffer is made for each value name.
    std::vector<WCHAR> valueName(16384);
    DWORD length = static_cast<DWORD>(valueName.size()), type = 0, size = 0;
    LONG rc = RegEnumValueW(key.get(), i, valueName.data(), &length, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    std::vector<BYTE> data(size);
    // The first call overwrote length with the name's length, so it is reset to the buffer size
    // before the data is fetched.
    length = static_cast<DWORD>(valueName.size());
    if (rc == ERROR_SUCCESS)
      rc = RegEnumValueW(key.get(), i, valueName.data(), &length, nullptr, &type, size ? data.data() : nullptr, &size);
    if (rc != ERROR_SUCCESS) Fail(name.Display(), rc);
    data.resize(size);
    // The name is built from the returned length rather than by searching for a terminator.
    PrintValue(std::u16string(valueName.data(), length), type, data);
  }
  // Subkeys are listed by name only, without recursing. A blank line separates them from the
  // values only when there is at least one subkey.
  for (DWORD i = 0;; ++i) {
    WCHAR subkey[256];
    DWORD length = 256;
    LONG rc = RegEnumKeyExW(key.get(), i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail(name.Display(), rc);
    if (i == 0) std::printf("\n");
    std::printf("%s\\%s\n", name.Display().c_str(), zel::ToUtf8(std::u16string(subkey, length)).c_str());
  }
  return 0;
}

int Set(const KeyName& name, const std::vector<std::string>& rest, const std::string& typeName) {
  // Exactly two arguments, NAME and VALUE, are required.
  if (rest.size() < 2) throw UsageError{rest.empty() ? "missing NAME" : "missing VALUE"};
  if (rest.size() > 2) throw UsageError{"too many arguments"};
  DWORD type;
  std::vector<BYTE> data;
  if (typeName == "sz" || typeName == "expand_sz") {
    type = typeName == "sz" ? REG_SZ : REG_EXPAND_SZ;
    data = ToBytes(zel::ToUtf16(rest[1]));
  } else if (typeName == "dword") {
    // The number is cast to 32 bits and stored little-endian: 0x12345678 is stored as
    // {0x78,0x56,0x34,0x12}.
    uint32_t v = static_cast<uint32_t>(zel::tool::ParseNumber(rest[1], "dword value"));
    type = REG_DWORD;
    data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  } else if (typeName == "binary") {
    type = REG_BINARY;
    data = zel::tool::ParseHexBytes(rest[1]);
  } else {
    throw UsageError{"unknown type '" + typeName + "' (sz, expand_sz, dword or binary)"};
  }
  // The key is opened or created only after the value has been encoded, so an unknown type or a
  // bad VALUE leaves the registry unchanged.
  OpenKey key(name, KEY_SET_VALUE, true);
  std::u16string valueName = zel::ToUtf16(rest[0]);
  LONG rc = RegSetValueExW(key.get(), valueName.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  if (rc != ERROR_SUCCESS) Fail(name.Display() + " value '" + rest[0] + "'", rc);
  return 0;
}

// Removes a key with everything below it, deepest keys first.
void DeleteTree(HKEY root, const std::u16string& path, const std::string& display) {
  // Child names are collected and the key is closed before any recursion, so no handle to this key
  // is open when it is deleted.
  std::vector<std::u16string> children;
  {
    // The display text is passed as the root name, so errors name the full path of the failing
    // key.
    OpenKey key({root, display, path}, KEY_READ, false);
    for (DWORD i = 0;; ++i) {
      WCHAR subkey[256];
      DWORD length = 256;
      LONG rc = RegEnumKeyExW(key.get(), i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) Fail(display, rc);
      children.emplace_back(subkey, length);
    }
  }
  for (const auto& child : children) DeleteTree(root, path + u"\\" + child, display + "\\" + zel::ToUtf8(child));
  // The key is deleted only after all its subkeys. A failure part-way throws, and the subkeys
  // already deleted stay deleted.
  if (LONG rc = RegDeleteKeyW(root, path.c_str()); rc != ERROR_SUCCESS) Fail(display, rc);
}

int Delete(const KeyName& name, const std::vector<std::string>& rest) {
  if (rest.size() > 1) throw UsageError{"too many arguments"};
  if (rest.empty()) {
    // Without a NAME the whole key tree is removed, but a root key is refused.
    if (name.path.empty()) throw UsageError{"a root key cannot be deleted"};
    DeleteTree(name.root, name.path, name.Display());
    return 0;
  }
  // Deleting a value opens the key without creating it, so a missing key reports "not found".
  OpenKey key(name, KEY_SET_VALUE, false);
  LONG rc = RegDeleteValueW(key.get(), zel::ToUtf16(rest[0]).c_str());
  if (rc != ERROR_SUCCESS) Fail(name.Display() + " value '" + rest[0] + "'", rc);
  return 0;
}

// Merges a .reg file into the registry, as regedit's import does: its sections may lie
// under any of the roots; values are added or replaced, nothing is removed.
int Import(const std::string& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) throw std::runtime_error("cannot read " + file);
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  std::fclose(in);
  std::string problem;
  LONG rc = zel::registry::ImportRegText(text, false, &problem);
  // A problem text, when set, is reported ahead of the return code.
  if (!problem.empty()) throw std::runtime_error(file + ": " + problem);
  if (rc != ERROR_SUCCESS) Fail(file, rc);
  return 0;
}

int Body(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {"type"}, {});
  const auto& positional = args.positional();
  if (positional.empty()) throw UsageError{kUsage};
  const std::string& command = positional[0];
  // Import is handled before any key is parsed, because its argument is a file and not a KEY.
  if (command == "import") {
    if (positional.size() != 2) throw UsageError{"import takes one file"};
    return Import(positional[1]);
  }
  if (command != "query" && command != "set" && command != "delete")
    throw UsageError{"unknown command '" + command + "' (query, set or delete)"};
  KeyName name = ParseKey(args.need(1, "KEY"));
  std::vector<std::string> rest(positional.begin() + 2, positional.end());
  auto type = args.value("type");
  // --type is accepted only for set, which defaults to sz when it is not given.
  if (type && command != "set") throw UsageError{"--type belongs to set"};
  if (command == "query") {
    // Query takes at most one NAME; without one it lists the whole key.
    if (rest.size() > 1) throw UsageError{"too many arguments"};
    return Query(name, rest);
  }
  if (command == "set") return Set(name, rest, type.value_or("sz"));
  return Delete(name, rest);
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-reg", kUsage, Body, argc, argv); }
