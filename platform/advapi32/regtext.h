// The registry's tree of keys and values, and its text form: the .reg export format
// ("Windows Registry Editor Version 5.00", one [ROOT\path] section per key) that the
// hives of the prefix are stored in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/windows.h"

namespace zel::registry {

struct Value {
  std::u16string name;  // empty: the key's default value, "@" in the text
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // exactly as stored, terminators included
};

struct Key {
  std::u16string name;  // case as created
  std::vector<Value> values;  // in the order they were created
  std::vector<Key> subkeys;   // sorted case-insensitively, the order Windows enumerates them in

  // Lookups are case-insensitive.
  Key* FindSubkey(std::u16string_view subkeyName);
  const Key* FindSubkey(std::u16string_view subkeyName) const;
  // The subkey of that name, created in its sorted place when missing.
  Key& SubkeyOrNew(std::u16string_view subkeyName, bool* created = nullptr);
  bool RemoveSubkey(std::u16string_view subkeyName);

  Value* FindValue(std::u16string_view valueName);
  const Value* FindValue(std::u16string_view valueName) const;
  bool RemoveValue(std::u16string_view valueName);

};

// Whether a key or value name can be stored in the text form (it must survive UTF-8 and
// may not break a line).
bool StorableName(std::u16string_view name);

struct ParsedHive {
  Key root;
  // 0 when every line was understood; otherwise the first line that was not, in which
  // case root holds what could be read.
  size_t badLine = 0;
};

// Reads .reg text whose sections all lie under rootName (e.g. "HKEY_LOCAL_MACHINE").
// A UTF-8 byte order mark and CR LF line ends are accepted; empty text is an empty hive.
ParsedHive ParseRegText(std::string_view text, std::u16string_view rootName);

// Writes the tree as .reg text: the header, then every key in depth-first order as a
// section with its values. The root gets a section only when it holds values.
std::string FormatRegText(const Key& root, std::u16string_view rootName);

}  // namespace zel::registry
