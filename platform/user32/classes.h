// Window classes: each process has its own, as application classes are on Windows; the
// platform's controls will register theirs in every process the same way.
#pragma once

#include <memory>
#include <string>

#include "win/windows.h"

namespace zel::desktop {

struct Class {
  ATOM atom = 0;
  std::u16string name;
  std::u16string menuName;
  WNDCLASSEXW info{};  // lpszClassName and lpszMenuName point into this object
};

// By name (ignoring case) or by atom (MAKEINTATOM); null with ERROR_CANNOT_FIND_WND_CLASS.
std::shared_ptr<Class> FindClass(LPCWSTR nameOrAtom);

// The classes the platform provides in every process ("Static", "BUTTON", the common
// controls): each control module declares one static registrar whose function registers
// its classes (RegisterClassExW); they run the first time this process looks a class up.
struct SystemClassRegistrar {
  explicit SystemClassRegistrar(void (*registerClasses)());
};

}  // namespace zel::desktop
