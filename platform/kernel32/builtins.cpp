// The built-in modules' export tables. Each function is referenced weakly, so that a table
// may name a function that this build does not provide yet: its entry is then null and
// GetProcAddress answers ERROR_PROC_NOT_FOUND, as for any missing export. Ordinals are the
// tables' own numbering, except SHFolder.dll's, which keeps its two well-known ones.
#include "kernel32/modules.h"
#include "win/commctrl.h"
#include "win/shlobj.h"
#include "win/wintrust.h"

// Each export table pairs a name with an ordinal and this build's function address, and kBuiltins
// groups those tables under module names with a flag that is true only for kernel32.dll and
// user32.dll. BuiltinModules hands out the whole list as a span. Both macros must see a function's
// declaration from the included headers first, because decltype(fn) gives the weak redeclaration
// exactly the type the header declared. The trailing semicolon inside ZEL_WEAK is why the uses
// below stand side by side without separators.
#define ZEL_WEAK(fn) decltype(fn) fn __attribute__((weak));
// The name is the stringized identifier, so the exported name is spelled exactly as the C++
// function. For a weak symbol that no object file defines, the address taken here is null, and
// that null is what the entry stores.
#define ZEL_EXPORT(fn, ordinal) {#fn, ordinal, reinterpret_cast<FARPROC>(&fn)}

// Every function named by any table below must be redeclared weak here first. A table entry for a
// function left out of this list would be a strong reference, and the link would fail while that
// function is still unwritten. A function exported by two modules, such as SHGetFolderPathW, needs
// only one line here.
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
ZEL_WEAK(InitCommonControlsEx) ZEL_WEAK(ImageList_Create) ZEL_WEAK(ImageList_Destroy) ZEL_WEAK(ImageList_Add)
ZEL_WEAK(ImageList_AddMasked) ZEL_WEAK(ImageList_GetImageCount) ZEL_WEAK(ImageList_SetImageCount)
ZEL_WEAK(ImageList_GetIconSize)
ZEL_WEAK(CreateEventW) ZEL_WEAK(OpenEventW) ZEL_WEAK(ResetEvent) ZEL_WEAK(SetEvent) ZEL_WEAK(CallNextHookEx)
ZEL_WEAK(CallWindowProcW) ZEL_WEAK(ClientToScreen) ZEL_WEAK(CloseClipboard) ZEL_WEAK(CreateWindowExW)
ZEL_WEAK(DefWindowProcW) ZEL_WEAK(DestroyWindow) ZEL_WEAK(DispatchMessageW) ZEL_WEAK(EmptyClipboard)
ZEL_WEAK(EnableWindow) ZEL_WEAK(EnumChildWindows) ZEL_WEAK(EnumThreadWindows) ZEL_WEAK(EnumWindows)
ZEL_WEAK(FindWindowExW) ZEL_WEAK(FindWindowW) ZEL_WEAK(GetActiveWindow) ZEL_WEAK(GetAncestor)
ZEL_WEAK(GetClassInfoExW) ZEL_WEAK(GetClassNameW) ZEL_WEAK(GetClientRect) ZEL_WEAK(GetClipboardData)
ZEL_WEAK(GetClipboardFormatNameW) ZEL_WEAK(GetClipboardOwner) ZEL_WEAK(GetDesktopWindow) ZEL_WEAK(GetDlgCtrlID)
ZEL_WEAK(GetDlgItem) ZEL_WEAK(GetFocus) ZEL_WEAK(GetForegroundWindow) ZEL_WEAK(GetMessageW) ZEL_WEAK(GetParent)
ZEL_WEAK(GetSystemMetrics) ZEL_WEAK(GetWindow) ZEL_WEAK(GetWindowLongPtrW) ZEL_WEAK(GetWindowLongW)
ZEL_WEAK(GetWindowRect) ZEL_WEAK(GetWindowTextLengthW) ZEL_WEAK(GetWindowTextW) ZEL_WEAK(GetWindowThreadProcessId)
ZEL_WEAK(InSendMessage) ZEL_WEAK(IsChild) ZEL_WEAK(IsClipboardFormatAvailable) ZEL_WEAK(IsWindow)
ZEL_WEAK(IsWindowEnabled) ZEL_WEAK(IsWindowVisible) ZEL_WEAK(KillTimer) ZEL_WEAK(MapWindowPoints) ZEL_WEAK(MoveWindow)
ZEL_WEAK(OpenClipboard) ZEL_WEAK(PeekMessageW) ZEL_WEAK(PostMessageW) ZEL_WEAK(PostQuitMessage)
ZEL_WEAK(PostThreadMessageW) ZEL_WEAK(RegisterClassExW) ZEL_WEAK(RegisterClipboardFormatW)
ZEL_WEAK(RegisterWindowMessageW) ZEL_WEAK(ScreenToClient) ZEL_WEAK(SendMessageTimeoutW) ZEL_WEAK(SendMessageW)
ZEL_WEAK(SendNotifyMessageW) ZEL_WEAK(SetClipboardData) ZEL_WEAK(SetFocus) ZEL_WEAK(SetForegroundWindow)
ZEL_WEAK(SetParent) ZEL_WEAK(SetTimer) ZEL_WEAK(SetWindowLongPtrW) ZEL_WEAK(SetWindowLongW) ZEL_WEAK(SetWindowPos)
ZEL_WEAK(SetWindowTextW) ZEL_WEAK(SetWindowsHookExW) ZEL_WEAK(ShowWindow) ZEL_WEAK(TranslateMessage)
ZEL_WEAK(UnhookWindowsHookEx) ZEL_WEAK(UnregisterClassW)
ZEL_WEAK(CreatePopupMenu) ZEL_WEAK(DestroyMenu) ZEL_WEAK(AppendMenuW) ZEL_WEAK(GetMenuItemCount)
ZEL_WEAK(GetMenuItemID) ZEL_WEAK(GetMenuStringW) ZEL_WEAK(EnableMenuItem) ZEL_WEAK(CheckMenuItem)
ZEL_WEAK(TrackPopupMenu) ZEL_WEAK(TrackPopupMenuEx)
ZEL_WEAK(GetSysColor) ZEL_WEAK(GetSysColorBrush) ZEL_WEAK(GetDC) ZEL_WEAK(ReleaseDC)
ZEL_WEAK(GetStockObject) ZEL_WEAK(CreateSolidBrush) ZEL_WEAK(CreateCompatibleDC) ZEL_WEAK(DeleteDC)
ZEL_WEAK(SetTextColor) ZEL_WEAK(GetTextColor) ZEL_WEAK(SetBkColor) ZEL_WEAK(GetBkColor) ZEL_WEAK(SetBkMode)
ZEL_WEAK(GetBkMode) ZEL_WEAK(SetDCBrushColor) ZEL_WEAK(GetDCBrushColor) ZEL_WEAK(SelectObject)

namespace zel {
namespace {

// Ordinals run 1 to 104 with no gaps or repeats. Entries 1 to 84 follow the ASCII order of their
// names, capitals before lower case, so lstrcmpiA comes last. Later entries continue from 85 in
// groups for modules, resources, threads, global memory and events. A new export can take the next
// free number, 105, without renumbering anything.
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
    ZEL_EXPORT(CreateEventW, 101), ZEL_EXPORT(OpenEventW, 102), ZEL_EXPORT(ResetEvent, 103),
    ZEL_EXPORT(SetEvent, 104),
};

// A table holds only the entries written in it. This one has the single ordinal 1.
const BuiltinExport kShell32[] = {
    ZEL_EXPORT(SHGetFolderPathW, 1),
};

// This entry points at the same function as shell32.dll's table. Ordinals belong to each table, so
// the same address appears under 1 in one module and 2 in the other.
const BuiltinExport kShFolder[] = {
    ZEL_EXPORT(SHGetFolderPathW, 2),
};

// Ordinals run 1 to 91 in blocks. Resources and MessageBoxW come first (1 to 4), then the window,
// message, clipboard and hook functions in ASCII name order (5 to 77), then menus (78 to 87), then
// system colours and GetDC/ReleaseDC (88 to 91). GetDC and ReleaseDC are user32 exports, as on
// Windows, not gdi32 ones.
const BuiltinExport kUser32[] = {
    ZEL_EXPORT(LoadBitmapW, 1), ZEL_EXPORT(LoadImageW, 2), ZEL_EXPORT(LoadStringW, 3), ZEL_EXPORT(MessageBoxW, 4),
    ZEL_EXPORT(CallNextHookEx, 5), ZEL_EXPORT(CallWindowProcW, 6), ZEL_EXPORT(ClientToScreen, 7),
    ZEL_EXPORT(CloseClipboard, 8), ZEL_EXPORT(CreateWindowExW, 9), ZEL_EXPORT(DefWindowProcW, 10),
    ZEL_EXPORT(DestroyWindow, 11), ZEL_EXPORT(DispatchMessageW, 12), ZEL_EXPORT(EmptyClipboard, 13),
    ZEL_EXPORT(EnableWindow, 14), ZEL_EXPORT(EnumChildWindows, 15), ZEL_EXPORT(EnumThreadWindows, 16),
    ZEL_EXPORT(EnumWindows, 17), ZEL_EXPORT(FindWindowExW, 18), ZEL_EXPORT(FindWindowW, 19),
    ZEL_EXPORT(GetActiveWindow, 20), ZEL_EXPORT(GetAncestor, 21), ZEL_EXPORT(GetClassInfoExW, 22),
    ZEL_EXPORT(GetClassNameW, 23), ZEL_EXPORT(GetClientRect, 24), ZEL_EXPORT(GetClipboardData, 25),
    ZEL_EXPORT(GetClipboardFormatNameW, 26), ZEL_EXPORT(GetClipboardOwner, 27), ZEL_EXPORT(GetDesktopWindow, 28),
    ZEL_EXPORT(GetDlgCtrlID, 29), ZEL_EXPORT(GetDlgItem, 30), ZEL_EXPORT(GetFocus, 31),
    ZEL_EXPORT(GetForegroundWindow, 32), ZEL_EXPORT(GetMessageW, 33), ZEL_EXPORT(GetParent, 34),
    ZEL_EXPORT(GetSystemMetrics, 35), ZEL_EXPORT(GetWindow, 36), ZEL_EXPORT(GetWindowLongPtrW, 37),
    ZEL_EXPORT(GetWindowLongW, 38), ZEL_EXPORT(GetWindowRect, 39), ZEL_EXPORT(GetWindowTextLengthW, 40),
    ZEL_EXPORT(GetWindowTextW, 41), ZEL_EXPORT(GetWindowThreadProcessId, 42), ZEL_EXPORT(InSendMessage, 43),
    ZEL_EXPORT(IsChild, 44), ZEL_EXPORT(IsClipboardFormatAvailable, 45), ZEL_EXPORT(IsWindow, 46),
    ZEL_EXPORT(IsWindowEnabled, 47), ZEL_EXPORT(IsWindowVisible, 48), ZEL_EXPORT(KillTimer, 49),
    ZEL_EXPORT(MapWindowPoints, 50), ZEL_EXPORT(MoveWindow, 51), ZEL_EXPORT(OpenClipboard, 52),
    ZEL_EXPORT(PeekMessageW, 53), ZEL_EXPORT(PostMessageW, 54), ZEL_EXPORT(PostQuitMessage, 55),
    ZEL_EXPORT(PostThreadMessageW, 56), ZEL_EXPORT(RegisterClassExW, 57), ZEL_EXPORT(RegisterClipboardFormatW, 58),
    ZEL_EXPORT(RegisterWindowMessageW, 59), ZEL_EXPORT(ScreenToClient, 60), ZEL_EXPORT(SendMessageTimeoutW, 61),
    ZEL_EXPORT(SendMessageW, 62), ZEL_EXPORT(SendNotifyMessageW, 63), ZEL_EXPORT(SetClipboardData, 64),
    ZEL_EXPORT(SetFocus, 65), ZEL_EXPORT(SetForegroundWindow, 66), ZEL_EXPORT(SetParent, 67),
    ZEL_EXPORT(SetTimer, 68), ZEL_EXPORT(SetWindowLongPtrW, 69), ZEL_EXPORT(SetWindowLongW, 70),
    ZEL_EXPORT(SetWindowPos, 71), ZEL_EXPORT(SetWindowTextW, 72), ZEL_EXPORT(SetWindowsHookExW, 73),
    ZEL_EXPORT(ShowWindow, 74), ZEL_EXPORT(TranslateMessage, 75), ZEL_EXPORT(UnhookWindowsHookEx, 76),
    ZEL_EXPORT(UnregisterClassW, 77), ZEL_EXPORT(CreatePopupMenu, 78), ZEL_EXPORT(DestroyMenu, 79),
    ZEL_EXPORT(AppendMenuW, 80), ZEL_EXPORT(GetMenuItemCount, 81), ZEL_EXPORT(GetMenuItemID, 82),
    ZEL_EXPORT(GetMenuStringW, 83), ZEL_EXPORT(EnableMenuItem, 84), ZEL_EXPORT(CheckMenuItem, 85),
    ZEL_EXPORT(TrackPopupMenu, 86), ZEL_EXPORT(TrackPopupMenuEx, 87), ZEL_EXPORT(GetSysColor, 88),
    ZEL_EXPORT(GetSysColorBrush, 89), ZEL_EXPORT(GetDC, 90), ZEL_EXPORT(ReleaseDC, 91),
};

// GDI objects, device contexts and DC colour state, numbered 1 to 16. SelectObject sits last, out
// of any name order.
const BuiltinExport kGdi32[] = {
    ZEL_EXPORT(DeleteObject, 1), ZEL_EXPORT(GetDIBits, 2), ZEL_EXPORT(GetObjectW, 3),
    ZEL_EXPORT(GetStockObject, 4), ZEL_EXPORT(CreateSolidBrush, 5), ZEL_EXPORT(CreateCompatibleDC, 6),
    ZEL_EXPORT(DeleteDC, 7), ZEL_EXPORT(SetTextColor, 8), ZEL_EXPORT(GetTextColor, 9), ZEL_EXPORT(SetBkColor, 10),
    ZEL_EXPORT(GetBkColor, 11), ZEL_EXPORT(SetBkMode, 12), ZEL_EXPORT(GetBkMode, 13), ZEL_EXPORT(SetDCBrushColor, 14),
    ZEL_EXPORT(GetDCBrushColor, 15), ZEL_EXPORT(SelectObject, 16),
};

// InitCommonControlsEx plus the ImageList calls, numbered 1 to 8.
const BuiltinExport kComctl32[] = {
    ZEL_EXPORT(InitCommonControlsEx, 1), ZEL_EXPORT(ImageList_Create, 2), ZEL_EXPORT(ImageList_Destroy, 3),
    ZEL_EXPORT(ImageList_Add, 4), ZEL_EXPORT(ImageList_AddMasked, 5), ZEL_EXPORT(ImageList_GetImageCount, 6),
    ZEL_EXPORT(ImageList_SetImageCount, 7), ZEL_EXPORT(ImageList_GetIconSize, 8),
};

// The three version-resource readers, numbered 1 to 3.
const BuiltinExport kVersion[] = {
    ZEL_EXPORT(GetFileVersionInfoSizeW, 1), ZEL_EXPORT(GetFileVersionInfoW, 2), ZEL_EXPORT(VerQueryValueW, 3),
};

// A one-entry table, like shell32.dll's.
const BuiltinExport kWintrust[] = {
    ZEL_EXPORT(WinVerifyTrust, 1),
};

// Eight modules, each name a UTF-16 literal with the capitals kept as written ("SHFolder.dll").
// Each table is passed as the array itself, so its length comes with it and needs no separate
// count.
const BuiltinModuleInfo kBuiltins[] = {
    {u"kernel32.dll", kKernel32, true},
    {u"shell32.dll", kShell32, false},
    {u"SHFolder.dll", kShFolder, false},
    {u"user32.dll", kUser32, true},  // every program here has windows, as a GUI program has it
    {u"gdi32.dll", kGdi32, false},
    {u"comctl32.dll", kComctl32, false},
    {u"version.dll", kVersion, false},
    {u"wintrust.dll", kWintrust, false},
};

}  // namespace

// The span covers the static array, which lives for the whole program, so a caller may keep it.
// Entries whose weak function is absent stay in their tables with a null address rather than being
// filtered out. Anything walking these tables therefore has to check each address for null.
std::span<const BuiltinModuleInfo> BuiltinModules() { return kBuiltins; }

}  // namespace zel
