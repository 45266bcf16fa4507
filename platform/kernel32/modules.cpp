// The module list and the functions on it: LoadLibrary(Ex)W, GetModuleHandle(Ex)W,
// GetProcAddress, FreeLibrary, GetModuleFileNameW, DisableThreadLibraryCalls. Modules are
// found by name ("SHFolder", "shfolder.dll"), ignoring case, or by path. A DLL file is an
// ELF shared object: dlopen'ed privately (RTLD_LOCAL), so that two DLLs never see each
// other's symbols, with its DllMain called as Windows calls it (zel/dllexport.h).
//
// A module file is opened once per load. Its bytes are copied into a sealed memory file,
// and that copy is what is checked for a signature, read for resources and mapped: a file
// changed or replaced on disk meanwhile, or later, changes nothing that runs. The file on
// disk keeps the marks of a loaded image (kernel32/sharing.h) while the module lives.
#include "kernel32/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/layout.h"
#include "kernel32/file.h"
#include "kernel32/paths.h"
#include "kernel32/sharing.h"
#include "wintrust/trust.h"
#include "zel/dllexport.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace zel {
namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// The ELF object (link map) that holds an address, or null.
const link_map* ObjectOf(const void* address) {
  Dl_info info;
  void* map = nullptr;
  if (!address || !dladdr1(address, &info, &map, RTLD_DL_LINKMAP)) return nullptr;
  return static_cast<const link_map*>(map);
}

const link_map* MainProgram() {
  static const link_map* map = [] {
    link_map* m = nullptr;
    if (void* self = dlopen(nullptr, RTLD_LAZY)) dlinfo(self, RTLD_DI_LINKMAP, &m);
    return m;
  }();
  return map;
}

const link_map* PlatformLibrary() {
  static const char marker = 0;
  static const link_map* map = ObjectOf(&marker);
  return map;
}

// A module file's bytes as the load found them, in a memory file that nobody can change.
class SealedCopy {
 public:
  // nullopt with the last error set when the file cannot be read or the copy made.
  static std::optional<SealedCopy> Of(const FileObject& file, const std::string& name) {
    SealedCopy copy(memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (copy.fd_ < 0 || !CopyData(file.fd, copy.fd_) ||
        fcntl(copy.fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
      SetLastError(ErrorFromErrno(errno, file.host));
      return std::nullopt;
    }
    return copy;
  }
  SealedCopy(SealedCopy&& other) noexcept : fd_(std::exchange(other.fd_, -1)), trusted_(other.trusted_) {}
  SealedCopy& operator=(SealedCopy&&) = delete;
  ~SealedCopy() {
    if (fd_ >= 0) close(fd_);
  }

  int fd() const { return fd_; }

  // The name dlopen maps the copy by. glibc finds a loaded object by the name it was
  // opened with before it opens anything, and an object marked "nodelete" keeps its name
  // after its last dlclose: such a name would give that old object back, so the copy
  // moves to a number whose name is unused. Empty when there is none.
  std::string UnusedName() {
    for (;;) {
      std::string name = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_);
      void* taken = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      if (!taken) return name;
      dlclose(taken);
      int moved = fcntl(fd_, F_DUPFD_CLOEXEC, fd_ + 1);
      if (moved < 0) return "";
      close(fd_);
      fd_ = moved;
    }
  }

  // Whether the bytes carry a valid signature of a trusted signer; asked once.
  bool Trusted() {
    if (!trusted_) trusted_ = CheckFileTrust(fd_) == ERROR_SUCCESS;
    return *trusted_;
  }

 private:
  explicit SealedCopy(int fd) : fd_(fd) {}

  int fd_;
  std::optional<bool> trusted_;
};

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
  // The platform library's code counts as kernel32's, the module that is always there.
  bool Contains(const void* address) const override {
    return EqualsNoCase(info_.fileName, u"kernel32.dll") && ObjectOf(address) == PlatformLibrary();
  }

 private:
  const BuiltinModuleInfo& info_;
};

// The running program: it exports nothing that GetProcAddress could find, and its
// resources come from its file, read on first use.
class ExecutableModule : public Module {
 public:
  using Module::Module;
  FARPROC Export(std::string_view) const override { return nullptr; }
  FARPROC ExportByOrdinal(WORD) const override { return nullptr; }
  bool Contains(const void* address) const override { return ObjectOf(address) == MainProgram(); }
  const ResourceSection* Resources() override {
    if (!read_) {
      read_ = true;
      if (auto image = ReadImage("/proc/self/exe")) resources_ = std::move(image->resources);
    }
    return resources_ ? &*resources_ : nullptr;
  }

 private:
  bool read_ = false;
  std::optional<ResourceSection> resources_;
};

// A module file mapped for its resources only: no code of it runs.
class DataFileModule : public Module {
 public:
  DataFileModule(std::u16string path, SealedCopy copy, std::optional<ResourceSection> resources)
      : Module(std::move(path), true), copy_(std::move(copy)), resources_(std::move(resources)) {}
  FARPROC Export(std::string_view) const override { return nullptr; }
  FARPROC ExportByOrdinal(WORD) const override { return nullptr; }
  const ResourceSection* Resources() override { return resources_ ? &*resources_ : nullptr; }
  bool Trusted() override { return copy_.Trusted(); }

 private:
  SealedCopy copy_;
  std::optional<ResourceSection> resources_;
};

// A DLL: an ELF shared object opened with dlopen.
class DllModule : public Module {
 public:
  DllModule(std::u16string path, std::shared_ptr<FileObject> file, SealedCopy copy, void* library,
            std::optional<ResourceSection> resources)
      : Module(std::move(path)),
        file_(std::move(file)),
        copy_(std::move(copy)),
        library_(library),
        resources_(std::move(resources)) {
    dlinfo(library_, RTLD_DI_LINKMAP, &map_);
    entry_ = reinterpret_cast<EntryPoint>(OwnSymbol("DllMain"));
    // A C++ definition that did not see the C declaration of zel/dllexport.h.
    if (!entry_) entry_ = reinterpret_cast<EntryPoint>(OwnSymbol("_Z7DllMainP11HINSTANCE__jPv"));
    ordinals_ = static_cast<const ZelOrdinalExport*>(OwnSymbol(ZEL_ORDINAL_TABLE_NAME));
  }

  // Whether this module was loaded from the file with this identity.
  bool IsFile(dev_t device, ino_t inode) const { return file_->device == device && file_->inode == inode; }
  bool Trusted() override { return copy_.Trusted(); }

  FARPROC Export(std::string_view name) const override {
    return reinterpret_cast<FARPROC>(OwnSymbol(std::string(name).c_str()));
  }
  FARPROC ExportByOrdinal(WORD ordinal) const override {
    for (const ZelOrdinalExport* e = ordinals_; e && e->ordinal; ++e)
      if (e->ordinal == ordinal) return e->proc;
    return nullptr;
  }
  bool Contains(const void* address) const override { return map_ && ObjectOf(address) == map_; }
  const ResourceSection* Resources() override { return resources_ ? &*resources_ : nullptr; }

  BOOL Notify(DWORD reason) { return entry_ ? entry_(reinterpret_cast<HINSTANCE>(handle()), reason, nullptr) : TRUE; }

  void Unload() override {
    Notify(DLL_PROCESS_DETACH);
    dlclose(library_);
  }

 private:
  // A symbol defined by this object itself: dlsym also searches the libraries it links,
  // whose symbols a Windows DLL would not export.
  void* OwnSymbol(const char* name) const {
    void* symbol = dlsym(library_, name);
    return symbol && map_ && ObjectOf(symbol) == map_ ? symbol : nullptr;
  }

  std::shared_ptr<FileObject> file_;  // the file on disk, marked as a loaded image
  SealedCopy copy_;                   // what is mapped
  void* library_;
  link_map* map_ = nullptr;
  EntryPoint entry_ = nullptr;
  const ZelOrdinalExport* ordinals_ = nullptr;
  std::optional<ResourceSection> resources_;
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

bool IsRegularFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::u16string_view FolderOf(std::u16string_view path) {
  return path.substr(0, path.size() - LastComponent(path).size());  // keeps the separator
}

// The file that LoadLibrary loads for a name: a path as given, or a bare name looked for
// in the executable's folder, the system folder, the Windows folder and the current
// folder, in that order, as Windows searches. ERROR_MOD_NOT_FOUND when there is none.
std::optional<ResolvedPath> FindModuleFile(std::u16string_view name, std::u16string_view executable) {
  std::vector<std::u16string> candidates;
  if (HasFolder(name)) {
    candidates.push_back(std::u16string(FolderOf(name)) + ModuleFileName(LastComponent(name)));
  } else {
    std::u16string file = ModuleFileName(name);
    candidates.push_back(std::u16string(FolderOf(executable)) + file);
    candidates.push_back(SystemPath(file));
    candidates.push_back(prefix::FolderPath(prefix::Folder::Windows) + u"\\" + file);
    candidates.push_back(file);  // relative: the current folder
  }
  for (const std::u16string& candidate : candidates) {
    auto resolved = ResolvePath(candidate.c_str());
    if (resolved && IsRegularFile(resolved->host)) return resolved;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return std::nullopt;
}

// The Win32 error for a dlopen failure.
DWORD DlopenError(const char* message) {
  std::string_view text = message ? message : "";
  if (text.find("undefined symbol") != std::string_view::npos) return ERROR_PROC_NOT_FOUND;
  if (text.find("cannot open shared object file") != std::string_view::npos) return ERROR_MOD_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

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

  std::recursive_mutex lock;

  Module* executable() { return executable_; }

  // Any module by handle, data files included (the resource functions take both).
  Module* FindAny(HMODULE handle) {
    if (!handle) return executable_;
    for (auto& m : modules_)
      if (m->handle() == handle) return m.get();
    return nullptr;
  }

  // A loaded image by handle: data files are not, as on Windows.
  Module* Find(HMODULE handle) {
    Module* m = FindAny(handle);
    return m && !m->dataFile() ? m : nullptr;
  }

  // A loaded image by name or path, as GetModuleHandleW and LoadLibraryW look it up.
  Module* FindLoaded(std::u16string_view name) {
    if (HasFolder(name)) {
      auto path = ResolvePath(std::u16string(name).c_str());
      if (!path) return nullptr;
      for (auto& m : modules_)
        if (!m->dataFile() && EqualsNoCase(m->path(), path->windows)) return m.get();
      return nullptr;
    }
    std::u16string file = ModuleFileName(name);
    for (auto& m : modules_)
      if (!m->dataFile() && EqualsNoCase(LastComponent(m->path()), file)) return m.get();
    return nullptr;
  }

  Module* FindDataFile(std::u16string_view path) {
    for (auto& m : modules_)
      if (m->dataFile() && EqualsNoCase(m->path(), path)) return m.get();
    return nullptr;
  }

  // The DLL loaded from a file: one file reached by two paths is one module.
  Module* FindFile(const FileObject& file) {
    for (auto& m : modules_)
      if (auto* dll = dynamic_cast<DllModule*>(m.get()); dll && dll->IsFile(file.device, file.inode)) return dll;
    return nullptr;
  }

  Module* FindByAddress(const void* address) {
    for (auto& m : modules_)
      if (m->Contains(address)) return m.get();
    return nullptr;
  }

  template <class T>
  T* Add(std::unique_ptr<T> module) {
    T* added = module.get();
    modules_.push_back(std::move(module));
    return added;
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

constexpr DWORD kDataFileFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;

// Another reference on a module that is there already. A load that requires a signed
// target takes it only when the module's own bytes carry a trusted signature.
HMODULE Reuse(Module* module, DWORD flags) {
  if ((flags & LOAD_LIBRARY_REQUIRE_SIGNED_TARGET) && !module->Trusted()) {
    SetLastError(ERROR_INVALID_IMAGE_HASH);
    return nullptr;
  }
  if (!module->pinned) ++module->references;
  return module->handle();
}

// The loader's own open of an image, as Windows' loader opens it: reading, and sharing
// only reading and deleting, so a file that a handle writes is not loaded. The marks of a
// loaded image then stay with the file for as long as the module lives.
bool MarkImage(const FileObject& file) {
  share::PrefixLock lock;
  if (share::Conflicts(file.fd, share::kRead, share::kRead | share::kDelete)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  if (share::TakeImage(file.fd)) return true;
  SetLastError(ErrorFromErrno(errno, file.host));
  return false;
}

HMODULE LoadDll(ModuleList& list, const ResolvedPath& path, std::shared_ptr<FileObject> file, SealedCopy copy,
                Image image, bool runEntryPoint) {
  if (image.kind != ImageKind::SharedObject) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::string name = copy.UnusedName();
  void* library = name.empty() ? nullptr : dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = name.empty() ? nullptr : dlerror();
    OutputDebugStringA(("LoadLibrary: " + std::string(why ? why : path.host)).c_str());
    SetLastError(why ? DlopenError(why) : ErrorFromErrno(errno, path.host));
    return nullptr;
  }
  // In the list before its entry point runs, so that GetModuleHandleW finds it there.
  DllModule* dll = list.Add(
      std::make_unique<DllModule>(path.windows, std::move(file), std::move(copy), library, std::move(image.resources)));
  if (runEntryPoint && !dll->Notify(DLL_PROCESS_ATTACH)) {
    dll->Unload();  // the detach call Windows makes after a failed attach, then unmapping
    list.Remove(dll);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  return dll->handle();
}

// A load of a module file that is not loaded under this path yet: opened once, copied,
// checked when the flags ask for a signed target, then read for resources or mapped.
HMODULE LoadFile(ModuleList& list, const ResolvedPath& path, DWORD flags) {
  const bool dataFile = flags & kDataFileFlags;
  if (dataFile)
    if (Module* loaded = list.FindDataFile(path.windows)) return Reuse(loaded, flags);
  auto file = OpenFile(path.host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (!file) return nullptr;
  if (!dataFile) {
    if (Module* same = list.FindFile(*file)) return Reuse(same, flags);
    if (!MarkImage(*file)) return nullptr;
  }
  auto copy = SealedCopy::Of(*file, ToUtf8(LastComponent(path.windows)));
  if (!copy) return nullptr;
  if ((flags & LOAD_LIBRARY_REQUIRE_SIGNED_TARGET) && !copy->Trusted()) {
    SetLastError(ERROR_INVALID_IMAGE_HASH);
    return nullptr;
  }
  if (gModuleChecked) gModuleChecked(path.host);
  auto image = ReadImage(copy->fd());
  if (!image) return nullptr;
  if (dataFile)
    return list.Add(std::make_unique<DataFileModule>(path.windows, std::move(*copy), std::move(image->resources)))
        ->handle();
  return LoadDll(list, path, std::move(file), std::move(*copy), std::move(*image),
                 !(flags & DONT_RESOLVE_DLL_REFERENCES));
}

}  // namespace

void (*gModuleChecked)(const std::string& hostPath) = nullptr;

std::recursive_mutex& ModuleLock() { return Modules().lock; }

Module* FindModule(HMODULE handle) { return Modules().FindAny(handle); }

}  // namespace zel

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  using namespace zel;
  constexpr DWORD kKnown =
      kDataFileFlags | DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_REQUIRE_SIGNED_TARGET;
  if (!lpLibFileName || !*lpLibFileName || hFile || (dwFlags & ~kKnown)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string_view name(lpLibFileName);
  ModuleList& list = Modules();
  std::lock_guard guard(list.lock);
  // A module already loaded as an image serves data-file loads too.
  if (Module* loaded = list.FindLoaded(name)) return Reuse(loaded, dwFlags);
  bool dataFile = (dwFlags & kDataFileFlags) != 0;
  if (const BuiltinModuleInfo* info = FindBuiltin(name); info && !dataFile)
    return list.Add(std::make_unique<BuiltinModule>(SystemPath(info->fileName), *info))->handle();
  auto file = FindModuleFile(name, list.executable()->path());
  if (!file) return nullptr;
  // A bare name may have found a file that is loaded.
  if (Module* loaded = dataFile ? nullptr : list.FindLoaded(file->windows)) return Reuse(loaded, dwFlags);
  return LoadFile(list, *file, dwFlags);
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

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  constexpr DWORD kKnown = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                           GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (phModule) *phModule = nullptr;
  bool pin = dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN;
  bool keepCount = dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!phModule || (dwFlags & ~kKnown) || (pin && keepCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  zel::ModuleList& list = zel::Modules();
  std::lock_guard guard(list.lock);
  zel::Module* module = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
    module = list.FindByAddress(lpModuleName);
  else
    module = lpModuleName ? list.FindLoaded(lpModuleName) : list.executable();
  if (!module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (pin)
    module->pinned = true;
  else if (!keepCount && !module->pinned)
    ++module->references;
  *phModule = module->handle();
  return TRUE;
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
  zel::Module* module = hLibModule ? list.FindAny(hLibModule) : nullptr;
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
