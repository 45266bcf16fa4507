// The process's handle table: small multiples of four, as Windows hands them out, mapped
// to shared objects so that a handle closed on one thread never leaves another thread
// holding a dangling object.
#include "kernel32/handles.h"

#include <mutex>
#include <unordered_map>

namespace zel {
namespace {

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be closed during exit
  return *t;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  uintptr_t value = t.next;
  while (t.objects.count(value)) value += 4;
  t.next = value + 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
  Table& t = table();
  {
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

}  // namespace zel

BOOL WINAPI CloseHandle(HANDLE hObject) { return zel::RemoveHandle(hObject) ? TRUE : FALSE; }

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                            DWORD dwOptions) {
  // Only within the current process, which is all the system needs.
  if (hSourceProcessHandle != GetCurrentProcess() || hTargetProcessHandle != GetCurrentProcess() ||
      !lpTargetHandle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = zel::LookupHandle(hSourceHandle);
  if (!object) return FALSE;
  *lpTargetHandle = zel::InsertHandle(object);
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) zel::RemoveHandle(hSourceHandle);
  return TRUE;
}
