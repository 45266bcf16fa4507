// The registry, code-page conversions and named mutexes.
#include <cstring>
#include <string>

#include "conformance.h"

namespace {

std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Two upper-case hex digits per byte in memory order, so a WCHAR buffer shows each unit low byte
  // first on little-endian Windows; e.g. bytes 0x01 0xAB give "01AB".
  for (size_t i = 0; i < size; ++i) {
    BYTE b = static_cast<const BYTE*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

// Values keep their type and bytes; a short buffer gets ERROR_MORE_DATA and the size
// needed; key names match case-insensitively and keep the case they were created with.
CONFORMANCE_CHECK(registry_values) {
  HKEY key = NULL;
  DWORD disposition = 0;
  const WCHAR* path = W("Software\\ZelConformance\\MixedCase");
  // Deletes a key left by an earlier run so that the create reports REG_CREATED_NEW_KEY.
  RegDeleteKeyW(HKEY_CURRENT_USER, path);
  check.Expect("create", RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition),
               ERROR_SUCCESS);
  check.Expect("disposition", disposition, REG_CREATED_NEW_KEY);
  DWORD number = 0x12345678;
  RegSetValueExW(key, W("Number"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  const WCHAR text[] = W("Inbox");
  // sizeof text counts the terminating null: six WCHARs, 12 bytes, which the later size checks
  // expect exactly.
  RegSetValueExW(key, W("Text"), 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);

  HKEY again = NULL;
  check.Expect("open-other-case",
               RegOpenKeyExW(HKEY_CURRENT_USER, W("SOFTWARE\\zelconformance\\mixedcase"), 0, KEY_READ, &again),
               ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = sizeof value;
  check.Expect("dword", RegQueryValueExW(again, W("NUMBER"), NULL, &type, reinterpret_cast<BYTE*>(&value), &size),
               ERROR_SUCCESS);
  check.Expect("dword-type", type, REG_DWORD);
  check.Expect("dword-value", value, 0x12345678);
  // Four bytes cannot hold the 12-byte string, so the query fails with ERROR_MORE_DATA and writes
  // the needed size into size.
  BYTE small[4];
  size = sizeof small;
  check.Expect("short-buffer", RegQueryValueExW(again, W("Text"), NULL, &type, small, &size), ERROR_MORE_DATA);
  check.Expect("size-needed", size, sizeof text);
  // A null data pointer asks only for the size, which succeeds and fills size.
  size = 0;
  check.Expect("size-query", RegQueryValueExW(again, W("Text"), NULL, &type, NULL, &size), ERROR_SUCCESS);
  check.Expect("size", size, sizeof text);
  check.Expect("missing-value", RegQueryValueExW(again, W("Nothing"), NULL, &type, NULL, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);

  HKEY parent = NULL;
  RegOpenKeyExW(HKEY_CURRENT_USER, W("Software\\ZelConformance"), 0, KEY_READ, &parent);
  WCHAR name[64];
  // RegEnumKeyExW takes length in characters and on success sets it to the name's length without
  // the null, which the loop below copies.
  DWORD length = 64;
  check.Expect("enum", RegEnumKeyExW(parent, 0, name, &length, NULL, NULL, NULL, NULL), ERROR_SUCCESS);
  std::string stored;
  for (DWORD i = 0; i < length; ++i) stored += static_cast<char>(name[i]);
  check.ExpectText("stored-case", stored, "MixedCase");
  length = 64;
  // Index 1 must be past the end, so MixedCase has to be the only subkey of
  // Software\ZelConformance.
  check.Expect("enum-end", RegEnumKeyExW(parent, 1, name, &length, NULL, NULL, NULL, NULL), ERROR_NO_MORE_ITEMS);
  RegCloseKey(parent);
  check.Expect("missing-key", RegOpenKeyExW(HKEY_CURRENT_USER, W("Software\\ZelConformance\\None"), 0, KEY_READ, &key),
               ERROR_FILE_NOT_FOUND);
  // The child key goes first because RegDeleteKeyW does not remove a key that still has subkeys.
  RegDeleteKeyW(HKEY_CURRENT_USER, path);
  RegDeleteKeyW(HKEY_CURRENT_USER, W("Software\\ZelConformance"));
}

// The Windows tables: 1252's 0x80..0x9F block, 1251, 932 and UTF-8; the default
// character for what a code page lacks; sizes, short buffers and invalid input.
CONFORMANCE_CHECK(code_pages) {
  WCHAR wide[16];
  // n counts the UTF-16 units written; times sizeof(WCHAR) it gives the byte count that Hex
  // prints.
  int n = MultiByteToWideChar(1252, 0, "\x80\x9f\x81", 3, wide, 16);
  check.ExpectText("1252-in", Hex(wide, n * sizeof(WCHAR)), "AC207801" "8100");
  n = MultiByteToWideChar(1251, 0, "\xc0\xff", 2, wide, 16);
  check.ExpectText("1251-in", Hex(wide, n * sizeof(WCHAR)), "10044F04");
  n = MultiByteToWideChar(932, 0, "\x82\xa0\x41", 3, wide, 16);
  check.ExpectText("932-in", Hex(wide, n * sizeof(WCHAR)), "42304100");
  // A length of -1 converts through the terminating null and counts it, hence the trailing 0000.
  n = MultiByteToWideChar(CP_UTF8, 0, "\xe2\x82\xac", -1, wide, 16);
  check.ExpectText("utf8-in", Hex(wide, n * sizeof(WCHAR)), "AC200000");
  // "abc" plus its null needs four units.
  check.Expect("size-query", MultiByteToWideChar(CP_UTF8, 0, "abc", -1, NULL, 0), 4);
  SetLastError(0);
  // Two units are fewer than the four needed, so the call returns 0 and the last error gives the
  // reason.
  check.Expect("short-buffer", MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 2), 0);
  check.Expect("short-buffer-error", GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(0);
  // The input ends right after a byte that begins a multi-byte sequence, which
  // MB_ERR_INVALID_CHARS turns into a failure instead of a replacement.
  check.Expect("invalid-utf8", MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xc3", 2, wide, 16), 0);
  check.Expect("invalid-utf8-error", GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

  char bytes[16];
  const WCHAR euro[] = {0x20AC, 0x4E00, 0x41, 0};
  BOOL usedDefault = FALSE;
  // Length 3 leaves out euro's terminating null, so n counts three bytes; usedDefault becomes TRUE
  // because at least one character had no 1252 byte and took the default character.
  n = WideCharToMultiByte(1252, 0, euro, 3, bytes, sizeof bytes, NULL, &usedDefault);
  check.ExpectText("1252-out", Hex(bytes, n), "803F41");
  check.Expect("used-default", usedDefault, TRUE);
  // Here -1 includes the null, so the UTF-8 output ends in 00.
  n = WideCharToMultiByte(CP_UTF8, 0, euro, -1, bytes, sizeof bytes, NULL, NULL);
  check.ExpectText("utf8-out", Hex(bytes, n), "E282ACE4B88041" "00");
  check.Expect("valid-1252", IsValidCodePage(1252), TRUE);
  check.Expect("valid-99999", IsValidCodePage(99999), FALSE);
}

namespace {

DWORD WINAPI TakeAndLeave(LPVOID name) {
  // Opens its own handle by name, takes ownership with the wait, then closes the handle and
  // returns while still owning the mutex.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_ALL_ACCESS, FALSE, static_cast<const WCHAR*>(name));
  WaitForSingleObject(mutex, INFINITE);
  CloseHandle(mutex);
  return 0;  // ends while it owns the mutex
}

}  // namespace

// A mutex whose owning thread ended is abandoned: the next wait owns it and answers
// WAIT_ABANDONED. Ownership is recursive, and only the owner may release.
CONFORMANCE_CHECK(named_mutex) {
  const WCHAR* name = W("ZelConformanceMutex");
  // Created unowned (FALSE), so the first ReleaseMutex below has no ownership to give up.
  HANDLE mutex = CreateMutexW(NULL, FALSE, name);
  check.Expect("create", mutex != NULL, 1);
  HANDLE second = CreateMutexW(NULL, FALSE, name);
  // The second create succeeds with a handle to the same mutex and reports that through the last
  // error.
  check.Expect("create-existing", GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  SetLastError(0);
  check.Expect("release-unowned", ReleaseMutex(mutex), 0);
  check.Expect("release-unowned-error", GetLastError(), ERROR_NOT_OWNER);
  HANDLE thread = CreateThread(NULL, 0, TakeAndLeave, const_cast<WCHAR*>(name), 0, NULL);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  // This wait takes ownership and reports WAIT_ABANDONED; the next wait by the same thread takes
  // it a second time, so two releases succeed and a third finds it no longer owned.
  check.Expect("wait-after-owner-ended", WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  check.Expect("wait-again", WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  check.Expect("release-1", ReleaseMutex(mutex), 1);
  check.Expect("release-2", ReleaseMutex(mutex), 1);
  check.Expect("release-3", ReleaseMutex(mutex), 0);
  CloseHandle(mutex);
  // Both handles are closed by now, so the name no longer opens anything.
  check.Expect("open-after-close", OpenMutexW(SYNCHRONIZE, FALSE, name) == NULL, 1);
  check.Expect("open-after-close-error", GetLastError(), ERROR_FILE_NOT_FOUND);
}

namespace {

std::basic_string<WCHAR> ProcessMutexName(unsigned parent) {
  // The name carries the parent's process id, so the child rebuilds the same name from the value
  // it is given.
  std::basic_string<WCHAR> name = W("ZelConformanceMutex-");
  for (char c : std::to_string(parent)) name += static_cast<WCHAR>(c);
  return name;
}

}  // namespace

// Takes the parent's mutex and ends without releasing it; the exit code is the wait's.
CONFORMANCE_CHILD(take_mutex_and_exit) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_ALL_ACCESS, FALSE, ProcessMutexName(value).c_str());
  // 255 marks a failed open, apart from any wait result.
  if (!mutex) return 255;
  return static_cast<int>(WaitForSingleObject(mutex, 5000));
}

// A mutex whose owning process ended is abandoned, as one whose owning thread ended.
CONFORMANCE_CHECK(named_mutex_processes) {
  unsigned self = GetCurrentProcessId();
  // Created unowned, so the child's wait takes it at once and the child exits with WAIT_OBJECT_0.
  HANDLE mutex = CreateMutexW(NULL, FALSE, ProcessMutexName(self).c_str());
  check.Expect("child-wait", conformance::RunChild("take_mutex_and_exit", self), WAIT_OBJECT_0);
  check.Expect("wait-after-child-ended", WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  // The abandoned wait left the parent owning it once, so one release succeeds; the next wait
  // takes it afresh and is released again before the close.
  check.Expect("release", ReleaseMutex(mutex), 1);
  check.Expect("wait-again", WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// The exit code is the value itself, so RunChild's return can be compared with what was sent.
CONFORMANCE_CHILD(exit_with) { return static_cast<int>(value); }

// A started program's exit code is its process's; a program that is not there is not
// started, with ERROR_FILE_NOT_FOUND.
CONFORMANCE_CHECK(create_process) {
  check.Expect("exit-code", conformance::RunChild("exit_with", 7), 7);
  // A path in the temp folder where nothing has been created.
  std::basic_string<WCHAR> missing = conformance::TempPath("missing.exe");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  SetLastError(0);
  // &missing[0] is passed as the command line because CreateProcessW takes a writable buffer.
  check.Expect("missing-program", CreateProcessW(missing.c_str(), &missing[0], NULL, NULL, FALSE, 0, NULL, NULL,
                                                 &startup, &process),
               FALSE);
  check.Expect("missing-program-error", GetLastError(), ERROR_FILE_NOT_FOUND);
}
