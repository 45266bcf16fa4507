// The built-in modules' export tables. Each function is referenced weakly, so that a table
// may name a function that this build does not provide yet: its entry is then null and
// GetProcAddress answers ERROR_PROC_NOT_FOUND, as for any missing export. Ordinals are the
// tables' own numbering, except SHFolder.dll's, which keeps its two well-known ones.
#include "kernel32/modules.h"
#include "win/shlobj.h"
#include "win/wintrust.h"

#define ZEL_WEAK(fn) decltype(fn) fn __attribute__((weak));
#define ZEL_EXPORT(fn, ordinal) {#fn, ordinal, reinterpret_cast<FARPROC>(&fn)}

ZEL_WEAK(GetLastError) ZEL_WEAK(SetLastError) ZEL_WEAK(GetCurrentProcessId) ZEL_WEAK(GetCurrentThreadId)
ZEL_WEAK(GetCurrentProcess) ZEL_WEAK(Sleep) ZEL_WEAK(GetTickCount) ZEL_WEAK(GetTickCount64)
ZEL_WEAK(GetLocalTime) ZEL_WEAK(GetSystemTime) ZEL_WEAK(GetSystemTimeAsFileTime)
ZEL_WEAK(InterlockedIncrement) ZEL_WEAK(InterlockedDecrement) ZEL_WEAK(InterlockedExchange)
ZEL_WEAK(InterlockedExchangeAdd) ZEL_WEAK(InterlockedCompareExchange) ZEL_WEAK(CloseHandle)
ZEL_WEAK(DuplicateHandle) ZEL_WEAK(CreateMutexW) ZEL_WEAK(OpenMutexW) ZEL_WEAK(ReleaseMutex)
ZEL_WEAK(WaitForSingleObject) ZEL_WEAK(CreateFileW) ZEL_WEAK(ReadFile) ZEL_WEAK(WriteFile)
ZEL_WEAK(SetFilePointer) ZEL_WEAK(SetFilePointerEx) ZEL_WEAK(SetEndOfFile) ZEL_WEAK(GetFileSize)
ZEL_WEAK(GetFileSizeEx) ZEL_WEAK(FlushFileBuffers) ZEL_WEAK(DeleteFileW) ZEL_WEAK(GetFileAttributesW)
ZEL_WEAK(SetFileAttributesW) ZEL_WEAK(CreateDirectoryW) ZEL_WEAK(RemoveDirectoryW) ZEL_WEAK(FindFirstFileW)
ZEL_WEAK(FindNextFileW) ZEL_WEAK(FindClose) ZEL_WEAK(MoveFileExW) ZEL_WEAK(CopyFileW)
ZEL_WEAK(GetShortPathNameW) ZEL_WEAK(GetShortPathNameA) ZEL_WEAK(GetWindowsDirectoryW)
ZEL_WEAK(GetWindowsDirectoryA) ZEL_WEAK(GetSystemDirectoryW) ZEL_WEAK(GetTempPathW) ZEL_WEAK(LoadLibraryW)
ZEL_WEAK(LoadLibraryExW) ZEL_WEAK(GetModuleHandleW) ZEL_WEAK(GetProcAddress) ZEL_WEAK(FreeLibrary)
ZEL_WEAK(GetModuleFileNameW) ZEL_WEAK(DisableThreadLibraryCalls) ZEL_WEAK(GetPrivateProfileStringA)
ZEL_WEAK(WritePrivateProfileStringA) ZEL_WEAK(GetPrivateProfileStructA) ZEL_WEAK(WritePrivateProfileStructA)
ZEL_WEAK(GetPrivateProfileIntA) ZEL_WEAK(OutputDebugStringW) ZEL_WEAK(OutputDebugStringA) ZEL_WEAK(GetVersionExW)
ZEL_WEAK(GetVersion) ZEL_WEAK(GetProcessHeap) ZEL_WEAK(HeapAlloc) ZEL_WEAK(HeapReAlloc) ZEL_WEAK(HeapFree)
ZEL_WEAK(HeapSize) ZEL_WEAK(LocalAlloc) ZEL_WEAK(LocalFree) ZEL_WEAK(lstrlenW) ZEL_WEAK(lstrlenA)
ZEL_WEAK(lstrcmpiW) ZEL_WEAK(lstrcmpiA) ZEL_WEAK(MultiByteToWideChar) ZEL_WEAK(WideCharToMultiByte)
ZEL_WEAK(GetACP) ZEL_WEAK(GetOEMCP) ZEL_WEAK(IsValidCodePage) ZEL_WEAK(GetThreadLocale)
ZEL_WEAK(GetUserDefaultLCID) ZEL_WEAK(GetSystemDefaultLCID) ZEL_WEAK(GetLocaleInfoW) ZEL_WEAK(GetLocaleInfoA)
ZEL_WEAK(SHGetFolderPathW) ZEL_WEAK(GetModuleHandleExW) ZEL_WEAK(FindResourceW) ZEL_WEAK(LoadResource)
ZEL_WEAK(LockResource) ZEL_WEAK(SizeofResource) ZEL_WEAK(FreeResource)
ZEL_WEAK(LoadStringW) ZEL_WEAK(LoadImageW) ZEL_WEAK(LoadBitmapW) ZEL_WEAK(MessageBoxW) ZEL_WEAK(GetObjectW)
ZEL_WEAK(DeleteObject) ZEL_WEAK(GetDIBits) ZEL_WEAK(GetFileVersionInfoSizeW) ZEL_WEAK(GetFileVersionInfoW)
ZEL_WEAK(VerQueryValueW) ZEL_WEAK(WinVerifyTrust) ZEL_WEAK(CreateThread) ZEL_WEAK(ExitThread)
ZEL_WEAK(GetExitCodeThread) ZEL_WEAK(GlobalAlloc) ZEL_WEAK(GlobalReAlloc) ZEL_WEAK(GlobalLock) ZEL_WEAK(GlobalUnlock)
ZEL_WEAK(GlobalSize) ZEL_WEAK(GlobalFlags) ZEL_WEAK(GlobalFree)

namespace zel {
namespace {

const BuiltinExport kKernel32[] = {
    ZEL_EXPORT(CloseHandle, 1), ZEL_EXPORT(CopyFileW, 2), ZEL_EXPORT(CreateDirectoryW, 3),
    ZEL_EXPORT(CreateFileW, 4), ZEL_EXPORT(CreateMutexW, 5), ZEL_EXPORT(DeleteFileW, 6),
    ZEL_EXPORT(DisableThreadLibraryCalls, 7), ZEL_EXPORT(DuplicateHandle, 8), ZEL_EXPORT(FindClose, 9),
    ZEL_EXPORT(FindFirstFileW, 10), ZEL_EXPORT(FindNextFileW, 11), ZEL_EXPORT(FlushFileBuffers, 12),
    ZEL_EXPORT(FreeLibrary, 13), ZEL_EXPORT(GetACP, 14), ZEL_EXPORT(GetCurrentProcess, 15),
    ZEL_EXPORT(GetCurrentProcessId, 16), ZEL_EXPORT(GetCurrentThreadId, 17), ZEL_EXPORT(GetFileAttributesW, 18),
    ZEL_EXPORT(GetFileSize, 19), ZEL_EXPORT(GetFileSizeEx, 20), ZEL_EXPORT(GetLastError, 21),
    ZEL_EXPORT(GetLocalTime, 22), ZEL_EXPORT(GetLocaleInfoA, 23), ZEL_EXPORT(GetLocaleInfoW, 24),
    ZEL_EXPORT(GetModuleFileNameW, 25), ZEL_EXPORT(GetModuleHandleW, 26), ZEL_EXPORT(GetOEMCP, 27),
    ZEL_EXPORT(GetPrivateProfileIntA, 28), ZEL_EXPORT(GetPrivateProfileStringA, 29),
    ZEL_EXPORT(GetPrivateProfileStructA, 30), ZEL_EXPORT(GetProcAddress, 31), ZEL_EXPORT(GetProcessHeap, 32),
    ZEL_EXPORT(GetShortPathNameA, 33), ZEL_EXPORT(GetShortPathNameW, 34), ZEL_EXPORT(GetSystemDefaultLCID, 35),
    ZEL_EXPORT(GetSystemDirectoryW, 36), ZEL_EXPORT(GetSystemTime, 37), ZEL_EXPORT(GetSystemTimeAsFileTime, 38),
    ZEL_EXPORT(GetTempPathW, 39), ZEL_EXPORT(GetThreadLocale, 40), ZEL_EXPORT(GetTickCount, 41),
    ZEL_EXPORT(GetTickCount64, 42), ZEL_EXPORT(GetUserDefaultLCID, 43), ZEL_EXPORT(GetVersion, 44),
    ZEL_EXPORT(GetVersionExW, 45), ZEL_EXPORT(GetWindowsDirectoryA, 46), ZEL_EXPORT(GetWindowsDirectoryW, 47),
    ZEL_EXPORT(HeapAlloc, 48), ZEL_EXPORT(HeapFree, 49), ZEL_EXPORT(HeapReAlloc, 50), ZEL_EXPORT(HeapSize, 51),
    ZEL_EXPORT(InterlockedCompareExchange, 52), ZEL_EXPORT(InterlockedDecrement, 53),
    ZEL_EXPORT(InterlockedExchange, 54), ZEL_EXPORT(InterlockedExchangeAdd, 55),
    ZEL_EXPORT(InterlockedIncrement, 56), ZEL_EXPORT(IsValidCodePage, 57), ZEL_EXPORT(LoadLibraryExW, 58),
    ZEL_EXPORT(LoadLibraryW, 59), ZEL_EXPORT(LocalAlloc, 60), ZEL_EXPORT(LocalFree, 61),
    ZEL_EXPORT(MoveFileExW, 62), ZEL_EXPORT(MultiByteToWideChar, 63), ZEL_EXPORT(OpenMutexW, 64),
    ZEL_EXPORT(OutputDebugStringA, 65), ZEL_EXPORT(OutputDebugStringW, 66), ZEL_EXPORT(ReadFile, 67),
    ZEL_EXPORT(ReleaseMutex, 68), ZEL_EXPORT(RemoveDirectoryW, 69), ZEL_EXPORT(SetEndOfFile, 70),
    ZEL_EXPORT(SetFileAttributesW, 71), ZEL_EXPORT(SetFilePointer, 72), ZEL_EXPORT(SetFilePointerEx, 73),
    ZEL_EXPORT(SetLastError, 74), ZEL_EXPORT(Sleep, 75), ZEL_EXPORT(WaitForSingleObject, 76),
    ZEL_EXPORT(WideCharToMultiByte, 77), ZEL_EXPORT(WriteFile, 78), ZEL_EXPORT(WritePrivateProfileStringA, 79),
    ZEL_EXPORT(WritePrivateProfileStructA, 80), ZEL_EXPORT(lstrcmpiA, 81), ZEL_EXPORT(lstrcmpiW, 82),
    ZEL_EXPORT(lstrlenA, 83), ZEL_EXPORT(lstrlenW, 84), ZEL_EXPORT(GetModuleHandleExW, 85),
    ZEL_EXPORT(FindResourceW, 86), ZEL_EXPORT(LoadResource, 87), ZEL_EXPORT(LockResource, 88),
    ZEL_EXPORT(SizeofResource, 89), ZEL_EXPORT(FreeResource, 90), ZEL_EXPORT(CreateThread, 91),
    ZEL_EXPORT(ExitThread, 92), ZEL_EXPORT(GetExitCodeThread, 93), ZEL_EXPORT(GlobalAlloc, 94),
    ZEL_EXPORT(GlobalReAlloc, 95), ZEL_EXPORT(GlobalLock, 96), ZEL_EXPORT(GlobalUnlock, 97),
    ZEL_EXPORT(GlobalSize, 98), ZEL_EXPORT(GlobalFlags, 99), ZEL_EXPORT(GlobalFree, 100),
};

const BuiltinExport kShell32[] = {
    ZEL_EXPORT(SHGetFolderPathW, 1),
};

const BuiltinExport kShFolder[] = {
    ZEL_EXPORT(SHGetFolderPathW, 2),
};

const BuiltinExport kUser32[] = {
    ZEL_EXPORT(LoadBitmapW, 1), ZEL_EXPORT(LoadImageW, 2), ZEL_EXPORT(LoadStringW, 3), ZEL_EXPORT(MessageBoxW, 4),
};

const BuiltinExport kGdi32[] = {
    ZEL_EXPORT(DeleteObject, 1), ZEL_EXPORT(GetDIBits, 2), ZEL_EXPORT(GetObjectW, 3),
};

const BuiltinExport kVersion[] = {
    ZEL_EXPORT(GetFileVersionInfoSizeW, 1), ZEL_EXPORT(GetFileVersionInfoW, 2), ZEL_EXPORT(VerQueryValueW, 3),
};

const BuiltinExport kWintrust[] = {
    ZEL_EXPORT(WinVerifyTrust, 1),
};

const BuiltinModuleInfo kBuiltins[] = {
    {u"kernel32.dll", kKernel32, true},
    {u"shell32.dll", kShell32, false},
    {u"SHFolder.dll", kShFolder, false},
    {u"user32.dll", kUser32, false},
    {u"gdi32.dll", kGdi32, false},
    {u"version.dll", kVersion, false},
    {u"wintrust.dll", kWintrust, false},
};

}  // namespace

std::span<const BuiltinModuleInfo> BuiltinModules() { return kBuiltins; }

}  // namespace zel
