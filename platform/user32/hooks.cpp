// Window hooks (WH_CBT, and WH_MSGFILTER that the modal loops call): for one thread or for the whole desktop. The hook table is part
// of the shared desktop; a process that meets a global hook of another process loads the
// hook's module itself (LoadLibraryW, as Windows maps a hook DLL into each process) and
// frees it again once the hook is gone.
#include "user32/hooks.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "user32/desktop.h"

using namespace zel::desktop;

namespace {

struct Link {
  uint32_t handle;
  HOOKPROC proc;
};

// The chains running on this thread, innermost last, for CallNextHookEx.
struct Chain {
  std::vector<Link> links;
  mutable size_t at = 0;  // the link that is running
};
thread_local std::vector<const Chain*> tChains;

// Other processes' global hooks as loaded into this one.
struct Loaded {
  HMODULE module = nullptr;
  HOOKPROC proc = nullptr;
};
struct LoadedHooks {
  std::mutex lock;
  std::map<uint32_t, Loaded> byHandle;  // a null proc: the module could not serve it
};
LoadedHooks& loadedHooks() {
  static LoadedHooks* l = new LoadedHooks;  // never destroyed: hooks may run during exit
  return *l;
}

// The procedure of another process's global hook in this process, loading its module on
// first use.
HOOKPROC Resolve(const HookEntry& h) {
  LoadedHooks& l = loadedHooks();
  {
    std::lock_guard guard(l.lock);
    if (auto it = l.byHandle.find(h.handle); it != l.byHandle.end()) return it->second.proc;
  }
  Loaded loaded;
  loaded.module = LoadLibraryW(h.module);
  if (loaded.module) {
    if (FARPROC anchor = GetProcAddress(loaded.module, h.symbol))
      loaded.proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<intptr_t>(anchor) + h.delta);
  }
  std::lock_guard guard(l.lock);
  auto [it, added] = l.byHandle.emplace(h.handle, loaded);
  if (!added && loaded.module) FreeLibrary(loaded.module);  // another thread was first
  return it->second.proc;
}

// Frees the modules of hooks that have been removed.
void ForgetRemoved(const std::vector<uint32_t>& live) {
  std::vector<HMODULE> unload;
  {
    LoadedHooks& l = loadedHooks();
    std::lock_guard guard(l.lock);
    for (auto it = l.byHandle.begin(); it != l.byHandle.end();) {
      if (std::find(live.begin(), live.end(), it->first) != live.end()) {
        ++it;
        continue;
      }
      if (it->second.module) unload.push_back(it->second.module);
      it = l.byHandle.erase(it);
    }
  }
  for (HMODULE m : unload) FreeLibrary(m);
}

}  // namespace

namespace zel::desktop {

namespace {

// Runs the hooks of a type that apply to the calling thread: its own, then the global
// ones, the newest first in each. `ran` tells whether there was any.
LRESULT RunHooks(int type, int code, WPARAM wParam, LPARAM lParam, bool& ran) {
  std::vector<HookEntry> entries;
  std::vector<uint32_t> live;
  {
    Lock shared;
    uint32_t pid = GetCurrentProcessId(), tid = GetCurrentThreadId();
    for (const HookEntry& h : shared->hooks) {
      if (!h.handle) continue;
      live.push_back(h.handle);
      bool forUs = h.targetTid ? (h.targetTid == tid && h.pid == pid) : true;
      if (h.type == type && forUs) entries.push_back(h);
    }
  }
  ForgetRemoved(live);
  ran = false;
  if (entries.empty()) return 0;
  std::sort(entries.begin(), entries.end(), [](const HookEntry& a, const HookEntry& b) {
    if ((a.targetTid == 0) != (b.targetTid == 0)) return a.targetTid != 0;
    return a.handle > b.handle;
  });
  Chain chain;
  for (const HookEntry& h : entries) {
    HOOKPROC proc = h.pid == GetCurrentProcessId() ? reinterpret_cast<HOOKPROC>(h.proc) : Resolve(h);
    if (proc) chain.links.push_back({h.handle, proc});
  }
  if (chain.links.empty()) return 0;
  ran = true;
  tChains.push_back(&chain);
  LRESULT result = chain.links.front().proc(code, wParam, lParam);
  tChains.pop_back();
  return result;
}

}  // namespace

LRESULT CallCbtHook(int code, HWND hwnd, void* detail) {
  CBT_CREATEWNDW create{static_cast<LPCREATESTRUCTW>(detail), nullptr};
  LPARAM lParam = code == HCBT_CREATEWND ? reinterpret_cast<LPARAM>(&create) : 0;
  bool ran;
  return RunHooks(WH_CBT, code, reinterpret_cast<WPARAM>(hwnd), lParam, ran);
}

}  // namespace zel::desktop

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId) {
  if (idHook != WH_CBT && idHook != WH_MSGFILTER) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!lpfn) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  HookEntry entry{};
  entry.type = idHook;
  entry.pid = GetCurrentProcessId();
  entry.tid = GetCurrentThreadId();
  entry.targetTid = dwThreadId;
  entry.proc = reinterpret_cast<uint64_t>(lpfn);
  if (dwThreadId == 0) {
    if (!hmod) {
      SetLastError(ERROR_HOOK_NEEDS_HMOD);
      return nullptr;
    }
    // Other processes find the procedure from the nearest exported symbol at or before it.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(lpfn), &info) || !info.dli_sname ||
        std::strlen(info.dli_sname) >= sizeof entry.symbol ||
        !GetModuleFileNameW(hmod, entry.module, MAX_PATH)) {
      SetLastError(ERROR_INVALID_FILTER_PROC);
      return nullptr;
    }
    std::strcpy(entry.symbol, info.dli_sname);
    entry.delta = reinterpret_cast<intptr_t>(lpfn) - reinterpret_cast<intptr_t>(info.dli_saddr);
  }
  Lock shared;
  if (CurrentThread(*shared) == kNoSlot) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwThreadId && ThreadSlotOf(*shared, dwThreadId) == kNoSlot && dwThreadId != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (HookEntry& h : shared->hooks) {
    if (h.handle) continue;
    h = entry;
    h.handle = ++shared->hookSerial;
    return reinterpret_cast<HHOOK>(static_cast<uintptr_t>(h.handle));
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

BOOL WINAPI CallMsgFilterW(LPMSG lpMsg, int nCode) {
  if (!lpMsg) return FALSE;
  bool ran;
  return RunHooks(WH_MSGFILTER, nCode, 0, reinterpret_cast<LPARAM>(lpMsg), ran) != 0;
}

// hhk is not needed, as on Windows, where it has long been ignored: the chain goes on after
// the link that is running.
LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
  if (tChains.empty()) return 0;
  const Chain& chain = *tChains.back();
  size_t next = chain.at + 1;
  if (next >= chain.links.size()) return 0;
  size_t saved = std::exchange(chain.at, next);
  LRESULT result = chain.links[next].proc(nCode, wParam, lParam);
  chain.at = saved;
  return result;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
  uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hhk));
  Lock shared;
  for (HookEntry& h : shared->hooks) {
    if (handle && h.handle == handle) {
      h.handle = 0;
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}
