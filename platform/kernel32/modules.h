// The process's module list. A module is the executable, a built-in module that the
// platform itself provides (kernel32.dll, shell32.dll, version.dll ...), a DLL loaded from a
// file (an ELF shared object, dlopen'ed), or a file mapped as data for its resources only.
// HMODULE values are the addresses of Module objects; a data-file handle has its low bit
// set, as on Windows.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kernel32/image.h"
#include "win/windows.h"

namespace zel {

class Module {
 public:
  Module(std::u16string path, bool dataFile = false) : path_(std::move(path)), dataFile_(dataFile) {}
  virtual ~Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HMODULE handle() const {
    return reinterpret_cast<HMODULE>(reinterpret_cast<ULONG_PTR>(this) | (dataFile_ ? 1 : 0));
  }
  const std::u16string& path() const { return path_; }  // full Windows path
  bool dataFile() const { return dataFile_; }

  // An exported function, or null when the module has no such export.
  virtual FARPROC Export(std::string_view name) const = 0;
  virtual FARPROC ExportByOrdinal(WORD ordinal) const = 0;
  // Whether the code at this address belongs to the module (GetModuleHandleExW).
  virtual bool Contains(const void* address) const { return false; }
  // The module's resource section; null when it has none.
  virtual const ResourceSection* Resources() { return nullptr; }
  // Runs when the last reference goes, before the module leaves the list.
  virtual void Unload() {}
  // Whether the module's bytes carry a valid signature of a trusted signer, as a load with
  // LOAD_LIBRARY_REQUIRE_SIGNED_TARGET asks. The executable and built-in modules do.
  virtual bool Trusted() { return true; }

  int references = 1;
  bool pinned = false;      // never unloaded (the executable, kernel32.dll)
  bool threadCalls = true;  // cleared by DisableThreadLibraryCalls

 private:
  std::u16string path_;
  bool dataFile_;
};

// The module list's lock: held while a Module found below is used. The same thread may
// take it again (a DLL's entry point loading another DLL).
std::recursive_mutex& ModuleLock();

// The module a handle names — null names the executable; data-file handles are included.
// Null when the handle is unknown. The caller holds ModuleLock().
Module* FindModule(HMODULE handle);

// A resource of a module (a null handle names the executable); its bytes stay valid
// until the module is freed. nullopt with the last error set: ERROR_INVALID_HANDLE for an
// unknown module, ERROR_RESOURCE_DATA_NOT_FOUND when it has no resources,
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND.
std::optional<std::span<const BYTE>> ModuleResource(HMODULE module, DWORD type, DWORD id);

struct BuiltinExport {
  const char* name;
  WORD ordinal;
  FARPROC proc;  // null: declared but not provided by this build
};

struct BuiltinModuleInfo {
  std::u16string_view fileName;  // as it appears in the system folder
  std::span<const BuiltinExport> exports;
  bool loadedAtStart;  // in every process from the start, as kernel32.dll is
};

// The modules the platform provides without a file.
std::span<const BuiltinModuleInfo> BuiltinModules();

// For tests: called by each load from a file once the bytes it will use are copied and
// checked, before they are read or mapped, with the file's host path. Null: nothing.
extern void (*gModuleChecked)(const std::string& hostPath);

}  // namespace zel
