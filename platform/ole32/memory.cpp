// COM's task memory: blocks that one module allocates and another frees.
#include <cstdlib>

#include "win/objbase.h"

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
  // A block of 0 bytes is a valid block, distinct from every other.
  return std::malloc(cb ? cb : 1);
}

LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);
}

void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
