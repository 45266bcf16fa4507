// The process's module list. A module is the executable, a built-in module that the
// platform itself provides (kernel32.dll, shell32.dll, SHFolder.dll), or — through the same
// interface — a DLL loaded from a file. HMODULE values are the addresses of Module objects.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "win/windows.h"

namespace zel {

class Module {
 public:
  explicit Module(std::u16string path) : path_(std::move(path)) {}
  virtual ~Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HMODULE handle() { return reinterpret_cast<HMODULE>(this); }
  const std::u16string& path() const { return path_; }  // full Windows path

  // An exported function, or null when the module has no such export.
  virtual FARPROC Export(std::string_view name) const = 0;
  virtual FARPROC ExportByOrdinal(WORD ordinal) const = 0;
  // Runs when the last reference goes, before the module leaves the list.
  virtual void Unload() {}

  int references = 1;
  bool pinned = false;      // never unloaded (the executable, kernel32.dll)
  bool threadCalls = true;  // cleared by DisableThreadLibraryCalls

 private:
  std::u16string path_;
};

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

}  // namespace zel
