// Finding and loading a module's resources: FindResourceW, LoadResource, LockResource,
// SizeofResource, FreeResource. An HRSRC is the address of the resource's entry in the
// module's section and an HGLOBAL the address of its bytes, both valid until the module
// is freed; names and types are numbers (MAKEINTRESOURCE, or the "#123" string form).
#include <cstdlib>

#include "kernel32/modules.h"
#include "zel/text.h"

namespace zel {
namespace {

// The number a resource name or type stands for; nullopt for a named (string) one,
// which this platform's resource sections do not hold.
std::optional<DWORD> ResourceNumber(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] != u'#') return std::nullopt;
  std::string digits = ToUtf8(name + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<DWORD>(value);
}

// The module's resource section, or null with the last error set.
const ResourceSection* SectionOf(HMODULE handle) {
  Module* module = FindModule(handle);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const ResourceSection* section = module->Resources();
  if (!section) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return section;
}

const resources::SectionEntry* FindEntry(const ResourceSection& section, std::optional<DWORD> type,
                                         std::optional<DWORD> id) {
  if (!type || !section.HasType(*type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const resources::SectionEntry* entry = id ? section.Find(*type, *id) : nullptr;
  if (!entry) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return entry;
}

}  // namespace

std::optional<std::span<const BYTE>> ModuleResource(HMODULE module, DWORD type, DWORD id) {
  std::lock_guard guard(ModuleLock());
  const ResourceSection* section = SectionOf(module);
  if (!section) return std::nullopt;
  const resources::SectionEntry* entry = FindEntry(*section, type, id);
  if (!entry) return std::nullopt;
  return section->Data(*entry);
}

}  // namespace zel

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  using namespace zel;
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard guard(ModuleLock());
  const ResourceSection* section = SectionOf(hModule);
  if (!section) return nullptr;
  const resources::SectionEntry* entry = FindEntry(*section, ResourceNumber(lpType), ResourceNumber(lpName));
  return reinterpret_cast<HRSRC>(const_cast<resources::SectionEntry*>(entry));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  using namespace zel;
  std::lock_guard guard(ModuleLock());
  const ResourceSection* section = hResInfo ? SectionOf(hModule) : nullptr;
  if (!section || !section->Owns(hResInfo)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto data = section->Data(*reinterpret_cast<const resources::SectionEntry*>(hResInfo));
  return const_cast<BYTE*>(data.data());
}

// The data of a loaded resource is its address already.
LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  using namespace zel;
  std::lock_guard guard(ModuleLock());
  const ResourceSection* section = hResInfo ? SectionOf(hModule) : nullptr;
  if (!section || !section->Owns(hResInfo)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const resources::SectionEntry*>(hResInfo)->size;
}

// Resources live as long as their module; freeing one is a no-op, as on 32-bit Windows.
BOOL WINAPI FreeResource(HGLOBAL hResData) { return FALSE; }
