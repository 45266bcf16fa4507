// The module list and the functions on it: LoadLibrary(Ex)W, GetModuleHandleW,
// GetProcAddress, FreeLibrary, GetModuleFileNameW, DisableThreadLibraryCalls. Modules are
// found by name ("SHFolder", "shfolder.dll"), ignoring case, or by path.
#include "kernel32/modules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "common/layout.h"
#include "kernel32/paths.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel {
namespace {

class BuiltinModule : public Module {
 public:
  BuiltinModule(std::u16string path, const BuiltinModuleInfo& info) : Module(std::move(path)), info_(info) {}
  const BuiltinModuleInfo& info() const { return info_; }

  FARPROC Export(std::string_view name) const override {
    for (const BuiltinExport& e : info_.exports)
      if (name == e.name) return e.proc;
    return nullptr;
  }
  FARPROC ExportByOrdinal(WORD ordinal) const override {
    for (const BuiltinExport& e : info_.exports)
      if (ordinal == e.ordinal) return e.proc;
    return nullptr;
  }

 private:
  const BuiltinModuleInfo& info_;
};

// The running program: it exports nothing that GetProcAddress could find.
class ExecutableModule : public Module {
 public:
  using Module::Module;
  FARPROC Export(std::string_view) const override { return nullptr; }
  FARPROC ExportByOrdinal(WORD) const override { return nullptr; }
};

std::u16string SystemPath(std::u16string_view fileName) {
  return prefix::FolderPath(prefix::Folder::System) + u"\\" + std::u16string(fileName);
}

std::u16string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return u"";
  return prefix::ToWindows(std::string_view(buffer, static_cast<size_t>(n)));
}

// The file name a bare module name stands for: ".dll" is implied when the name has no
// extension, and a trailing dot says "no extension".
std::u16string ModuleFileName(std::u16string_view name) {
  if (!name.empty() && name.back() == u'.') return std::u16string(name.substr(0, name.size() - 1));
  if (name.find(u'.') == std::u16string_view::npos) return std::u16string(name) + u".dll";
  return std::u16string(name);
}

bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

class ModuleList {
 public:
  ModuleList() {
    auto exe = std::make_unique<ExecutableModule>(ExecutablePath());
    exe->pinned = true;
    executable_ = exe.get();
    modules_.push_back(std::move(exe));
    for (const BuiltinModuleInfo& info : BuiltinModules()) {
      if (!info.loadedAtStart) continue;
      auto module = std::make_unique<BuiltinModule>(SystemPath(info.fileName), info);
      module->pinned = true;
      modules_.push_back(std::move(module));
    }
  }

  // Module lists are walked while a module's code runs (a DLL's entry point loading
  // another), so the lock may be taken again by the same thread.
  std::recursive_mutex lock;

  Module* executable() { return executable_; }

  Module* Find(HMODULE handle) {
    if (!handle) return executable_;
    for (auto& m : modules_)
      if (m->handle() == handle) return m.get();
    return nullptr;
  }

  // A loaded module by name or path, as GetModuleHandleW and LoadLibraryW look it up.
  Module* FindLoaded(std::u16string_view name) {
    if (HasFolder(name)) {
      auto path = ResolvePath(std::u16string(name).c_str());
      if (!path) return nullptr;
      for (auto& m : modules_)
        if (EqualsNoCase(m->path(), path->windows)) return m.get();
      return nullptr;
    }
    std::u16string file = ModuleFileName(name);
    for (auto& m : modules_)
      if (EqualsNoCase(LastComponent(m->path()), file)) return m.get();
    return nullptr;
  }

  Module* Add(std::unique_ptr<Module> module) {
    modules_.push_back(std::move(module));
    return modules_.back().get();
  }

  void Remove(Module* module) {
    std::erase_if(modules_, [module](const std::unique_ptr<Module>& m) { return m.get() == module; });
  }

 private:
  std::vector<std::unique_ptr<Module>> modules_;
  Module* executable_ = nullptr;
};

ModuleList& Modules() {
  static ModuleList* list = new ModuleList;  // never destroyed: modules may be freed during exit
  return *list;
}

// The built-in module a name or path stands for: a bare name, or a path into the system
// folder.
const BuiltinModuleInfo* FindBuiltin(std::u16string_view name) {
  std::u16string file;
  if (HasFolder(name)) {
    auto path = ResolvePath(std::u16string(name).c_str());
    if (!path) return nullptr;
    std::u16string_view full = path->windows;
    std::u16string_view base = LastComponent(full);
    std::u16string_view folder = full.substr(0, full.size() - base.size() - 1);
    if (!EqualsNoCase(folder, prefix::FolderPath(prefix::Folder::System))) return nullptr;
    file = ModuleFileName(base);
  } else {
    file = ModuleFileName(name);
  }
  for (const BuiltinModuleInfo& info : BuiltinModules())
    if (EqualsNoCase(info.fileName, file)) return &info;
  return nullptr;
}

}  // namespace
}  // namespace zel

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  using namespace zel;
  if (!lpLibFileName || !*lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string_view name(lpLibFileName);
  ModuleList& list = Modules();
  std::lock_guard guard(list.lock);
  if (Module* loaded = list.FindLoaded(name)) {
    if (!loaded->pinned) ++loaded->references;
    return loaded->handle();
  }
  if (const BuiltinModuleInfo* info = FindBuiltin(name))
    return list.Add(std::make_unique<BuiltinModule>(SystemPath(info->fileName), *info))->handle();
  // A module file that exists but is not one of ours cannot be run yet.
  if (HasFolder(name)) {
    auto path = ResolvePath(lpLibFileName);
    struct stat st;
    if (path && stat(path->host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  zel::ModuleList& list = zel::Modules();
  std::lock_guard guard(list.lock);
  if (!lpModuleName) return list.executable()->handle();
  if (zel::Module* module = list.FindLoaded(lpModuleName)) return module->handle();
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  zel::ModuleList& list = zel::Modules();
  std::lock_guard guard(list.lock);
  zel::Module* module = list.Find(hModule);
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!lpProcName) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // A "name" whose high bits are zero is an ordinal, as MAKEINTRESOURCE makes it.
  FARPROC proc = IS_INTRESOURCE(lpProcName)
                     ? module->ExportByOrdinal(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName)))
                     : module->Export(lpProcName);
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  zel::ModuleList& list = zel::Modules();
  std::lock_guard guard(list.lock);
  zel::Module* module = hLibModule ? list.Find(hLibModule) : nullptr;
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (module->pinned || --module->references > 0) return TRUE;
  module->Unload();
  list.Remove(module);
  return TRUE;
}

// Windows Vista and later: a path that does not fit is cut to nSize - 1 characters and
// terminated, the result is nSize and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  {
    zel::ModuleList& list = zel::Modules();
    std::lock_guard guard(list.lock);
    zel::Module* module = list.Find(hModule);
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = module->path();
  }
  if (nSize == 0 || !lpFilename) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < nSize) {
    path.copy(lpFilename, path.size());
    lpFilename[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  path.copy(lpFilename, nSize - 1);
  lpFilename[nSize - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return nSize;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  zel::ModuleList& list = zel::Modules();
  std::lock_guard guard(list.lock);
  zel::Module* module = hLibModule ? list.Find(hLibModule) : nullptr;
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  module->threadCalls = false;
  return TRUE;
}
