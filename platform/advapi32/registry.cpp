// advapi32's registry functions over the hives of the prefix. A key handle names its key
// by path, so that every call sees the hive as the last commit left it, whichever process
// made it; a handle whose key was deleted meanwhile gets ERROR_KEY_DELETED. Like Windows,
// these functions return their error and leave the thread's last error alone.
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "advapi32/hive.h"
#include "common/layout.h"
#include "kernel32/handles.h"
#include "win/windows.h"
#include "zel/text.h"

using zel::registry::Hive;
using zel::registry::Key;
using zel::registry::Value;

namespace {

constexpr DWORD kMaximumAllowed = 0x02000000;
constexpr DWORD kGenericRead = GENERIC_READ, kGenericWrite = GENERIC_WRITE, kGenericExecute = GENERIC_EXECUTE,
                kGenericAll = GENERIC_ALL;

using Path = std::vector<std::u16string>;

struct KeyObject : zel::KernelObject {
  Hive* hive = nullptr;
  Path path;  // from the hive's root
  REGSAM access = 0;
  bool predefined = false;  // a new handle to a predefined root behaves as the root
};

// What a handle stands for: a predefined root or an opened key.
struct KeyRef {
  Hive* hive = nullptr;
  Path path;
  REGSAM access = 0;
  bool predefined = false;  // a root always exists, even before anything was written
};

// The last error is the caller's: a failed handle lookup must not change it.
std::shared_ptr<KeyObject> FindKeyObject(HKEY key) {
  DWORD saved = GetLastError();
  auto object = zel::LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
  SetLastError(saved);
  return object;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_USERS || key == HKEY_CLASSES_ROOT;
}

std::optional<KeyRef> Resolve(HKEY key) {
  // A machine always has its registry: a prefix made on demand gets its settings before
  // the first look at a root key, as it does before the first file call.
  if (IsPredefined(key)) zel::prefix::EnsureOnce();
  if (key == HKEY_LOCAL_MACHINE) return KeyRef{&zel::registry::MachineHive(), {}, KEY_ALL_ACCESS, true};
  if (key == HKEY_CURRENT_USER) return KeyRef{&zel::registry::UserHive(), {}, KEY_ALL_ACCESS, true};
  if (key == HKEY_USERS) return KeyRef{&zel::registry::UsersHive(), {}, KEY_ALL_ACCESS, true};
  // The classes root is a view of the machine's class registrations.
  if (key == HKEY_CLASSES_ROOT) return KeyRef{&zel::registry::MachineHive(), {u"Software", u"Classes"}, KEY_ALL_ACCESS, true};
  auto object = FindKeyObject(key);
  if (!object) return std::nullopt;
  return KeyRef{object->hive, object->path, object->access, object->predefined};
}

REGSAM MapAccess(REGSAM desired) {
  REGSAM access = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (desired & (kGenericRead | kGenericExecute)) access |= KEY_READ;
  if (desired & kGenericWrite) access |= KEY_WRITE;
  if (desired & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  return access;
}

// Splits "a\b\c"; empty components (doubled or trailing backslashes) are skipped. Null
// when a name cannot be stored.
std::optional<Path> SplitPath(LPCWSTR subKey) {
  Path parts;
  if (!subKey) return parts;
  std::u16string_view rest(subKey);
  while (!rest.empty()) {
    size_t slash = rest.find(u'\\');
    auto part = rest.substr(0, slash);
    if (!part.empty()) {
      if (!zel::registry::StorableName(part)) return std::nullopt;
      parts.emplace_back(part);
    }
    rest.remove_prefix(slash == std::u16string_view::npos ? rest.size() : slash + 1);
  }
  return parts;
}

const Key* Walk(const Key& from, const Path& path) {
  const Key* key = &from;
  for (const auto& part : path) {
    key = key->FindSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

Key* Walk(Key& from, const Path& path) { return const_cast<Key*>(Walk(static_cast<const Key&>(from), path)); }

// The key behind a handle; null when it has been deleted. A predefined root that has no
// key in the file yet reads as empty.
const Key* Locate(const Key& root, const KeyRef& ref) {
  static const Key kEmpty;
  const Key* key = Walk(root, ref.path);
  return key ? key : ref.predefined ? &kEmpty : nullptr;
}

// As Locate, for a change: a predefined root's key is created on first use.
Key* LocateForChange(Key& root, const KeyRef& ref, bool& changed) {
  if (!ref.predefined) return Walk(root, ref.path);
  Key* key = &root;
  for (const auto& part : ref.path) {
    bool created = false;
    key = &key->SubkeyOrNew(part, &created);
    changed |= created;
  }
  return key;
}

Path Join(const Path& base, const Path& more) {
  Path path = base;
  path.insert(path.end(), more.begin(), more.end());
  return path;
}

HKEY NewHandle(const KeyRef& from, const Path& parts, REGSAM access) {
  auto object = std::make_shared<KeyObject>();
  object->hive = from.hive;
  object->path = Join(from.path, parts);
  object->access = access;
  object->predefined = from.predefined && parts.empty();
  return reinterpret_cast<HKEY>(zel::InsertHandle(std::move(object)));
}

std::u16string_view NameOf(LPCWSTR name) { return name ? std::u16string_view(name) : std::u16string_view(); }

// Hands data to a caller's buffer the Win32 way: a null buffer asks for the size, a short
// one gets ERROR_MORE_DATA and the size needed.
LONG Deliver(const BYTE* data, size_t size, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = static_cast<DWORD>(size);
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data, size);
  }
  if (lpcbData) *lpcbData = static_cast<DWORD>(size);
  return ERROR_SUCCESS;
}

// A copy of a value, for the query functions.
LONG FetchValue(HKEY hKey, std::u16string_view name, Value& out) {
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  if (!(ref->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return ref->hive->Read([&](const Key& root) -> LONG {
    const Key* key = Locate(root, *ref);
    if (!key) return ERROR_KEY_DELETED;
    const Value* value = key->FindValue(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    out = *value;
    return ERROR_SUCCESS;
  });
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data in the ANSI code page; an odd trailing byte has no character and is dropped.
std::vector<BYTE> ToAnsi(const std::vector<BYTE>& wide) {
  std::u16string text(wide.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(wide[2 * i] | (wide[2 * i + 1] << 8));
  std::vector<BYTE> ansi;
  if (text.empty()) return ansi;
  int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return ansi;
  ansi.resize(static_cast<size_t>(size));
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<LPSTR>(ansi.data()),
                      size, nullptr, nullptr);
  return ansi;
}

std::u16string FromAnsi(LPCSTR text) {
  if (!text || !*text) return {};
  int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 1) return {};
  std::u16string wide(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
  wide.resize(static_cast<size_t>(size) - 1);
  return wide;
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  auto parts = SplitPath(lpSubKey);
  if (!parts) return ERROR_FILE_NOT_FOUND;  // a name no key can have
  LONG rc = ref->hive->Read([&](const Key& root) -> LONG {
    const Key* base = Locate(root, *ref);
    if (!base) return ERROR_KEY_DELETED;
    return Walk(*base, *parts) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (rc == ERROR_SUCCESS) *phkResult = NewHandle(*ref, *parts, MapAccess(samDesired));
  return rc;
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  auto parts = SplitPath(lpSubKey);
  if (!parts) return ERROR_INVALID_PARAMETER;
  // Opening an existing key needs no lock and no write.
  bool exists = false;
  LONG rc = ref->hive->Read([&](const Key& root) -> LONG {
    const Key* base = Locate(root, *ref);
    if (!base) return ERROR_KEY_DELETED;
    exists = Walk(*base, *parts) != nullptr;
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_SUCCESS && !exists) {
    rc = ref->hive->Modify([&](Key& root, bool& changed) -> LONG {
      Key* key = LocateForChange(root, *ref, changed);
      if (!key) return ERROR_KEY_DELETED;
      for (const auto& part : *parts) {
        if (Key* next = key->FindSubkey(part)) {
          key = next;
          continue;
        }
        if (!(ref->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        key = &key->SubkeyOrNew(part);
        changed = true;
      }
      // Another process may have created it between the look and the lock.
      exists = !changed;
      return ERROR_SUCCESS;
    });
  }
  if (rc != ERROR_SUCCESS) return rc;
  *phkResult = NewHandle(*ref, *parts, MapAccess(samDesired));
  if (lpdwDisposition) *lpdwDisposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_USERS || hKey == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  if (!FindKeyObject(hKey)) return ERROR_INVALID_HANDLE;
  DWORD saved = GetLastError();
  bool removed = zel::RemoveHandle(reinterpret_cast<HANDLE>(hKey));
  SetLastError(saved);
  return removed ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Value value;
  if (LONG rc = FetchValue(hKey, NameOf(lpValueName), value); rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = value.type;
  return Deliver(value.data.data(), value.data.size(), lpData, lpcbData);
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Value value;
  if (LONG rc = FetchValue(hKey, FromAnsi(lpValueName), value); rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = value.type;
  if (IsStringType(value.type)) value.data = ToAnsi(value.data);
  return Deliver(value.data.data(), value.data.size(), lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::u16string_view name = NameOf(lpValueName);
  if (!zel::registry::StorableName(name)) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  if (!(ref->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::vector<BYTE> data(lpData, lpData + cbData);
  return ref->hive->Modify([&](Key& root, bool& changed) -> LONG {
    Key* key = LocateForChange(root, *ref, changed);
    if (!key) return ERROR_KEY_DELETED;
    if (Value* existing = key->FindValue(name)) {
      // The name keeps the case it was created with.
      if (existing->type == dwType && existing->data == data) return ERROR_SUCCESS;
      existing->type = dwType;
      existing->data = std::move(data);
    } else {
      key->values.push_back(Value{std::u16string(name), dwType, std::move(data)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  if (!(ref->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return ref->hive->Modify([&](Key& root, bool& changed) -> LONG {
    Key* key = Walk(root, ref->path);
    if (!key) return ref->predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    if (!key->RemoveValue(NameOf(lpValueName))) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  auto parts = SplitPath(lpSubKey);
  if (!parts) return ERROR_FILE_NOT_FOUND;
  // An empty name deletes the handle's own key; the roots cannot be deleted.
  Path target = Join(ref->path, *parts);
  if (target.empty() || (parts->empty() && ref->predefined)) return ERROR_ACCESS_DENIED;
  return ref->hive->Modify([&](Key& root, bool& changed) -> LONG {
    if (!Locate(root, *ref)) return ERROR_KEY_DELETED;
    Path parentPath(target.begin(), target.end() - 1);
    Key* parent = Walk(root, parentPath);
    Key* key = parent ? parent->FindSubkey(target.back()) : nullptr;
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->RemoveSubkey(target.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  if (!(ref->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  LONG rc = ref->hive->Read([&](const Key& root) -> LONG {
    const Key* key = Locate(root, *ref);
    if (!key) return ERROR_KEY_DELETED;
    if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::u16string& name = key->subkeys[dwIndex].name;
    if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *lpcchName = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  // Keys have no classes here.
  if (lpcchClass) {
    if (lpClass && *lpcchClass) lpClass[0] = 0;
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime) *lpftLastWriteTime = ref->hive->LastWriteTime();
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  auto ref = Resolve(hKey);
  if (!ref) return ERROR_INVALID_HANDLE;
  if (!(ref->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Value value;
  LONG rc = ref->hive->Read([&](const Key& root) -> LONG {
    const Key* key = Locate(root, *ref);
    if (!key) return ERROR_KEY_DELETED;
    if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    value = key->values[dwIndex];
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (value.name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
  std::memcpy(lpValueName, value.name.c_str(), (value.name.size() + 1) * sizeof(WCHAR));
  *lpcchValueName = static_cast<DWORD>(value.name.size());
  if (lpType) *lpType = value.type;
  return Deliver(value.data.data(), value.data.size(), lpData, lpcbData);
}
