// Merging .reg text into the prefix's hives, as regedit's import does: keys and values are
// added or replaced, nothing is removed. The prefix's own settings and zel-reg import both
// come this way.
#include <algorithm>
#include <iterator>
#include <utility>

#include "advapi32/hive.h"
#include "zel/text.h"

namespace zel::registry {
namespace {

struct Root {
  std::string_view name;
  Hive& (*hive)();
};

// The roots a .reg file may name, each kept in a hive of its own.
const Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", MachineHive},
    {"HKEY_CURRENT_USER", UserHive},
    {"HKEY_USERS", UsersHive},
};

// Copies the values and subkeys of `from` into `into`; true when anything changed.
bool Merge(Key& into, const Key& from, bool keepExisting) {
  bool changed = false;
  for (const Value& value : from.values) {
    Value* existing = into.FindValue(value.name);
    if (!existing) {
      into.values.push_back(value);
      changed = true;
    } else if (!keepExisting && (existing->type != value.type || existing->data != value.data)) {
      existing->type = value.type;  // the name keeps the case it was created with
      existing->data = value.data;
      changed = true;
    }
  }
  for (const Key& subkey : from.subkeys) {
    bool created = false;
    Key& target = into.SubkeyOrNew(subkey.name, &created);
    changed = Merge(target, subkey, keepExisting) || created || changed;
  }
  return changed;
}

}  // namespace

LONG ImportRegText(std::string_view text, bool keepExisting, std::string* problem) {
  auto refuse = [&](std::string why) {
    if (problem) *problem = std::move(why);
    return static_cast<LONG>(ERROR_INVALID_DATA);
  };
  // Each root's sections, after the lines that come before the first section (the header).
  std::string head;
  std::string sections[std::size(kRoots)];
  bool named[std::size(kRoots)] = {};
  std::string* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    std::string_view trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!trimmed.empty() && trimmed[0] == '[') {
      std::string_view root = trimmed.substr(1, trimmed.find_first_of("\\]") - 1);
      current = nullptr;
      for (size_t i = 0; i < std::size(kRoots); ++i) {
        if (!EqualsNoCase(ToUtf16(root), ToUtf16(kRoots[i].name))) continue;
        current = &sections[i];
        named[i] = true;
      }
      if (!current) return refuse("unknown root key '" + std::string(root) + "'");
    }
    (current ? *current : head) += line;
  }
  // Everything is read before anything is written: a file with a fault changes nothing.
  ParsedHive parsed[std::size(kRoots)];
  for (size_t i = 0; i < std::size(kRoots); ++i) {
    if (!named[i]) continue;
    parsed[i] = ParseRegText(head + sections[i], ToUtf16(kRoots[i].name));
    if (parsed[i].badLine) return refuse("cannot read the " + std::string(kRoots[i].name) + " sections");
  }
  for (size_t i = 0; i < std::size(kRoots); ++i) {
    if (!named[i]) continue;
    LONG rc = kRoots[i].hive().Modify([&](Key& root, bool& changed) -> LONG {
      changed = Merge(root, parsed[i].root, keepExisting);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

}  // namespace zel::registry
