// The process's handle table. Kernel objects live behind opaque, pointer-sized handle
// values; a closed or unknown handle is refused with ERROR_INVALID_HANDLE instead of
// being dereferenced.
#pragma once

#include <memory>

#include "win/windows.h"

namespace zel {

struct KernelObject {
  virtual ~KernelObject() = default;
};

// An object that WaitForSingleObject can wait on.
struct Waitable : KernelObject {
  // Returns WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED (last error set).
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null with ERROR_INVALID_HANDLE when the handle is
// unknown or of another type.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  auto found = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

// Removes the handle; false (ERROR_INVALID_HANDLE) when it was not open.
bool RemoveHandle(HANDLE handle);

}  // namespace zel
