// What a DLL of this platform declares. A DLL is an ELF shared object under its Windows
// file name (build it with zel_dll in CMake). The loader finds:
//   - the entry point `DllMain` by its C name (this header gives it C linkage; a C++
//     `BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)` defined without this header is found
//     too). It receives DLL_PROCESS_ATTACH on the first load (FALSE fails the load with
//     ERROR_DLL_INIT_FAILED, after a DLL_PROCESS_DETACH call) and DLL_PROCESS_DETACH at the
//     last FreeLibrary. hinstDLL is the module's own handle. Thread attach and detach are
//     not sent, and a DLL still loaded when the process exits gets no detach call (its
//     static destructors run as usual).
//   - exports by name: any extern "C" function or variable of the DLL (dlsym); only the
//     DLL's own symbols count, not those of the libraries it links.
//   - exports by ordinal: the table that ZEL_ORDINAL_EXPORTS defines, for example
//         ZEL_ORDINAL_EXPORTS(ZEL_ORDINAL(1, GetSettings), ZEL_ORDINAL(2, FreeSettings));
//     once per DLL, at namespace scope, after the functions' declarations. An ordinal
//     export need not have C linkage (that is how a Windows NONAME export behaves).
#pragma once

#include "win/windows.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// Marks a function as exported by name: C linkage, visible outside the DLL.
#define ZEL_DLLEXPORT extern "C" __attribute__((visibility("default")))

struct ZelOrdinalExport {
  WORD ordinal;  // 1..65535; the table ends with ordinal 0
  FARPROC proc;
};

// The name of the table the loader looks up in every DLL.
#define ZEL_ORDINAL_TABLE_NAME "zel_ordinal_exports"

#define ZEL_ORDINAL(ordinal, function) ZelOrdinalExport{(ordinal), reinterpret_cast<FARPROC>(&(function))}
#define ZEL_ORDINAL_EXPORTS(...)                                                                   \
  extern "C" __attribute__((visibility("default"), used)) const ZelOrdinalExport zel_ordinal_exports[] = { \
      __VA_ARGS__, ZelOrdinalExport{0, nullptr}}
