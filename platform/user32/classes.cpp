// Window classes of the process: registration, lookup by name or atom, and the class
// information that superclassing starts from.
#include "user32/classes.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "user32/desktop.h"
#include "zel/text.h"

namespace zel::desktop {
namespace {

// Every class registered in this process. The mutex guards both `all` and `nextAtom`.
struct Classes {
  std::mutex lock;
  std::vector<std::shared_ptr<Class>> all;
  // Atoms only increase: one freed by UnregisterClassW is not handed out again.
  ATOM nextAtom = 0xC000;  // where Windows starts the atoms of registered names
};

Classes& classes() {
  static Classes* c = new Classes;  // never destroyed: windows may outlive static destruction
  return *c;
}

// Under the lock.
std::vector<std::shared_ptr<Class>>::iterator Lookup(Classes& c, LPCWSTR nameOrAtom) {
  // A value that IS_INTRESOURCE accepts is an atom (MAKEINTATOM); anything else is a name,
  // compared ignoring case.
  if (IS_INTRESOURCE(nameOrAtom)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(nameOrAtom));
    return std::find_if(c.all.begin(), c.all.end(), [&](const auto& k) { return k->atom == atom; });
  }
  std::u16string_view name(nameOrAtom);
  return std::find_if(c.all.begin(), c.all.end(), [&](const auto& k) { return EqualsNoCase(k->name, name); });
}

std::vector<void (*)()>& SystemRegistrars() {
  static auto* registrars = new std::vector<void (*)()>;
  return *registrars;
}

// call_once runs the registrars once per process, even when several threads look up classes at
// once. The last error is saved and restored, so the RegisterClassExW calls they make do not
// change what the caller's GetLastError sees.
void RegisterSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    DWORD error = GetLastError();
    for (auto registerClasses : SystemRegistrars()) registerClasses();
    SetLastError(error);
  });
}

}  // namespace

// Runs during static initialization. SystemRegistrars is a function-local static, so it exists
// whichever module's registrar is constructed first.
SystemClassRegistrar::SystemClassRegistrar(void (*registerClasses)()) {
  SystemRegistrars().push_back(registerClasses);
}

std::shared_ptr<Class> FindClass(LPCWSTR nameOrAtom) {
  // Called before the lock is taken, because the registrars call RegisterClassExW, which takes the
  // same lock.
  RegisterSystemClasses();
  Classes& c = classes();
  std::lock_guard guard(c.lock);
  auto it = nameOrAtom ? Lookup(c, nameOrAtom) : c.all.end();
  if (it == c.all.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  return *it;
}

}  // namespace zel::desktop

using namespace zel::desktop;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
  // Rejects an atom or an empty string as the name, negative extra bytes, and cbWndExtra above
  // 40000.
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW) || !lpwcx->lpszClassName || IS_INTRESOURCE(lpwcx->lpszClassName) ||
      !*lpwcx->lpszClassName || lpwcx->cbClsExtra < 0 || lpwcx->cbWndExtra < 0 || lpwcx->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view name(lpwcx->lpszClassName);
  if (name.size() >= kNameMax) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Classes& c = classes();
  std::lock_guard guard(c.lock);
  if (Lookup(c, lpwcx->lpszClassName) != c.all.end()) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto k = std::make_shared<Class>();
  k->atom = c.nextAtom++;
  k->name = name;
  // The copy's name and menu-name pointers are moved to strings the Class owns, so the caller's
  // buffers may be freed afterwards. A menu given as an integer id keeps its value.
  k->info = *lpwcx;
  k->info.lpszClassName = k->name.c_str();
  if (lpwcx->lpszMenuName && !IS_INTRESOURCE(lpwcx->lpszMenuName)) {
    k->menuName = lpwcx->lpszMenuName;
    k->info.lpszMenuName = k->menuName.c_str();
  }
  c.all.push_back(k);
  return k->atom;
}

// hInstance is not read: a class is found by name or atom alone.
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  Classes& c = classes();
  std::shared_ptr<Class> doomed;
  {
    std::lock_guard guard(c.lock);
    auto it = lpClassName ? Lookup(c, lpClassName) : c.all.end();
    if (it == c.all.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE;
    }
    if (ClassInUse(it->get())) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    // The last reference held here is dropped when `doomed` goes out of scope at return, after the
    // lock is released.
    doomed = std::move(*it);
    c.all.erase(it);
  }
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  if (!lpwcx) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  auto k = lpszClass ? FindClass(lpszClass) : nullptr;
  if (!k) {
    // This replaces the ERROR_CANNOT_FIND_WND_CLASS that FindClass sets.
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *lpwcx = k->info;
  lpwcx->cbSize = sizeof(WNDCLASSEXW);
  // As Windows does, the name in the answer is the caller's own pointer.
  lpwcx->lpszClassName = lpszClass;
  // The atom is the BOOL result. It is nonzero, since atoms start at 0xC000.
  return k->atom;
}
